/*
 * Judges which properties of two elements differ and prepares the texts their property sheet
 * shows. The table holds one verdict per field name, and a compare call only adds names not judged
 * yet, so the order of calls decides the result and Clear must come before a new pair. The free
 * functions format values, compute elevation and depth for a drawn element, and follow the room
 * and finish relation to its position matches. They keep no state of their own, but Elevation
 * changes the parser it is given.
 */
#include "ui/results/prop_compare.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/hash_key_generator.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/box3d.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "platform/zeb_classes.h"

namespace vpq {

namespace {

// These fields link rows rather than describe the element. Only MarkAllFields leaves them out;
// CompareRecords puts them to the caller's comparison like other fields.
bool IsKeyField(const std::string& name) {
  for (const char* key : {"ElementID", "ElementPID", "UnitPID", "UnitFlag", "ElementParamPID"})
    if (name == key) return true;
  return false;
}

std::int32_t PropIntOf(const zeb::IZEBRecord& record, const char* name, std::int32_t otherwise) {
  auto field = record.Field(name);
  return field ? field->GetAsInteger() : otherwise;
}

// The element type of a property record: its own "ElementTypeID", else that of the Element
// row its "ElementID" names.
std::int32_t ElementTypeOf(const zeb::IZEBRecord& record) {
  // An own type field wins even when an Element row could be reached.
  if (record.HasField("ElementTypeID")) return PropIntOf(record, "ElementTypeID", -1);
  auto id = record.Field("ElementID");
  auto table = record.Table();
  auto db = table ? table->Database() : nullptr;
  // Each step yields null when the one before it did, so a record without a table or database, or
  // an id without an Element row, ends as -1.
  auto elements = db ? db->TableByName("Element") : nullptr;
  auto element = (id && elements) ? elements->ByID(id->GetAsInteger()) : nullptr;
  return element ? PropIntOf(*element, "ElementTypeID", -1) : -1;
}

}  // namespace

// Records 1 for a difference and 0 for equality. If A has Width and Name and B has Width and
// Height, Width gets the verdict of same, while Name and Height get 1 because one side lacks them.
void TVPQPropDiffTable::CompareRecords(const TRecordPtr& a, const TRecordPtr& b,
                                       std::int32_t elementTypeID, const TSameField& same) {
  if (!a || !b) {
    if (a) MarkAllFields(*a);
    if (b) MarkAllFields(*b);
    return;
  }
  if (a->Index() == -1 || b->Index() == -1) return;
  for (int i = 0; i < a->FieldCount(); ++i) {
    auto field = a->Field(i);
    // Skipping judged names is what lets the first verdict stand when a later record carries a
    // field of the same name.
    if (!field || FTable.contains(field->Name())) continue;
    auto other = b->Field(field->Name());
    FTable[field->Name()] = (other && same(*field, *other, elementTypeID)) ? 0 : 1;
  }
  // The fields of A are judged by now, so what is left here exists only in B.
  for (int i = 0; i < b->FieldCount(); ++i)
    if (auto field = b->Field(i); field && !FTable.contains(field->Name()))
      FTable[field->Name()] = 1;
}

// Works like CompareRecords but without the index check, which would skip these detached records,
// and with primary keys left out on both sides.
void TVPQPropDiffTable::ComparePrivateRecords(const TRecordPtr& a, const TRecordPtr& b,
                                              std::int32_t elementTypeID, const TSameField& same) {
  // A private record's key numbers nothing: two drawings may carry any keys.
  auto judged = [this](const zeb::IZEBField& field) {
    return field.Kind() == zeb::TZEBFieldKind::fkPrimaryKey || FTable.contains(field.Name());
  };
  if (!a || !b) {
    // At most one record exists here. Its unjudged fields are marked as differing; with neither
    // present nothing is recorded.
    for (const auto* record : {a.get(), b.get()})
      if (record)
        for (int i = 0; i < record->FieldCount(); ++i)
          if (auto field = record->Field(i); field && !judged(*field)) FTable[field->Name()] = 1;
    return;
  }
  for (int i = 0; i < a->FieldCount(); ++i) {
    auto field = a->Field(i);
    if (!field || judged(*field)) continue;
    auto other = b->Field(field->Name());
    FTable[field->Name()] = (other && same(*field, *other, elementTypeID)) ? 0 : 1;
  }
  for (int i = 0; i < b->FieldCount(); ++i)
    if (auto field = b->Field(i); field && !judged(*field)) FTable[field->Name()] = 1;
}

void TVPQPropDiffTable::CompareDrawnElements(const mxt::IPropValues& a, const mxt::IPropValues& b,
                                             std::int32_t elementTypeID, const TSameFieldAs& same) {
  // The private values go first so that their verdicts outrank those of equally named fields in
  // the three rows compared below.
  ComparePrivateRecords(
      a.GetPropDataRecord(), b.GetPropDataRecord(), elementTypeID,
      [&](const zeb::IZEBField& fieldA, const zeb::IZEBField& fieldB, std::int32_t type) {
        // The value class comes from A's element field of this name, then from the private field's
        // own schema, and is 0 when there is no schema.
        auto owner = a.FindElementField(fieldA.Name());
        const auto& schema = owner ? owner->Schema() : fieldA.Schema();
        return same(fieldA, fieldB, type, schema ? schema->Props().ValueClass : 0);
      });
  const auto byOwnClass = [&](const zeb::IZEBField& fieldA, const zeb::IZEBField& fieldB,
                              std::int32_t type) {
    // Only A's field supplies the class; the class of B's field is not consulted.
    return same(fieldA, fieldB, type, fieldA.Schema() ? fieldA.Schema()->Props().ValueClass : 0);
  };
  CompareRecords(a.GetElementRecord(), b.GetElementRecord(), elementTypeID, byOwnClass);
  CompareRecords(a.GetGeoRecord(), b.GetGeoRecord(), elementTypeID, byOwnClass);
  CompareRecords(a.GetMXTRecord(), b.GetMXTRecord(), elementTypeID, byOwnClass);
}

void TVPQPropDiffTable::MarkAllFields(const zeb::IZEBRecord& record) {
  // try_emplace leaves an existing verdict alone, so a 0 set earlier is not turned into 1.
  for (int i = 0; i < record.FieldCount(); ++i)
    if (auto field = record.Field(i); field && !IsKeyField(field->Name()))
      FTable.try_emplace(field->Name(), 1);
}

void TVPQPropDiffTable::CompareElementRecords(const TRecordPtr& a, const TRecordPtr& b,
                                              const TSameField& same) {
  if (!a || !b) return;
  const std::int32_t type = PropIntOf(*a, "ElementTypeID", -1);
  // The two defaults differ on purpose of the test: with -1 and -2, two rows that both lack a type
  // do not pass as the same type.
  if (type != PropIntOf(*b, "ElementTypeID", -2)) return;
  const auto recordsA = mxt::MXTModelDBUtils::GetElementPropRecords(a);
  const auto recordsB = mxt::MXTModelDBUtils::GetElementPropRecords(b);
  CompareRecords(recordsA[0], recordsB[0], type, same);
  CompareRecords(recordsA[1], recordsB[1], type, same);
  // A third record on one side only has its fields marked, element keys aside; if neither side has
  // one, nothing is added.
  if (recordsA[2] && recordsB[2])
    CompareRecords(recordsA[2], recordsB[2], type, same);
  else if (recordsA[2])
    MarkAllFields(*recordsA[2]);
  else if (recordsB[2])
    MarkAllFields(*recordsB[2]);
}

int TVPQPropDiffTable::Verdict(const std::string& fieldName) const {
  const auto it = FTable.find(fieldName);
  return it == FTable.end() ? -1 : it->second;
}

bool TVPQPropDiffTable::IsPropertyDifferent(const std::string& fieldName) const {
  // An empty table means nothing was judged, so no property is shown as different; a single
  // unjudged name (-1) is likewise not different.
  if (FTable.empty()) return false;
  if (Verdict(fieldName) == 1) return true;
  // This holds even when SectionTypeID itself was judged the same.
  return fieldName == "SectionTypeID" && Verdict("SectionInfo") == 1;
}

namespace VPQPropText {

std::string RoundElevation(const std::string& text) {
  double value = 0;
  if (!base::TryStrToFloat(text, value)) return text;
  // "1.23456" becomes 1234.56, rounds to 1235 and gives 1.235.
  return base::FloatToStr(std::round(value * 1000) / 1000);
}

bool SameValue(double a, double b) {
  // The tolerance scales with the smaller magnitude: near 3000 it is 3e-9. Below 1 the fixed 1e-12
  // takes over, so values around zero can still match.
  return std::fabs(a - b) <= std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
}

std::string WithElevation(const std::string& text, const std::vector<double>& millimetres) {
  if (millimetres.empty()) return text;
  for (double value : millimetres)
    if (!SameValue(value, millimetres.front())) return text;
  // Rounding happens in millimetres before the change to metres: 1234.4 becomes 1234 and is shown
  // as "(1.234)".
  return text + "(" + base::FloatToStr(std::round(millimetres.front()) / 1000) + ")";
}

std::string WithDepth(const std::string& text, const std::vector<double>& depths, bool whole) {
  if (depths.empty()) return text;
  // Every depth is measured against the first one. A mismatch replaces the whole text, whereas
  // WithElevation keeps the expression.
  for (double depth : depths)
    if (!SameValue(depth, depths.front())) return "?";
  const double depth = depths.front();
  // With whole set, 1499.6 is shown as "(1500)"; otherwise the depth is written unrounded.
  return text + "(" +
         (whole ? std::to_string(static_cast<long long>(std::llround(depth)))
                : base::FloatToStr(depth)) +
         ")";
}

std::string CaptionWithUnit(const zeb::IZEBField& field, const std::string& text) {
  auto schema = field.Schema();
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto def = defs ? defs->Find("Unit") : nullptr;
  // A missing schema, definition list or "Unit" entry and an empty unit all leave the caption as
  // it was.
  if (!def || def->GetValue().empty()) return text;
  return text + "(" + def->GetValue() + ")";
}

bool InAddinInfo(const std::string& addinInfo, const std::string& fieldName) {
  // Whole names are compared, so "Elev" is not found in "TopElev;Width".
  for (const auto& part : base::SplitString(addinInfo, ';'))
    if (base::SameText(part, fieldName)) return true;
  return false;
}

std::string ElementValueText(const zeb::IZEBField& field, const std::string& text) {
  const std::string& name = field.Name();
  auto record = field.Record();
  const std::string table = (record && record->Table()) ? record->Table()->Name() : std::string();
  // Zero is tested on the field's number, not on the text, so it does not matter how the grid
  // wrote the zero.
  if (((table == "Lintel_GEO" && name == "SectionWidth") ||
       (table == "Bedding_GEO" && name == "SectionHeight")) &&
      field.GetAsFloat() == 0)
    return {};
  if (text == "[无]" || text.empty()) return {};
  // The name is matched in upper case, so "TopElev" qualifies. An elevation that is an expression
  // does not parse and falls through unchanged.
  if (base::Pos("ELEV", base::UpperCase(name)) > 0 &&
      field.Kind() == zeb::TZEBFieldKind::fkNormalData) {
    double value = 0;
    if (base::TryStrToFloat(text, value)) return RoundElevation(text);
  }
  if (record && name == "SectionHeight") {
    const std::int32_t type = ElementTypeOf(*record);
    auto end = record->Field("EndPtGradChangeHeight");
    // The default -1 keeps records without a SectionTypeID out, as only a stored 0 qualifies.
    // Heights 300 and 500 give "300/500"; equal heights keep the plain text.
    if ((type == 15 || type == 47) && end && PropIntOf(*record, "SectionTypeID", -1) == 0 &&
        field.GetAsInteger() != end->GetAsInteger())
      return std::to_string(field.GetAsInteger()) + "/" + std::to_string(end->GetAsInteger());
  }
  return text;
}

}  // namespace VPQPropText

namespace VPQEdoValues {

std::optional<double> Elevation(mxt::TMXTElementDrawObj& edo, mxt::IPropExprParserManager& parser,
                                const std::string& fieldName, const std::string& text) {
  geom::THVNVector2d point;
  const auto* line = mxt::MXTShapeKinds::AsLineShape(edo.GetShape());
  const geom::THVNCustomLine2d* axis = line ? line->GetLine() : nullptr;
  if (axis != nullptr) {
    // Only these three names use the end of the axis; any other field is evaluated at its start.
    const bool atEnd =
        fieldName == "EndElev" || fieldName == "EndPtTopElev" || fieldName == "EndPtBottomElev";
    point = atEnd ? axis->EndPt() : axis->StartPt();
  } else {
    const mxt::TMXTBox3d box = edo.GetBox();
    // The centre stands in when there is no axis: MinX 0 and MaxX 4000 give X 2000. An unset box
    // leaves the point at its initial value.
    if (!box.IsUnset()) point = {(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2};
  }
  try {
    // Element and point must be set before Evaluate, since the expression is computed for them.
    // Both remain set in the parser afterwards.
    parser.SetCurrentEDO(&edo);
    parser.SetPoint(point);
    double value = 0;
    parser.Evaluate(text, value);
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> Depth(mxt::TMXTElementDrawObj& edo) {
  double ground = 0;
  auto row = edo.GetEDORecord();
  if (!row || !mxt::MXTModelDBUtils::GetGroundElevation(row.get(), ground)) return std::nullopt;
  const mxt::TMXTShape* shape = edo.GetShape();
  if (shape == nullptr) return std::nullopt;
  double bottom = shape->GetBottomElev();
  if (const auto* line = mxt::MXTShapeKinds::AsLineShape(shape))
    if (const auto* axis = line->GetLine())
      bottom =
          std::min(shape->GetBottomElevAt(axis->StartPt()), shape->GetBottomElevAt(axis->EndPt()));
  // The ground elevation is in metres and the bottom in millimetres: ground -0.3 and bottom -1800
  // give 1500. The absolute value also makes a bottom above ground positive.
  return std::fabs(ground * 1000 - bottom);
}

}  // namespace VPQEdoValues

namespace VPQFinishWalk {

std::vector<std::string> FinishElements(const TVPQTextHash& roomHasFinishEnt,
                                        std::int32_t roomEdoID, std::int32_t finishType) {
  std::vector<std::string> texts;
  const std::string key = TVPQHashKeyGenerator::IdsKey(roomEdoID, finishType);
  // One key can have several entries, chained through Next; each node from the found one onwards
  // is taken.
  for (auto* node = roomHasFinishEnt.FindNode(key); node != nullptr; node = node->Next) {
    const std::string& value = node->Value;
    // "A^$1;22" gives "A1". Without a ";" find returns npos and substr keeps the whole entry.
    texts.push_back(base::StringReplace(value.substr(0, value.find(';')), "^$", "", true, false));
  }
  return texts;
}

std::vector<std::int32_t> FinishEdoIDs(const TVPQTextHash& finishEntHasEdos, std::int32_t roomEdoID,
                                       std::int32_t finishType, const std::string& finishText) {
  std::vector<std::int32_t> ids;
  const std::string key = TVPQHashKeyGenerator::IdsTextKey(roomEdoID, finishType, finishText);
  for (auto* node = finishEntHasEdos.FindNode(key); node != nullptr; node = node->Next)
    if (std::int32_t id = 0; base::TryStrToInt(node->Value, id)) ids.push_back(id);
  return ids;
}

TVPQFinishMatch MatchPosition(const TVPQTextHash& findOther, const TVPQTextHash& inGroup,
                              const std::string& info) {
  TVPQFinishMatch match;
  if (info.empty()) return match;
  // A direct key is tried before group membership. If inGroup maps "x" to "x;y" and findOther maps
  // "x;y" to "p;q", then "x" gives Group "x;y", Matched "p" and Multiple true.
  if (const auto* node = findOther.FindNode(info)) {
    match.Group = info;
    match.MatchList = node->Value;
  } else if (const auto* group = inGroup.FindNode(info)) {
    match.Group = group->Value;
    // A group without an entry in findOther keeps its Group but has an empty MatchList.
    match.MatchList = findOther.ValueOf(match.Group, std::string());
  }
  const auto entries = base::SplitString(match.MatchList, ';');
  if (!match.MatchList.empty() && !entries.empty()) match.Matched = entries.front();
  match.Multiple = entries.size() > 1;
  return match;
}

std::string IdList(const std::string& infos) {
  std::vector<std::string> ids;
  if (!infos.empty())
    for (const std::string& info : base::SplitString(infos, ';')) {
      const auto open = info.find('(');
      // The id lies between the first "(" and the next ")", so "W(12);B(34)" yields "12,34". An
      // entry lacking either bracket is dropped.
      const auto close = open == std::string::npos ? open : info.find(')', open);
      if (close != std::string::npos) ids.push_back(info.substr(open + 1, close - open - 1));
    }
  return ids.empty() ? std::string("-") : base::Join(ids, ",");
}

std::pair<std::string, std::string> Hints(const TVPQFinishMatch& match) {
  // Group holds the audited side's infos and MatchList the other side's, so a match found from the
  // other side would swap the labels. A side without ids shows "-".
  const std::string own = IdList(match.Group), other = IdList(match.MatchList);
  return {base::Format("%s[%s]与%s[%s]%s", {"审核图元", own, "送审图元", other, "位置匹配。"}),
          base::Format("%s[%s]与%s[%s]%s", {"送审图元", other, "审核图元", own, "位置匹配。"})};
}

}  // namespace VPQFinishWalk

}  // namespace vpq
