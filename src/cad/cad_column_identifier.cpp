/*
 * Turns closed outlines found among column border lines into column types and, where
 * CreatesElements allows it, into placed columns. Identify works through all outlines with
 * IdentifyBorders, while PointIdentify takes one ready outline with its label; both reach
 * IdentifyBorder inside an update bracket on the model. There the outline is checked, labelled,
 * parsed into a TMXTColumnInfo and given a type, which CreateColumn then fits onto the outline.
 * The info carries shape, sizes and code kind to the type search, and later angle, mirroring and
 * insert point to the placement. FCount gathers the successes that ReportResult shows.
 */
#include "cad/cad_column_identifier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_element_builders.h"
#include "cad/cad_options.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "geom/search_poly.h"
#include "model/core/axis_grid_service.h"
#include "model/core/axis_intersections.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/model_exception.h"
#include "model/core/multi_select_data.h"
#include "model/core/selection_set.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/draw_operations.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"
#include "platform/zeb_exception.h"
#include "projects/takeoff_project.h"

namespace mxt {

namespace {

// The five code-list options; an option's position is the code kind it stands for.
constexpr const char* kColumnCodeOptions[] = {"CADKZCode", "CADKZZCode", "CADAZCode", "CADDZCode",
                                              "CADGZCode"};
// The order the label test reads them in.
constexpr const char* kColumnLabelOptions[] = {"CADKZCode", "CADAZCode", "CADDZCode", "CADKZZCode",
                                               "CADGZCode"};
// The position of CADGZCode in kColumnCodeOptions, so the two must change together. This kind
// selects kTieColumnTypeID in BuildElementType and keeps WriteTypeSection from writing "Type".
constexpr std::uint8_t kColumnTieKind = 4;

// Closes the model's update bracket however the run ends.
class TColumnModelUpdate {
 public:
  // The shared pointer is kept for the whole bracket, so the model is still alive when the
  // destructor calls EndUpdate. A null model makes both ends do nothing.
  explicit TColumnModelUpdate(std::shared_ptr<zeb::IZEBModel> model) : FModel(std::move(model)) {
    if (FModel) FModel->BeginUpdate();
  }
  ~TColumnModelUpdate() {
    if (FModel) FModel->EndUpdate();
  }
  // A copy would call EndUpdate a second time for a single BeginUpdate.
  TColumnModelUpdate(const TColumnModelUpdate&) = delete;
  TColumnModelUpdate& operator=(const TColumnModelUpdate&) = delete;

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
};

// A size as the integer the type's fields hold; a size no integer field can hold is no
// column size.
std::int32_t ColumnSizeValue(double value) {
  const double rounded = static_cast<double>(base::Round(value));
  // The comparison is made in double, which holds both 32-bit limits exactly, so a value that
  // passes can be cast below without overflow. A size of 399.6 becomes 400, while 3e9 raises the
  // size error.
  if (!std::isfinite(value) || rounded > std::numeric_limits<std::int32_t>::max() ||
      rounded < std::numeric_limits<std::int32_t>::min())
    MXTException::RaiseMXTError(kMsgColumnSizeInvalid, -1);
  return static_cast<std::int32_t>(rounded);
}

// Skips a field the record's table lacks, so the same section fields can be offered to records of
// different tables.
void ColumnSetField(zeb::IZEBRecord& record, const char* name, const base::Variant& value) {
  if (record.HasField(name)) record.SetValue(name, value);
}

// Whether the element type's property tables (its "_GEO" and "_MXT" tables) have the field.
bool ColumnTypeHasField(zeb::IZEBModel& model, std::int32_t typeID, const std::string& field) {
  auto db = model.DatabaseByName("Business");
  auto dict = db ? db->TableByName("ElementTypeDict") : nullptr;
  auto row = dict ? dict->Locate("ElementTypeID", base::Variant(typeID)) : nullptr;
  // Without a dictionary row nothing is known about the tables, so the field counts as present and
  // stays in the type search. Past this line db cannot be null, because a row was reached through
  // it.
  if (!row) return true;
  const std::string code = row->GetAsString("Code");
  for (const std::string& name :
       {MXTModelDBUtils::GeoTableName(code), MXTModelDBUtils::MxtTableName(code)})
    if (auto table = db->TableByName(name); table && table->HasField(field)) return true;
  return false;
}

// Null options give an empty list, which leaves the label test with its "z" rule and the code kind
// at 0.
std::vector<std::string> ColumnCodes(const TMXTCADOptions* options, const char* name) {
  std::vector<std::string> codes;
  if (!options) return codes;
  for (const std::string& code : options->GetCodeList(name)) {
    std::string trimmed = base::Trim(code);
    // An empty code would be the prefix of every label.
    if (!trimmed.empty()) codes.push_back(std::move(trimmed));
  }
  return codes;
}

}  // namespace

TMXTCADLayerTypes TMXTCADColumnIdentifier::GetLayerTypes() const {
  return CADLayerTypeBit(cadlt::ColumnBorder);
}

void TMXTCADColumnIdentifier::InitLabelLayer() {
  // Without a layer set, or without a label layer in it, the label layer is set to null and does
  // not keep its earlier value.
  SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::ColumnLabel) : nullptr);
}

bool TMXTCADColumnIdentifier::CanIdentify() {
  // One non-empty layer is enough, and null entries are passed over.
  return std::any_of(FLayers.begin(), FLayers.end(),
                     [](TMXTCADLayer* layer) { return layer && layer->GetCount() > 0; });
}

TMXTCadElementTypeSet TMXTCADColumnIdentifier::GetElementTypeSet() const {
  // Both types are named because the code kind of a label decides, border by border, which of the
  // two a section becomes.
  TMXTCadElementTypeSet set;
  set.set(kColumnTypeID);
  set.set(kTieColumnTypeID);
  return set;
}

void TMXTCADColumnIdentifier::PrepareClear(std::int32_t /*a*/, std::int32_t /*b*/,
                                           std::int32_t /*c*/, std::string& message) {
  message.clear();
}

void TMXTCADColumnIdentifier::Identify(bool rangeMode, const std::string& text,
                                       std::int32_t param) {
  TMXTCadIdentifier::Identify(rangeMode, text, param);
  {
    // The inner block closes the bracket before ReportResult opens its prompt, so the model is not
    // held in an update while a message is shown.
    TColumnModelUpdate update(GetProjectModel());
    IdentifyBorders(rangeMode, {});
  }
  // A range run leaves FCount unreported here.
  if (!rangeMode) ReportResult();
}

void TMXTCADColumnIdentifier::PointIdentify(const std::string& polygonText,
                                            const std::string& labelText) {
  TMXTCadIdentifier::PointIdentify(0, 0, 0, 0);
  // Both texts are required, since an empty label would otherwise send IdentifyBorder searching
  // the drawing for one.
  if (labelText.empty() || polygonText.empty()) return;
  geom::THVNPolygon2d polygon;
  polygon.LoadFromString(polygonText);
  TColumnModelUpdate update(GetProjectModel());
  // Nothing is caught here, unlike in IdentifyBorders, so a size error reaches the caller. The
  // bracket is still closed while the exception passes through.
  IdentifyBorder(polygon, labelText);
  RefreshDisplay();
}

void TMXTCADColumnIdentifier::CollectBorderLines(geom::THVNSearchPoly2d& search, bool rangeMode) {
  // The order matters: layer lines are reduced before they are added to the search, and equal
  // segments are removed after the split, so that pieces which became equal by splitting go too.
  RemoveLayerLines(geom::kTolerance);
  AddRunLines(search, rangeMode, CADLayerTypeBit(cadlt::ColumnBorder));
  search.SplitAll();
  search.RemoveEqualSeg();
}

std::unique_ptr<geom::THVNPolygon2d> TMXTCADColumnIdentifier::PrepareBorder(
    const geom::THVNPolygon2d& polygon) {
  // A copy is returned because IdentifyBorder normalises its polygon in place. An override may
  // return null to have the border skipped.
  return polygon.Clone();
}

void TMXTCADColumnIdentifier::IdentifyBorders(bool rangeMode, const std::string& labelText) {
  geom::THVNSearchPoly2d search(1.0);
  CollectBorderLines(search, rangeMode);
  // Runs from the end because Delete shifts the segments behind the removed one; a forward loop
  // would step over the next segment.
  for (int i = search.Count() - 1; i >= 0; --i) {
    const double length = search.SegmentLength(i);
    // A segment equal to the minimum is dropped, while one equal to the maximum is kept. Deleting
    // happens before FindBigPolys, so removed segments cannot become part of an outline.
    const bool tooShort = !(geom::Hvncommon2d::CompareValue(length, kColumnMinSegment) > 0);
    const bool tooLong =
        LimitSegmentLength() && geom::Hvncommon2d::CompareValue(length, kColumnMaxSegment) > 0;
    if (tooShort || tooLong) search.Delete(i);
  }
  geom::THVNMultiPolygon2d borders;
  search.FindBigPolys(borders);

  TProgressScope progress(*this, borders.GetCount(), GetProgressHint());
  for (int i = 0; i < borders.GetCount(); ++i) {
    std::unique_ptr<geom::THVNPolygon2d> border = PrepareBorder(borders.GetItems(i));
    if (!border) continue;
    // One border that cannot be made into a column must not stop the others.
    try {
      IdentifyBorder(*border, labelText);
    } catch (...) {
    }
    StepProgress(i, GetProgressHint());
  }
}

void TMXTCADColumnIdentifier::IdentifyBorder(geom::THVNPolygon2d& polygon,
                                             const std::string& labelText) {
  // Validity comes first, since the area of an invalid outline says nothing. The absolute area is
  // compared because its sign may depend on the direction of the vertices.
  if (geom::THVNIntersectFunc2d::PolyValidState(polygon) != geom::TPolyValidState::Valid) return;
  if (geom::Hvncommon2d::CompareValue(std::abs(polygon.Area()), kColumnMinArea) < 0) return;
  // The hook gets null before the work starts, so if a later step throws, its last call does not
  // carry the previous border's type.
  ElementTypeBuilt(nullptr);
  std::string label = labelText;
  // A label passed in is taken as it is. If the search finds nothing, the label stays empty, the
  // code kind becomes 0 and the border is still processed.
  if (label.empty()) FindColumnLabel(polygon, label);
  const std::int32_t codeKind = GetCodeKind(label);
  polygon.Normalize(0.1);
  TMXTColumnInfo info;
  TMXTColumnInfoParser::ParseSection(polygon, static_cast<std::uint8_t>(codeKind), info);
  TRecordPtr elementType = BuildElementType(polygon, label, info);
  // Cleared so that CreateColumn has to obtain the position from PlaceByTypeSection, which sets it
  // to 1 after a successful match.
  info.IsParametric = 0;
  ElementTypeBuilt(elementType);
  SectionParsed(info);
  // A border whose type could not be had yields nothing, and is not counted.
  if (!elementType) return;
  // CreateColumn does its own counting, because a column can still be rejected there. Without
  // placement, the type itself is the result and is counted here.
  if (CreatesElements())
    CreateColumn(elementType, polygon, label, info);
  else
    ++FCount;
}

bool TMXTCADColumnIdentifier::FindColumnLabel(const geom::THVNPolygon2d& polygon,
                                              std::string& text) {
  geom::THVNVector2d anchor;
  // The anchor comes from FindLabelForBorder when that succeeds; otherwise the search for the
  // nearest label starts from a point within the outline.
  if (!FindLabelForBorder(polygon, anchor, 1.0)) anchor = FindInnerPoint(polygon);
  TMXTCADTextEDO* found = FindNearestLabelText(
      anchor, kColumnLabelDistance,
      [this](TMXTCADTextEDO* t, void*) { return IsColumnLabel(t->GetText()); });
  if (!found) {
    text.clear();
    return false;
  }
  text = base::Trim(found->GetText());
  return true;
}

// Sends a vertical probe through the middle of the box and takes the centre of its longest piece
// inside the outline. The box centre itself may lie in a notch: with arms at heights 0 to 100 and
// 400 to 600, the pieces measure 100, 300 and 200. The 300 piece is outside, so the point at
// height 500 is returned.
geom::THVNVector2d TMXTCADColumnIdentifier::FindInnerPoint(const geom::THVNPolygon2d& polygon) {
  const geom::THVNBox2d box = polygon.Box();
  const double cx = (box.X1 + box.X2) / 2;
  const geom::THVNLine2d probe({cx, box.Y1 - 1}, {cx, box.Y2 + 1});
  // The fallback is the centre of the box, returned when no piece of the probe passes the tests
  // below.
  geom::THVNVector2d result = probe.StartPt().MiddlePoint(probe.EndPt());
  std::vector<geom::THVNVector2d> points =
      geom::THVNIntersectFunc2d::Intersect(probe, polygon, false, geom::kTolerance);
  // The loop treats neighbouring points as the ends of one piece, so they must be in order along
  // the probe.
  geom::THVNPositionFunc2d::SortPoint(probe, points);
  double longest = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double length = points[i].DistanceTo(points[i + 1]);
    const geom::THVNVector2d middle = points[i].MiddlePoint(points[i + 1]);
    if (!(geom::Hvncommon2d::CompareValue(length, longest) > 0)) continue;
    if (geom::THVNPositionFunc2d::PointPosition(middle, polygon) != geom::TPointPosition::Inside)
      continue;
    // Updated after the inside test, so a long gap cannot shut out a shorter piece of the section.
    // Among equal pieces the first one stays.
    longest = length;
    result = middle;
  }
  return result;
}

bool TMXTCADColumnIdentifier::IsColumnLabel(const std::string& text) const {
  const TMXTCADOptions* options = FEdoContainer ? FEdoContainer->GetOptions() : nullptr;
  // A code may stand anywhere in the text and in either case, which is looser than the prefix test
  // in GetCodeKind. With KZ as the sole code, "1-KZ2" is accepted as a label here but gets kind 0
  // there.
  const std::string upper = base::UpperCase(text);
  for (const char* option : kColumnLabelOptions)
    for (const std::string& code : ColumnCodes(options, option))
      if (upper.find(base::UpperCase(code)) != std::string::npos) return true;
  // Any text with a "z" passes as well, so labels are found even when the code lists are empty.
  return base::LowerCase(text).find('z') != std::string::npos;
}

std::int32_t TMXTCADColumnIdentifier::GetCodeKind(const std::string& text) const {
  if (text.empty()) return 0;
  const TMXTCADOptions* options = FEdoContainer ? FEdoContainer->GetOptions() : nullptr;
  std::vector<std::pair<std::string, std::int32_t>> codes;
  for (std::int32_t kind = 0; kind < 5; ++kind)
    for (std::string& code : ColumnCodes(options, kColumnCodeOptions[kind]))
      codes.emplace_back(base::LowerCase(code), kind);
  // A longer code wins over a shorter one that begins it (KZZ before KZ).
  std::stable_sort(codes.begin(), codes.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  const std::string lower = base::LowerCase(text);
  for (const auto& [code, kind] : codes)
    if (lower.compare(0, code.size(), code) == 0) return kind;
  // Unmatched labels share kind 0 with the first option, so the result does not show whether a
  // code was found.
  return 0;
}

// Gives the values by which a stored type is recognised. The shape mapping must stay in step with
// WriteTypeSection and SectionTypeMatches, or a newly written type would not be found again for
// the next equal border.
MXTIdentifyCADCommon::TFieldMatchList TMXTCADColumnIdentifier::BuildTypeFieldValues(
    const TMXTColumnInfo& info) {
  MXTIdentifyCADCommon::TFieldMatchList fields;
  auto add = [&](const char* name, const std::string& value) {
    fields.Names.emplace_back(name);
    fields.Values.push_back(value);
  };
  switch (info.ShapeKind) {
    case 0:
      add("SectionTypeID", "0");
      add("SectionHeight", std::to_string(ColumnSizeValue(info.Height)));
      add("SectionWidth", std::to_string(ColumnSizeValue(info.Width)));
      break;
    case 1:
      add("SectionTypeID", "1");
      // Shape kind 1 has a single size, so the width fills both fields, here and in
      // WriteTypeSection.
      add("SectionHeight", std::to_string(ColumnSizeValue(info.Width)));
      add("SectionWidth", std::to_string(ColumnSizeValue(info.Width)));
      break;
    case 16:
      // No sizes are added for this kind or the default one; the polygon comparison requested in
      // BuildElementType has to tell such sections apart.
      add("SectionTypeID", "2");
      break;
    default:
      add("SectionTypeID", "3");
      break;
  }
  add("Type", std::to_string(info.CodeKind));
  return fields;
}

void TMXTCADColumnIdentifier::WriteTypeSection(zeb::IZEBRecord& record,
                                               const TMXTColumnInfo& info) {
  // Kind 4 is already expressed by the separate element type, so "Type" is left as it is.
  if (info.CodeKind != kColumnTieKind) ColumnSetField(record, "Type", base::Variant(info.CodeKind));
  switch (info.ShapeKind) {
    case 0:
      ColumnSetField(record, "SectionTypeID", base::Variant(0));
      ColumnSetField(record, "SectionHeight", base::Variant(ColumnSizeValue(info.Height)));
      ColumnSetField(record, "SectionWidth", base::Variant(ColumnSizeValue(info.Width)));
      break;
    case 1:
      ColumnSetField(record, "SectionTypeID", base::Variant(1));
      ColumnSetField(record, "SectionHeight", base::Variant(ColumnSizeValue(info.Width)));
      ColumnSetField(record, "SectionWidth", base::Variant(ColumnSizeValue(info.Width)));
      break;
    default:
      ColumnSetField(record, "SectionTypeID", base::Variant(info.ShapeKind == 16 ? 2 : 3));
      // The field may be a blob or text depending on the table, so its data type decides the form
      // in which the section text is stored.
      if (record.HasField("SectionInfo"))
        record.SetValue("SectionInfo",
                        record.Field("SectionInfo")->DataType() == zeb::TZEBDataType::dtBlob
                            ? MXTCommonUtils::TextToBlob(info.SectionInfo, 2)
                            : base::Variant(info.SectionInfo));
      break;
  }
}

TRecordPtr TMXTCADColumnIdentifier::BuildElementType(const geom::THVNPolygon2d& polygon,
                                                     const std::string& labelText,
                                                     TMXTColumnInfo& info) {
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  if (!model || !FEdoContainer) return nullptr;
  TElementRecords records;
  try {
    MXTIdentifyCADCommon::TFindTypeRequest request;
    request.FloorID = FEdoContainer->GetFloorID();
    // The code kind alone chooses between the two element types, and the field check below looks
    // into the tables of the chosen one.
    request.ElementTypeID = info.CodeKind == kColumnTieKind ? kTieColumnTypeID : kColumnTypeID;
    request.Name = labelText;
    request.Fields = BuildTypeFieldValues(info);
    // A field the model's column tables lack cannot tell types apart; asking for it would
    // make every stored type fail.
    for (std::size_t i = request.Fields.Names.size(); i-- > 0;)
      if (!ColumnTypeHasField(*model, request.ElementTypeID, request.Fields.Names[i])) {
        // Names and values are paired by index, so both entries go together. Walking backwards
        // keeps the indices still to be visited valid.
        request.Fields.Names.erase(request.Fields.Names.begin() + static_cast<std::ptrdiff_t>(i));
        request.Fields.Values.erase(request.Fields.Values.begin() + static_cast<std::ptrdiff_t>(i));
      }
    request.MatchFields = true;
    request.ComparePolygon = true;
    request.Polygon = &polygon;
    request.SearchUnnamedColumns = true;
    bool reused = false;
    if (!MXTIdentifyCADCommon::FindOrCreateElementType(*model, request, records, reused) ||
        !records[0])
      return nullptr;
    // A reused type already matched the request and may serve other columns, so its fields are
    // left alone. Fields are written before the section is refreshed, because the refresh builds
    // on them.
    if (!reused) {
      if (records[1]) WriteTypeSection(*records[1], info);
      // A type whose section fields were just written gets the section they describe.
      if (MXTElementSectionBuilder::SectionOf(*records[0]))
        MXTElementSectionBuilder::RefreshElementSection(records[0]);
      MXTIdentifyCADCommon::ApplySectionSchema(*model, records[0]);
    }
    return records[0];
  } catch (const zeb::EZEBFieldException&) {
    // Both failures are turned into the same size message. IdentifyBorders swallows it and goes on
    // with the next border, while PointIdentify passes it on.
    MXTException::RaiseMXTError(kMsgColumnSizeInvalid, -1);
  } catch (const std::overflow_error&) {
    MXTException::RaiseMXTError(kMsgColumnSizeInvalid, -1);
  }
}

bool TMXTCADColumnIdentifier::SectionTypeMatches(const TMXTColumnInfo& info,
                                                 const TRecordPtr& elementType) {
  TElementRecords records = MXTModelDBUtils::GetElementPropRecords(elementType);
  std::int32_t expected = 3;
  if (info.ShapeKind == 0) expected = 0;
  if (info.ShapeKind == 1) expected = 1;
  if (info.ShapeKind == 16) expected = 2;
  // The first record that has the field decides, and later ones are not consulted. If none has it,
  // the answer is false and the column is not placed.
  for (const TRecordPtr& record : records)
    if (record && record->HasField("SectionTypeID"))
      return record->GetAsInteger("SectionTypeID") == expected;
  return false;
}

bool TMXTCADColumnIdentifier::PlaceByTypeSection(const TRecordPtr& elementType,
                                                 const geom::THVNPolygon2d& polygon,
                                                 TMXTColumnInfo& info) {
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  if (!elementType || !model) return false;
  // The schema is applied before the section is read, since the checks below rely on the type's
  // section.
  MXTIdentifyCADCommon::ApplySectionSchema(*model, elementType);
  if (!SectionTypeMatches(info, elementType)) return false;
  const TMXTMultiPolygon2dEx* section = MXTElementSectionBuilder::SectionOf(*elementType);
  // The match uses the first polygon of the section, so an empty section has to be turned away
  // here.
  if (!section || !section->GetPolygon() || section->GetPolygon()->GetCount() == 0) return false;
  geom::THVNVector2d insertPoint;
  double angle = 0;
  bool mirrored = false;
  if (!TMXTElementSectionInfoParser::MatchPolygons(section->GetPolygon()->GetItems(0), polygon,
                                                   section->GetPoint(), insertPoint, angle,
                                                   mirrored))
    return false;
  // The info is changed only after the match has succeeded. On every earlier return IsParametric
  // stays as it was, which tells CreateColumn to stop.
  info.IsParametric = 1;
  info.Mirrored = mirrored ? 1 : 0;
  info.Angle = angle;
  info.InsertPoint = insertPoint;
  // The same point serves as input and output. That works because SnapToAxisIntersection builds
  // its box from the point first and assigns the result last; with no intersection near, the
  // matched point remains.
  SnapToAxisIntersection(info.InsertPoint, info.InsertPoint, kColumnSnapRadius);
  return true;
}

bool TMXTCADColumnIdentifier::SnapToAxisIntersection(const geom::THVNVector2d& point,
                                                     geom::THVNVector2d& snapped,
                                                     double radius) const {
  if (!FEdoContainer || !FEdoContainer->GetAxisService()) return false;
  const TMXTAxisInts& intersections = FEdoContainer->GetAxisService()->GetAxisInts();
  // The search area is a square, so it reaches further at the corners: with a radius of 100, an
  // intersection offset by 90 in both directions is accepted although it is about 127 away.
  const geom::THVNBox2d box =
      geom::Box2d(point.X - radius, point.Y - radius, point.X + radius, point.Y + radius);
  bool found = false;
  geom::THVNVector2d last;
  for (int i = 0; i < intersections.Count(); ++i) {
    const geom::THVNVector2d& at = intersections.GetItem(i).Point;
    if (!geom::THVNPositionFunc2d::IsPointInBox(at, box, geom::kTolerance)) continue;
    // If several intersections lie in the box, the last one in list order is used.
    last = at;
    found = true;
  }
  if (found) snapped = last;
  return found;
}

void TMXTCADColumnIdentifier::CreateColumn(const TRecordPtr& elementType,
                                           const geom::THVNPolygon2d& polygon,
                                           const std::string& /*labelText*/, TMXTColumnInfo& info) {
  if (!info.IsParametric) PlaceByTypeSection(elementType, polygon, info);
  // No match means no position or angle, so the column is given up before anything is added to the
  // container.
  if (!info.IsParametric) return;
  TMXTEDOContainer* container = GetEdoContainer();
  if (!container || !FEdoContainer) return;
  std::unique_ptr<TMXTPointShape> shape =
      TMXTEDODrawOperator::CreatePointShapeFromRecord(*elementType);
  TMXTElementDrawObj* column = container->AddNewEDO(elementType->ID(), FEdoContainer->GetFloorID(),
                                                    std::move(shape), nullptr);
  if (!column) return;
  // The column is already in the container at this point, so one whose shape is not a point shape
  // has to be deleted again before leaving.
  auto* point = dynamic_cast<TMXTPointShape*>(column->GetShape());
  if (!point) {
    column->Delete(0);
    return;
  }
  // The column is moved into place before KeepIfValid, so the check applies to its final position,
  // mirroring and angle.
  MXTIdentifyCADCommon::LayOnMatch(*column, *point, info.Mirrored != 0, info.Angle,
                                   {info.InsertPoint.X, info.InsertPoint.Y, 0});
  // A column that fails the check is not counted, so the reported number covers kept columns.
  if (MXTIdentifyCADCommon::KeepIfValid(*column, *container)) ++FCount;
}

// Virtual, so a subclass that creates types without placing columns can give its own wording for
// the same counter.
void TMXTCADColumnIdentifier::ReportResult() {
  if (FCount > 0)
    base::ShowPrompt(base::Format(kMsgColumnsFound, {FCount}));
  else
    base::ShowPrompt(kMsgNoColumnFound);
}

}  // namespace mxt
