/*
 * Judges whether two elements have the same properties and words the outcome as reason texts for
 * elements and rooms. The property analyzer compares records field by field, and the records of
 * one comparison share a set of seen names, so a name counts where it first turns up. The
 * element-level analyzer looks up rows in the Element tables, feeds them to the property analyzer
 * and joins the resulting words. The room analyzer works in two passes: texts are first collected
 * from the finishes, then added to a room's own reason, so collecting must come first.
 */
#include "compare/reason_analyzers.h"

#include <exception>

#include "base/str_utils.h"
#include "compare/compare_conditions.h"
#include "compare/edo_adapter_intf.h"
#include "compare/field_compare.h"
#include "compare/need_compare.h"
#include "compare/reason_analysis.h"
#include "compare/report_rules.h"
#include "compare/string_linker.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

bool ReasonTextContains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool IsConcreteText(std::string_view material) {
  return ReasonTextContains(material, "混凝土") || ReasonTextContains(material, "砼");
}

// The material of the element a field's record belongs to: its geometry type row's, else
// its calculation type row's; empty on any failure.
std::string MaterialOfRecord(const zeb::IZEBRecord& record) {
  try {
    if (!record.HasField("ElementID")) return {};
    auto table = record.Table();
    auto database = table ? table->Database() : nullptr;
    auto elements = database ? database->TableByName("Element") : nullptr;
    if (!elements) return {};
    auto element = elements->Locate("ElementID", base::Variant(record.GetAsInteger("ElementID")));
    if (!element) return {};
    const mxt::TElementRecords rows = mxt::MXTModelDBUtils::GetElementPropRecords(element);
    // Index 1 is tried before 2, and the first row that has a Material field decides, even when
    // its value is empty.
    for (int i : {1, 2})
      if (rows[static_cast<std::size_t>(i)] &&
          rows[static_cast<std::size_t>(i)]->HasField("Material"))
        return rows[static_cast<std::size_t>(i)]->GetAsString("Material");
  } catch (const std::exception&) {
  }
  return {};
}

// Parts that are not integers are dropped, while duplicates and -1 stay in: "12, x,-1" gives 12
// and -1. Callers that must ignore -1 test for it themselves.
std::vector<std::int32_t> ParseIds(const std::string& text) {
  std::vector<std::int32_t> ids;
  for (const std::string& part : base::SplitString(text, ',')) {
    int id = 0;
    if (base::TryStrToInt(base::Trim(part), id)) ids.push_back(id);
  }
  return ids;
}

// Empties the seen names when a public comparison starts and ends.
class TSeenScope {
 public:
  explicit TSeenScope(std::unordered_set<std::string>& seen) : FSeen(seen) { FSeen.clear(); }
  // Clears the names on early returns and exceptions too. The set is shared, so one public
  // comparison must not start inside another on the same analyzer.
  ~TSeenScope() { FSeen.clear(); }

 private:
  std::unordered_set<std::string>& FSeen;
};

}  // namespace

// ---- property reason analyzer ----

bool TVPQPropReasonAnalyzer::SameEDOProps(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b) {
  TSeenScope scope(FSeenFields);
  const auto& valuesA = a.GetPropValues();
  const auto& valuesB = b.GetPropValues();
  if (!valuesA || !valuesB) return !valuesA && !valuesB;
  const std::int32_t type = a.GetElementTypeID();
  // A drawing's own values (its elevations, its axis offset) hide its element's, so they are
  // judged first and their verdict stands for the element's same-named fields. The private
  // record never belongs to a table: the detached-record rule of the rows does not apply.
  const auto privateA = valuesA->GetPropDataRecord();
  const auto privateB = valuesB->GetPropDataRecord();
  // Two drawings without private records go straight on to the shared rows, but a private record
  // on one side only is already a difference. Passing valuesA makes SameFields skip the private
  // keys and prefer the value classes of the element's fields.
  if (!privateA || !privateB) {
    if (privateA || privateB) return false;
  } else if (!SameFields(*privateA, *privateB, type, false, &a, &b, valuesA.get())) {
    return false;
  }
  // The three records share one set of seen names, so a name judged in an earlier record is
  // skipped in a later one; reordering these calls could change the result.
  return SameRecords(valuesA->GetElementRecord(), valuesB->GetElementRecord(), type, false, &a,
                     &b) &&
         SameRecords(valuesA->GetGeoRecord(), valuesB->GetGeoRecord(), type, false, &a, &b) &&
         SameRecords(valuesA->GetMXTRecord(), valuesB->GetMXTRecord(), type, false, &a, &b);
}

bool TVPQPropReasonAnalyzer::SameElementRows(const std::shared_ptr<zeb::IZEBRecord>& rowA,
                                             const std::shared_ptr<zeb::IZEBRecord>& rowB) {
  // Rows are compared with the strict flag on and without drawings. Their property records are
  // matched by position, and the type of rowA selects the fields for both sides.
  TSeenScope scope(FSeenFields);
  if (!rowA || !rowB) return !rowA && !rowB;
  const std::int32_t type = rowA->GetAsInteger("ElementTypeID");
  const mxt::TElementRecords a = mxt::MXTModelDBUtils::GetElementPropRecords(rowA);
  const mxt::TElementRecords b = mxt::MXTModelDBUtils::GetElementPropRecords(rowB);
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameRecords(a[i], b[i], type, true, nullptr, nullptr)) return false;
  return true;
}

bool TVPQPropReasonAnalyzer::SameRecords(const std::shared_ptr<zeb::IZEBRecord>& a,
                                         const std::shared_ptr<zeb::IZEBRecord>& b,
                                         std::int32_t elementType, bool strict,
                                         mxt::TMXTElementDrawObj* edoA,
                                         mxt::TMXTElementDrawObj* edoB) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  // An index of -1 on either side ends the comparison as equal without looking at a field, whereas
  // a record missing on one side only has already counted as different.
  if (a->Index() == -1 || b->Index() == -1) return true;
  return SameFields(*a, *b, elementType, strict, edoA, edoB, nullptr);
}

bool TVPQPropReasonAnalyzer::SameFields(const zeb::IZEBRecord& a, const zeb::IZEBRecord& b,
                                        std::int32_t elementType, bool strict,
                                        mxt::TMXTElementDrawObj* edoA,
                                        mxt::TMXTElementDrawObj* edoB,
                                        const mxt::IPropValues* classOf) {
  // A private record's key numbers nothing: two drawings may carry any keys.
  auto ownKey = [classOf](const zeb::IZEBField& field) {
    return classOf && field.Kind() == zeb::TZEBFieldKind::fkPrimaryKey;
  };
  geom::THVNVector2d point;
  if (edoA) {
    // The plan centre of A's box goes along with each value: X from 0 to 400 and Y from 0 to 200
    // give (200, 100). Without a drawing or a set box the point keeps its default.
    const mxt::TMXTBox3d box = edoA->GetBox();
    if (!box.IsUnset()) point = {(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2};
  }
  // The engine reports the field count in one byte.
  const int countA = a.FieldCount() & 0xFF;
  for (int i = 0; i < countA; ++i) {
    auto field = a.Field(i);
    if (!field || ownKey(*field) || !IsComparedField(*field, elementType)) continue;
    // A name is marked only after it passes the filters; upper case makes the match ignore case.
    // Later records of the same comparison then skip it, whatever value they hold.
    if (!FSeenFields.insert(base::UpperCase(field->Name())).second) continue;
    auto other = b.Field(field->Name());
    if (!other) return false;
    std::uint8_t valueClass = field->Schema()->Props().ValueClass;
    if (classOf)
      if (auto owner = classOf->FindElementField(field->Name()))
        valueClass = owner->Schema()->Props().ValueClass;
    if (!SameFieldValue(*field, *other, elementType, point, edoA, edoB, strict, valueClass))
      return false;
  }
  // The first loop walks A's fields only, so this one looks for compared fields that B alone has.
  // A name already judged in an earlier record does not count as extra.
  const int countB = b.FieldCount() & 0xFF;
  for (int i = 0; i < countB; ++i) {
    auto field = b.Field(i);
    if (field && !ownKey(*field) && IsComparedField(*field, elementType) &&
        !FSeenFields.contains(base::UpperCase(field->Name())))
      return false;
  }
  return true;
}

bool TVPQPropReasonAnalyzer::IsComparedField(const zeb::IZEBField& field,
                                             std::int32_t elementType) const {
  const std::string name = field.Name();
  // IsCADFlag is left out only when a condition is set; without one, just the section and material
  // rules below filter fields.
  if (FCondition &&
      (!FCondition->NeedCompare(elementType, name) || base::SameText(name, "IsCADFlag")))
    return false;
  auto record = field.Record();
  // Section data counts from SectionTypeID 2 upwards: a value of 1, a null or a record lacking
  // that field leaves it out.
  if (base::SameText(name, "SectionInfo"))
    return record && record->HasField("SectionTypeID") && !record->IsNull("SectionTypeID") &&
           record->GetAsInteger("SectionTypeID") > 1;
  const bool concreteField =
      base::SameText(name, "ConcGradeID") || base::SameText(name, "ConcTypeID");
  const bool mortarField =
      base::SameText(name, "MortarGradeID") || base::SameText(name, "MortarTypeID");
  // Concrete fields count for concrete and mortar fields for everything else. A material that
  // cannot be found comes back empty and is taken as not concrete, so the mortar fields are
  // compared then.
  if (concreteField || mortarField) {
    const bool concrete = record && IsConcreteText(MaterialOfRecord(*record));
    return concreteField ? concrete : !concrete;
  }
  return true;
}

void InstallSamePropsTest() {
  SetSamePropsTest([](mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b,
                      const std::shared_ptr<TVPQPropertyCompareCondition>& condition) {
    return TVPQPropReasonAnalyzer(condition).SameEDOProps(a, b);
  });
}

// ---- element-level reason analyzer ----

namespace {
// A missing link gives null rather than an error; AnalyzeElement then finds no rows on that side
// and raises no property flag.
std::shared_ptr<zeb::IZEBTable> ElementTableOf(mxt::TMXT2008Project4VPQ* side) {
  auto model = side ? side->GetModel() : nullptr;
  auto database = model ? model->DatabaseByName("Business") : nullptr;
  return database ? database->TableByName("Element") : nullptr;
}
}  // namespace

namespace {
// A condition of its own: the project's shared one is not there yet while a comparison is
// being opened, and without any condition every field would count.
std::shared_ptr<TVPQPropertyCompareCondition> OwnCondition(IVPQProject& project) {
  if (auto* implementation = project.GetImplementation())
    if (auto model = implementation->GetModel())
      return std::make_shared<TVPQPropertyCompareCondition>(model);
  return project.GetCompareConditions() ? project.GetCompareConditions()->GetPropertyCondition()
                                        : nullptr;
}
}  // namespace

TVPQElementLevelReasonAnalyzer::TVPQElementLevelReasonAnalyzer(IVPQProject& project)
    : TVPQElementLevelReasonAnalyzer(ElementTableOf(project.GetProjectA()),
                                     ElementTableOf(project.GetProjectB()), OwnCondition(project)) {
}

TVPQElementLevelReasonAnalyzer::TVPQElementLevelReasonAnalyzer(
    std::shared_ptr<zeb::IZEBTable> tableA, std::shared_ptr<zeb::IZEBTable> tableB,
    std::shared_ptr<TVPQPropertyCompareCondition> condition)
    : FTableA(std::move(tableA)), FTableB(std::move(tableB)), FAnalyzer(std::move(condition)) {}

std::string TVPQElementLevelReasonAnalyzer::AnalyzeElement(bool workSame, const std::string& idsA,
                                                           const std::string& idsB) {
  auto missing = [](const std::string& ids) {
    // Blank text and a lone -1 both count as a missing side. That settles the reason as position,
    // and neither the properties nor workSame are looked at.
    const std::string t = base::Trim(ids);
    return t.empty() || t == "-1";
  };
  std::uint8_t flags = 0;
  if (missing(idsA) || missing(idsB)) {
    flags = kRfPosition;
  } else {
    auto rows = [](const std::shared_ptr<zeb::IZEBTable>& table, const std::string& ids) {
      std::vector<std::shared_ptr<zeb::IZEBRecord>> list;
      if (!table) return list;
      for (std::int32_t id : ParseIds(ids)) {
        if (id == -1) continue;
        if (auto row = table->Locate("ElementID", base::Variant(id))) list.push_back(row);
      }
      return list;
    };
    const auto rowsA = rows(FTableA, idsA);
    const auto rowsB = rows(FTableB, idsB);
    bool differ = false;
    // Each A row is held against each B row until the first mismatch, so 2 rows against 3 take up
    // to 6 comparisons. If a side has no rows, nothing is compared and nothing differs.
    for (const auto& a : rowsA) {
      for (const auto& b : rowsB)
        if (!FAnalyzer.SameElementRows(a, b)) {
          differ = true;
          break;
        }
      if (differ) break;
    }
    if (differ) flags |= kRfProperty;
    if (!workSame) flags |= kRfWork;
  }
  // Property comes before work, so both flags together give "属性,做法"; no flag gives an empty text.
  std::vector<std::string> texts;
  if (flags & kRfProperty) texts.push_back(kReasonProperty);
  if (flags & kRfWork) texts.push_back(kReasonWork);
  if (texts.empty() && (flags & kRfPosition)) texts.push_back(kReasonPosition);
  std::string text;
  for (const auto& t : texts) text += (text.empty() ? "" : ",") + t;
  return text;
}

// ---- room reason analyzer ----

TVPQRoomReasonAnalyzer::TVPQRoomReasonAnalyzer(const TVPQMultiIdHash& finishRoomEDOsA,
                                               const TVPQMultiIdHash& finishRoomElementsB,
                                               const TVPQMultiIdHash& finishRoomElementsA,
                                               const TVPQMultiIdHash& finishRoomEDOsB)
    : FFinishRoomEDOsA(finishRoomEDOsA),
      FFinishRoomEDOsB(finishRoomEDOsB),
      FFinishRoomElementsA(finishRoomElementsA),
      FFinishRoomElementsB(finishRoomElementsB) {}

void TVPQRoomReasonAnalyzer::Collect(const std::string& ids, const TVPQMultiIdHash& relation,
                                     TTextHash& texts, const std::string& tag) {
  for (std::int32_t id : ParseIds(ids)) {
    if (id == 0 || id == -1) continue;
    // One id can lead to several values through the Next chain, and each value except -1 gets the
    // tag. The tag is checked against whole comma-separated items, so a repeat is not added and a
    // longer item containing it does not block it.
    for (const auto* node = relation.FindNode(id); node; node = node->Next) {
      if (node->Value == -1) continue;
      if (auto* entry = texts.FindNode(node->Value)) {
        bool held = false;
        for (const std::string& item : base::SplitString(entry->Value, ','))
          if (item == tag) held = true;
        if (!held) entry->Value += "," + tag;
      } else {
        texts.Add(node->Value, tag);
      }
    }
  }
}

std::string TVPQRoomReasonAnalyzer::TextsOf(const std::string& ids, const TTextHash& texts) {
  std::vector<std::string> parts;
  for (std::int32_t id : ParseIds(ids))
    if (const auto* entry = texts.FindNode(id)) parts.push_back(entry->Value);
  return Join(parts);
}

void TVPQRoomReasonAnalyzer::CollectPropertyReason(const std::string& idsA, const std::string& idsB,
                                                   char finishKind, const std::string& rowReason) {
  // Rows whose reason lacks the property word are ignored. Each side goes through its own relation
  // into its own texts, which RoomReason reads later.
  if (!ReasonTextContains(rowReason, kReasonProperty)) return;
  const std::string tag =
      std::string(kReasonProperty) + "[" + VPQCommon::FinishPartText(finishKind) + "]";
  Collect(idsA, FFinishRoomEDOsA, FRoomPropTextsA, tag);
  Collect(idsB, FFinishRoomEDOsB, FRoomPropTextsB, tag);
}

void TVPQRoomReasonAnalyzer::CollectWorkReason(const std::string& idsA, const std::string& idsB,
                                               char finishKind, const std::string& rowReason) {
  // Work reasons go through the element relations into separate texts, which RoomWorkReason reads.
  if (!ReasonTextContains(rowReason, kReasonWork)) return;
  const std::string tag =
      std::string(kReasonWork) + "[" + VPQCommon::FinishPartText(finishKind) + "]";
  Collect(idsA, FFinishRoomElementsA, FRoomWorkTextsA, tag);
  Collect(idsB, FFinishRoomElementsB, FRoomWorkTextsB, tag);
}

std::string TVPQRoomReasonAnalyzer::RoomReason(const std::string& idsA, const std::string& idsB,
                                               const std::string& rowReason) const {
  const std::string ta = TextsOf(idsA, FRoomPropTextsA);
  const std::string tb = TextsOf(idsB, FRoomPropTextsB);
  // This test must come before the position test. An expression reason gives way to collected
  // texts when there are any, so "计算式" with "属性[x]" collected becomes "属性[x]".
  if (ReasonTextContains(rowReason, kReasonExpression) && (!ta.empty() || !tb.empty()))
    return Join({ta, tb});
  if (ReasonTextContains(rowReason, kReasonPosition)) return rowReason;
  // A property reason is replaced as a whole by the room's own tagged one, which sets it apart
  // from the finish tags appended after it.
  const std::string base = ReasonTextContains(rowReason, kReasonProperty)
                               ? std::string(kReasonProperty) + "[" + VPQCommon::RoomText() + "]"
                               : rowReason;
  return Join({base, ta, tb});
}

std::string TVPQRoomReasonAnalyzer::RoomWorkReason(const std::string& idsA, const std::string& idsB,
                                                   const std::string& rowReason) const {
  // Position stands alone here too; otherwise the row's own words come first, then A's texts, then
  // B's.
  if (ReasonTextContains(rowReason, kReasonPosition)) return rowReason;
  return Join({rowReason, TextsOf(idsA, FRoomWorkTextsA), TextsOf(idsB, FRoomWorkTextsB)});
}

std::string TVPQRoomReasonAnalyzer::Join(const std::vector<std::string>& parts) {
  TORVAStringLinker linker(',');
  // A part may itself be a list, so it is cut into single items before linking: "a, b" and "c" are
  // added as a, b and c. Empty items are skipped.
  for (const std::string& part : parts) {
    std::string item;
    auto flush = [&] {
      if (!item.empty()) linker.Add(item);
      item.clear();
    };
    for (char c : part) {
      // The cast matters because bytes of multibyte characters can be negative as plain char and
      // would then count as blanks, cutting Chinese words apart.
      if (c == ',' || static_cast<unsigned char>(c) <= ' ')
        flush();
      else
        item += c;
    }
    // The last item of a part has no separator after it, so it would be lost without this call.
    flush();
  }
  return linker.GetText();
}

}  // namespace vpq
