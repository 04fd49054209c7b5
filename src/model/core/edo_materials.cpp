/*
 * Judges by its name whether a material is concrete, and finds a material for a finish or dado
 * that has none: from its parent, or the parent's nearest layer, through the MatchMaterial table
 * and then through a default per type. Beside this stand a visibility test that evaluates an
 * expression kept in a table schema, and readers that take section parameters by name or by
 * position. The layer finder is shared state and has to be installed before a finish on an
 * insulating wall can get a material. The property lock taken here is not recursive, so no
 * function holds it while calling another one here that takes it.
 */
#include "model/core/edo_materials.h"

#include <array>
#include <mutex>
#include <vector>

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/schema.h"
#include "model/core/edo_prop_values.h"
#include "model/core/element_draw_obj.h"
#include "platform/zeb_classes.h"
#include "model/core/prop_values_intf.h"

namespace mxt::MXTEDOCommon {

namespace {

bool TextContains(std::string_view text, std::string_view part) {
  return base::LowerCase(text).find(base::LowerCase(part)) != std::string::npos;
}

// Built on first use, so a class may install its finder during static initialization, whatever the
// order of the translation units.
TMXTNearestLayerFinder& LayerFinder() {
  static TMXTNearestLayerFinder finder;
  return finder;
}

std::string MaterialOf(const TMXTElementDrawObj& edo) {
  const auto& values = edo.GetPropValues();
  if (!values) throw base::Exception(base::Format(kPropNotFoundMessage, {"Material"}));
  return values->GetString("Material");
}

// Blanks end an item as the delimiter does, unless they stand inside quotes. With empty items
// kept, "a;;b" gives "a", "" and "b": after "a" one delimiter is consumed, and the second one then
// ends an item that has no text. Without them the same text gives "a" and "b".
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter,
                                        bool keepEmptyItems) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  // Without empty items a delimiter is one more blank: runs of them open nothing.
  const auto isSkipped = [&](char c) { return isBlank(c) || (!keepEmptyItems && c == delimiter); };
  while (i < text.size()) {
    while (i < text.size() && isSkipped(text[i])) ++i;
    if (i >= text.size()) break;
    std::string item;
    if (text[i] == '"') {
      ++i;
      // A quote that is not closed runs to the end of the text. Text directly after a closing
      // quote still joins the item: "x y"z gives x yz.
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    }
    while (i < text.size() && text[i] != delimiter && !isBlank(text[i])) item += text[i++];
    items.push_back(std::move(item));
    // Delimiters are left to the skipping at the top of the loop, which treats them as blanks in
    // this mode.
    if (!keepEmptyItems) continue;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] == delimiter) {
      ++i;
      // A trailing separator still opens an empty item.
      if (i >= text.size()) items.emplace_back();
    }
  }
  return items;
}

// The order of the names is the order of the bare values in a section text, so moving a name
// changes which value is read for it.
std::string_view ParamList(std::int32_t kind) {
  switch (kind) {
    case 6: return "a,b,h";
    case 103: return "a,b,h1,h2";
    case 137: return "A,B,h1,h2,h3";
    case 138: return "a1,a2,b,h1,h2,h3";
    case 139: return "A,B,h1,h2";
    case 171: return "a1,a2,a3,a4,a5,a6,b,h1,h2,h3";
    default: return {};
  }
}

}  // namespace

// The exclusions come first because those names contain the concrete words themselves: 加气混凝土 would
// pass the last test by its 混凝土. The first list has to match the whole name, the second matches
// anywhere, so 加气混凝土砌块 is turned down by 砌块 and not by the first list. An empty name is not
// concrete.
bool IsConcreteMaterial(std::string_view material) {
  static constexpr std::array<std::string_view, 4> kNotConcrete = {"砖混凝土混合", "加气混凝土",
                                                                  "砼小型空心", "砼空心砖"};
  static constexpr std::array<std::string_view, 3> kBlocks = {"砌块", "混凝土块", "砼块"};
  for (auto name : kNotConcrete)
    if (base::SameText(material, name)) return false;
  for (auto block : kBlocks)
    if (TextContains(material, block)) return false;
  return TextContains(material, "混凝土") || TextContains(material, "砼");
}

bool IsConcreteElement(const TMXTElementDrawObj& edo) {
  const std::int32_t type = edo.GetElementTypeID();
  // The host is asked when the element's own material is null. If the host gives nothing, the name
  // stays empty and the answer is false.
  if ((type == kWallFinishType || type == kDadoType) && edo.GetPropValues() &&
      edo.GetPropValues()->IsNull("Material")) {
    std::string material;
    GetFinishHostMaterial(edo, material);
    return IsConcreteMaterial(material);
  }
  return IsConcreteMaterial(MaterialOf(edo));
}

void SetNearestLayerFinder(TMXTNearestLayerFinder finder) { LayerFinder() = std::move(finder); }

// The result stays empty when there is no parent, no layer or no model to look in. The model is
// reached through the element's record, so an element without a record in a table gets nothing
// either.
void GetFinishHostMaterial(const TMXTElementDrawObj& edo, std::string& material) {
  material.clear();
  const std::int32_t ownType = edo.GetElementTypeID();
  TMXTElementDrawObj* host = edo.GetParentEDO();
  if (!host) return;
  std::int32_t hostType = host->GetElementTypeID();
  std::string hostMaterial;
  if (hostType == kInsulatingWallType) {
    TMXTElementDrawObj* layer = LayerFinder() ? LayerFinder()(*host, edo) : nullptr;
    if (!layer) return;  // a wall without layers has nothing to hand on
    hostMaterial = MaterialOf(*layer);
    // The match is looked up for the layer, not for the wall: a finish on such a wall asks for
    // type 86 with the layer's material.
    hostType = kInsulatingLayerType;
  } else {
    hostMaterial = MaterialOf(*host);
  }
  auto record = edo.GetElementRecord();
  if (!record || !record->Table() || !record->Table()->Database()) return;
  auto model = record->Table()->Database()->Model();
  if (!model) return;
  MatchAttachedMaterial(ownType, hostType, hostMaterial, *model, material);
}

void MatchAttachedMaterial(std::int32_t ownType, std::int32_t hostType,
                           const std::string& hostMaterial, zeb::IZEBModel& model,
                           std::string& material) {
  // Cleared first, so that each early return leaves an empty answer and not the caller's old text.
  material.clear();
  if (model.DatabaseCount() == 0) return;
  auto db = model.Database(0);
  auto match = db->TableByName("MatchMaterial");
  auto dict = db->TableByName("MaterialDict");
  std::string default36, default37;
  // Defaults are read before the match is tried, and the lock is released before the MatchMaterial
  // lookup.
  if (dict) {
    std::lock_guard lock(MXTPropValuesIntf::GetPropLock());
    for (auto [type, target] : {std::pair{kWallFinishType, &default36}, {kDadoType, &default37}}) {
      auto row = dict->LocateByFilter(base::Format("ElementTypeID = %d", {type}));
      if (row) *target = row->GetAsString("Description");
    }
  }
  if (match) {
    // The host is the subject and the finish or dado the object: a finish in a layer searches for
    // 86, 36 and the layer's material. A row found decides even if its ObjectMaterial is empty;
    // the default serves when there is no row.
    auto row = match->Locate(base::Format("%s;%s;%s", {"SubjectElementTypeID",
                                                       "ObjectElementTypeID", "SubjectMaterial"}),
                             {base::Variant(hostType), base::Variant(ownType),
                              base::Variant(hostMaterial)});
    if (row) {
      material = row->GetAsString("ObjectMaterial");
      return;
    }
  }
  if (ownType == kWallFinishType) material = default36;
  else if (ownType == kDadoType) material = default37;
}

std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter,
                                            bool keepEmptyItems) {
  return SplitDelimited(text, delimiter, keepEmptyItems);
}

bool IsBrickMoldThicknessVisible(const TMXTElementDrawObj& edo) {
  auto field = edo.GetPropField("BrickMoldThickness");
  auto row = field ? field->Record() : nullptr;
  if (!row) return false;
  std::string expression;
  {
    // The lock ends with this block because it is taken again for the evaluation, and locking a
    // std::mutex twice on one thread is undefined. The expression is therefore copied out, while
    // the attributes are a reference into the schema.
    std::lock_guard<std::mutex> lock(MXTPropValuesIntf::GetPropLock());
    auto defs = row->Schema().ExtPropDefs();
    auto def = defs ? defs->Find("BrickMoldThickness") : nullptr;
    if (!def) return false;
    const std::string& attributes = def->GetValue();
    // Cut at the first "=", so the expression may hold more of them: "VisibleFlag=Kind=2" leaves
    // "Kind=2".
    const auto eq = attributes.find('=');
    if (eq == std::string::npos ||
        !base::SameText(base::Trim(attributes.substr(0, eq)), "VisibleFlag"))
      return false;
    expression = base::Trim(attributes.substr(eq + 1));
  }
  if (expression.empty()) return false;
  std::lock_guard<std::mutex> lock(MXTPropValuesIntf::GetPropLock());
  auto value = row->Evaluate(expression);
  return value && MXTEDOPropValues::ExtPropToBoolean(value->GetAsString());
}

void GetDelimitedItemValue(std::string_view text, std::int32_t index, std::string& value) {
  auto items = SplitDelimited(text, ';', true);
  // The negative test has to come before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size())
    throw base::Exception(base::Format("List index out of bounds (%d)", {index}));
  value = base::GetSubString(items[static_cast<std::size_t>(index)], '=', 2);
}

// For kind 6 the name "B" gives 1, the second of a, b, h; case is ignored.
std::int32_t SectionParamIndex(std::string_view name, std::int32_t sectionKind) {
  auto list = ParamList(sectionKind);
  if (list.empty()) return -1;
  auto names = base::SplitString(list, ',');
  for (std::size_t i = 0; i < names.size(); ++i)
    if (base::SameText(names[i], name)) return static_cast<std::int32_t>(i);
  return -1;
}

void GetSectionParam(std::string_view text, std::string_view name, std::int32_t sectionKind,
                     std::string& value) {
  value.clear();
  auto items = base::SplitString(text, ';');
  // The first item with the name wins.
  for (const auto& item : items) {
    auto eq = item.find('=');
    if (eq != std::string::npos && base::SameText(std::string_view(item).substr(0, eq), name)) {
      value = item.substr(eq + 1);
      break;
    }
  }
  if (!value.empty() || sectionKind == -1) return;
  auto index = SectionParamIndex(name, sectionKind);
  // For "240;120;60", name "b" and kind 6, the position is 1 and the value "120". A text with
  // fewer items than the position leaves the value empty.
  if (index >= 0 && static_cast<std::size_t>(index) < items.size())
    value = items[static_cast<std::size_t>(index)];
}

}  // namespace mxt::MXTEDOCommon
