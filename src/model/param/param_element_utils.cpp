/*
 * Reads the parameter text of parametric elements and finds the child rows that describe their
 * sub-elements. The text becomes a type number and a list of name and value pairs, and the type
 * leads to the registered list of kinds. A kind is a position in a fixed name table chosen by the
 * parent's element type, and the child row is found by comparing its description with the name
 * built from that table. While a cache bracket is open on a thread, the child rows of each element
 * are read once and reused.
 */
#include "model/param/param_element_utils.h"

#include <map>

#include "base/exception.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "model/core/common_utils.h"

namespace mxt {

// ---- TParamPolyInfo ----

TParamPolyInfo::TParamPolyInfo(std::string_view sectionInfo) {
  // The first part gives the type, the third the parameters and the fourth the base point.
  const TMXTSectionInfo parts = MXTCommonUtils::ParseSectionInfo(sectionInfo);
  FType = parts.Id;
  if (!parts.Part4.empty()) {
    try {
      FBasePoint = geom::THVNVector2d::ParseString(parts.Part4);
    } catch (const base::Exception&) {
      // No operation reads the base point; a malformed one stays (0, 0).
    }
  }
  ParseParams(parts.Part3);
}

// Splits the text at semicolons and each item at its equals sign, so "B=1200;H1=900" gives B with
// "1200" and H1 with "900". The old list is cleared first, so an empty text leaves no parameters.
void TParamPolyInfo::ParseParams(std::string_view text) {
  FParams.clear();
  if (text.empty()) return;
  for (const std::string& item : base::SplitString(text, ';'))
    FParams.emplace_back(base::GetSubString(item, '=', 1), base::GetSubString(item, '=', 2));
}

bool TParamPolyInfo::HasParam(std::string_view name) const {
  for (const auto& [key, value] : FParams)
    if (base::SameText(key, name)) return true;
  return false;
}

// Names are compared without regard to case, and the first of two equal names wins. The reference
// points into the parameter list and is valid only as long as that list is unchanged.
const std::string& TParamPolyInfo::GetText(std::string_view name) const {
  for (const auto& [key, value] : FParams)
    if (base::SameText(key, name)) return value;
  throw base::Exception("参数[" + std::string(name) + "]不存在");
}

// A missing name raises, but a value that is no number reads as 0. A caller that divides by a
// parameter must therefore check for 0 itself.
double TParamPolyInfo::GetFloat(std::string_view name) const {
  return base::StrToFloatDef(GetText(name), 0);
}

std::int32_t TParamPolyInfo::GetInt(std::string_view name) const {
  return base::StrToIntDef(GetText(name), 0);
}

namespace MXTParamElementUtils {

namespace {

// The registry shares ownership of each description and nothing here removes an entry, so the
// plain pointers handed out stay usable.
struct TInfoRegistry {
  std::map<std::int32_t, std::shared_ptr<TParamElementInfo>> ByType;
};

TInfoRegistry& Infos() {
  static TInfoRegistry registry;
  return registry;
}

struct TPattern {
  const char* Text;
  std::int32_t ElementType;
};

// The position in the table is the kind, so 洞口 at index 3 is kind 3 with element type 9. Inserting
// or reordering entries would change the meaning of kind numbers already stored in rows. The %s
// stands for the parent's description.
constexpr TPattern kSwingWinPatterns[] = {{"飘窗_%s_顶板", 19},
                                          {"飘窗_%s_底板", 19},
                                          {"飘窗_%s_窗", 8},
                                          {"飘窗_%s_洞口", 9},
                                          {"飘窗_%s_底座", 69},
                                          {"飘窗_%s_顶板内侧天棚", 34},
                                          {"飘窗_%s_顶板外侧天棚", 34},
                                          {"飘窗_%s_底板内侧楼地面", 33},
                                          {"飘窗_%s_底板外侧楼地面", 33},
                                          {"飘窗_%s_侧板厚", 0},
                                          {"飘窗_%s_右侧板厚", 0},
                                          {"飘窗_%s_左侧板厚", 0},
                                          {"飘窗_%s_飘窗内墙面", 36},
                                          {"飘窗_%s_飘窗外墙面1", 36},
                                          {"飘窗_%s_飘窗外墙面2", 36},
                                          {"飘窗_%s_飘窗右侧内墙面", 36},
                                          {"飘窗_%s_飘窗右侧外墙面1", 36},
                                          {"飘窗_%s_飘窗右侧外墙面2", 36},
                                          {"飘窗_%s_飘窗左侧内墙面", 36},
                                          {"飘窗_%s_飘窗左侧外墙面1", 36},
                                          {"飘窗_%s_飘窗左侧外墙面2", 36}};

constexpr TPattern kStairPatterns[] = {
    {"楼梯_%s_梯段1", 30},   {"楼梯_%s_梯段2", 30}, {"楼梯_%s_梯段3", 30}, {"楼梯_%s_平台板1", 19},
    {"楼梯_%s_平台板2", 19}, {"楼梯_%s_梯梁1", 15}, {"楼梯_%s_梯梁2", 15}, {"楼梯_%s_梯梁3", 15}};

// Position 7 must stay the slab hole, because the creation of sub-elements tests for that kind by
// its number when it allows a dormer part without a parent.
constexpr TPattern kDormerPatterns[] = {{"老虎窗_%s_顶板", 19},
                                        {"老虎窗_%s_正立面墙", 0},
                                        {"老虎窗_%s_侧立面墙", 0},
                                        {"老虎窗_%s_正立面内墙面", 36},
                                        {"老虎窗_%s_正立面外墙面", 36},
                                        {"老虎窗_%s_内天棚", 34},
                                        {"老虎窗_%s_窗", 5},
                                        {"老虎窗_%s_板洞", 24},
                                        {"老虎窗_%s_顶板出檐底部天棚", 34},
                                        {"老虎窗_%s_侧立面内墙面", 36},
                                        {"老虎窗_%s_侧立面外墙面", 36}};

const TPattern* PatternOf(std::int32_t elementType, std::int32_t kind) {
  // A generic lambda, because the tables differ in length and each must be checked against its
  // own. The stair table has 8 entries, so kind 7 is its last and kind 8 gives null.
  auto pick = [kind](const auto& table) -> const TPattern* {
    const auto count = static_cast<std::int32_t>(std::size(table));
    return kind >= 0 && kind < count ? &table[kind] : nullptr;
  };
  switch (elementType) {
    case 10:
      return pick(kSwingWinPatterns);
    case 11:
      return pick(kDormerPatterns);
    case 29:
      return pick(kStairPatterns);
    default:
      return nullptr;
  }
}

// The child rows kept per element while a cache bracket is open on this thread.
struct TSubRecordCache {
  // Counts nested brackets, so that an inner one does not discard rows the outer one still uses.
  int Depth = 0;
  std::map<std::int32_t, std::vector<TParamRecordPtr>> Children;
};

// Each thread has its own cache and bracket depth, so no lock is needed.
thread_local TSubRecordCache tCache;

std::vector<TParamRecordPtr> ReadChildren(const zeb::IZEBRecord& elementRecord) {
  auto table = elementRecord.Table();
  // A detached row, or a table without the parent field, has no children to look for.
  if (!table || !table->HasField("ElementParamPID") || elementRecord.IsDetached()) return {};
  const base::Variant key(elementRecord.ID());
  // With an index on the parent field the rows come from a key lookup. Otherwise the whole table
  // is scanned below.
  if (const int index = table->IndexFileOf("ElementParamPID"); index >= 0)
    return table->IndexFile(index)->RecordsWithKey(key)->ToArray();
  const std::int32_t id = elementRecord.ID();
  return table
      ->Select([id](zeb::IZEBRecord& row) {
        // The null test comes first, so a row without a parent is ruled out before its value is
        // read.
        return !row.IsNull("ElementParamPID") && row.GetAsInteger("ElementParamPID") == id;
      })
      ->ToArray();
}

}  // namespace

void RegisterParamElementInfo(std::int32_t type, std::shared_ptr<TParamElementInfo> info) {
  if (info) Infos().ByType.try_emplace(type, std::move(info));
}

const TParamElementInfo* ParamElementInfo(std::int32_t type) {
  const auto& byType = Infos().ByType;
  auto it = byType.find(type);
  return it == byType.end() ? nullptr : it->second.get();
}

std::string SubNamePattern(std::int32_t elementType, std::int32_t kind) {
  const TPattern* pattern = PatternOf(elementType, kind);
  return pattern ? pattern->Text : std::string();
}

std::int32_t SubElementType(std::int32_t elementType, std::int32_t kind) {
  const TPattern* pattern = PatternOf(elementType, kind);
  // The fallback cannot be 0, since the tables use 0 as a real element type.
  return pattern ? pattern->ElementType : -1;
}

// The row is found by name alone: a dormer described as D1 looks for 老虎窗_D1_窗 for kind 6. If the
// parent is renamed, its child rows must be renamed with it or they are no longer found.
TParamRecordPtr FindSubElementRecord(const zeb::IZEBRecord& elementRecord, std::int32_t kind) {
  if (!elementRecord.HasField("ElementTypeID")) return nullptr;
  const std::string pattern = SubNamePattern(elementRecord.GetAsInteger("ElementTypeID"), kind);
  if (pattern.empty()) return nullptr;
  const std::string name =
      base::StringReplace(pattern, "%s", elementRecord.GetAsString("Description"), false, false);

  std::vector<TParamRecordPtr> fresh;
  // Points at either the fresh list or the cached one, which avoids copying the cached rows. Map
  // entries do not move when others are added.
  const std::vector<TParamRecordPtr>* children = &fresh;
  if (tCache.Depth > 0) {
    const std::int32_t id = elementRecord.ID();
    auto it = tCache.Children.find(id);
    // An empty result is stored too, so an element without children is not read again within the
    // bracket. Rows added after this read stay unseen until the outermost bracket closes.
    if (it == tCache.Children.end())
      it = tCache.Children.emplace(id, ReadChildren(elementRecord)).first;
    children = &it->second;
  } else {
    fresh = ReadChildren(elementRecord);
  }
  // Deletion is checked at each lookup, so a row deleted after it was cached is not answered. If
  // several rows share the name, the first one wins.
  for (const auto& row : *children)
    if (row && !row->IsDeleted() && row->GetAsString("Description") == name) return row;
  return nullptr;
}

void BeginSubRecordCache() {
  ++tCache.Depth;
}

void EndSubRecordCache() {
  // The rows are dropped only when the outermost bracket closes: after two begins, the first end
  // leaves the depth at 1 and keeps them. An end without a begin does nothing.
  if (tCache.Depth > 0 && --tCache.Depth == 0) tCache.Children.clear();
}

}  // namespace MXTParamElementUtils

}  // namespace mxt
