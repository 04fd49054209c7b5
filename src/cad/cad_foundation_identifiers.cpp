/*
 * Turns the closed outlines of the drawing's foundation layers into placed pile caps, isolated
 * foundations and piles. A run joins the layer lines into outlines and hands each to the kind's
 * IdentifyBorder, which splits or looks up the label, parses the section, then reuses or creates a
 * type and places an element of it. Pile caps and isolated foundations share one path, described
 * by a TComplexKind, with an owner type and a unit below it; piles use a single type.
 * FUseOptionHeight and FLabelInfo are set per outline and read by the later steps, so the label
 * must be split first.
 */
#include "cad/cad_foundation_identifiers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_element_types.h"
#include "cad/cad_options.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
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
#include "model/core/prop_values_intf.h"
#include "model/core/selection_set.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/draw_operations.h"
#include "model/elements/foundation_elements.h"
#include "model/elements/unit_records.h"
#include "model/geometry/point_shape.h"
#include "platform/zeb_exception.h"
#include "projects/takeoff_project.h"

namespace mxt {

namespace {

// The line break between the lines of a label.
constexpr char kFoundationLineBreak[] = "\r\n";
// How far an insertion point is pulled onto an axis intersection.
constexpr double kFoundationSnap = 3;

// Closes the model's update bracket however the run ends.
class TFoundationModelUpdate {
 public:
  explicit TFoundationModelUpdate(TMXTCADFoudationIdentifier& identifier)
      : FIdentifier(identifier) {
    // The base class's own model lookup is used for both ends of the bracket; without a model both
    // calls do nothing.
    FIdentifier.BeginModelUpdate();
  }
  ~TFoundationModelUpdate() { FIdentifier.EndModelUpdate(); }
  // A copy would call EndModelUpdate a second time for one BeginModelUpdate.
  TFoundationModelUpdate(const TFoundationModelUpdate&) = delete;
  TFoundationModelUpdate& operator=(const TFoundationModelUpdate&) = delete;

 private:
  TMXTCADFoudationIdentifier& FIdentifier;
};

// A size or height that the type's integer fields cannot hold.
class EFoundationSizeOverflow : public base::Exception {
 public:
  EFoundationSizeOverflow() : base::Exception("integer overflow") {}
};

// Rounds a measured side to the integer the type's field stores: 1200.4 becomes 1200, while 3e9
// lies above 2147483647 and throws.
std::int32_t FoundationSize(double value) {
  // NaN and infinity have no integer value, so they are turned away before the rounding.
  if (!std::isfinite(value)) throw EFoundationSizeOverflow();
  const std::int64_t rounded = base::Round(value);
  if (rounded > std::numeric_limits<std::int32_t>::max() ||
      rounded < std::numeric_limits<std::int32_t>::min())
    throw EFoundationSizeOverflow();
  return static_cast<std::int32_t>(rounded);
}

// A label line that must be an integer (a height).
std::int32_t FoundationLabelInt(const std::string& text) {
  // Text that is no integer throws the same exception as a number out of range, so
  // FoundationCreateGuarded undoes the new type in both cases.
  std::int64_t value = 0;
  if (!base::TryStrToInt64(base::Trim(text), value) ||
      value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min())
    throw EFoundationSizeOverflow();
  return static_cast<std::int32_t>(value);
}

// A missing record or field is passed over silently. This lets one sequence of writes serve tables
// with different columns; a caller that needs the field to exist has to test for it itself.
void FoundationSetField(const TRecordPtr& record, const char* name, const base::Variant& value) {
  if (record && record->HasField(name)) record->SetValue(name, value);
}

// Deletes the rows of a half-made type, the unit's before its owner's, geometry rows first.
void FoundationDeleteRows(const std::vector<TElementRecords>& rowSets) {
  // Index 0 is the element row that the geometry row (1) and the third row (2) belong to, so it
  // goes last. Empty and already deleted rows are skipped, which lets a half-filled set be passed.
  for (const TElementRecords& rows : rowSets)
    for (int i : {1, 2, 0})
      if (rows[i] && !rows[i]->IsDeleted()) rows[i]->Delete();
}

// Runs make, and turns a size the fields cannot hold (an integer overflow, a field the engine
// refuses) into message after deleting the rows made so far. Anything else passes unchanged.
template <class TMake>
TRecordPtr FoundationCreateGuarded(const char* message, std::vector<TElementRecords>& made,
                                   const TMake& make) {
  // The handlers are empty on purpose: a caught exception falls through to the clean-up below, a
  // successful make has returned already. The callers' make fills the same vector by reference, so
  // rows created before the exception are known here.
  try {
    return make();
  } catch (const EFoundationSizeOverflow&) {
  } catch (const base::EVariantOverflowError&) {
  } catch (const zeb::EZEBFieldException&) {
  }
  FoundationDeleteRows(made);
  // Nothing is returned after this call; it is relied on to throw.
  MXTException::RaiseMXTError(message, -1);
}

// The stored section of a row: its first polygon and base point; nil without a section.
const geom::THVNPolygon2d* FoundationSection(const zeb::IZEBRecord& row,
                                             geom::THVNVector2d& basePoint) {
  // The returned pointer leads into the row's own section object, so it must not outlive that
  // object, and a caller that wants to change the polygon has to copy it. basePoint is written
  // only when a section is found.
  const TMXTMultiPolygon2dEx* section = TMXTMultiPolygon2dEx::IsSectionObject(row.UserObject());
  if (!section || !section->GetPolygon() || section->GetPolygon()->GetCount() == 0) return nullptr;
  basePoint = section->GetPoint();
  return &section->GetPolygon()->GetItems(0);
}

// The unit's fields that hold a rectangle's two sides: the kind's own names where the unit's
// table has them, else the section fields the element type dictionary names for the unit.
std::pair<std::string, std::string> FoundationSideFields(zeb::IZEBModel& model,
                                                         const zeb::IZEBRecord& geo,
                                                         const char* lengthField,
                                                         const char* widthField) {
  // The pair is always (length field, width field). Both names must exist for the kind's own pair
  // to be taken; one alone is not enough.
  if (geo.HasField(lengthField) && geo.HasField(widthField)) return {lengthField, widthField};
  auto dict = model.FindTable("Business", "ElementTypeDict");
  // The dictionary gives width first and height second, so the pair is swapped on return: the
  // section's height field takes the length.
  const auto [width, height] = MXTModelDBUtils::GetSectionFieldNamesOf(geo, dict.get());
  return {height, width};
}

// Writes value into the first of the rows with the field, converted by the field's type:
// texts as given (two decimals), integers truncated, floats, Booleans.
void FoundationWriteRetValue(const TElementRecords& rows, const char* name, double value) {
  // The geometry row is asked first and the element row last. The value goes into the first row
  // that has the field and the search ends there, so a field of the same name in a later row stays
  // as it was.
  for (int i : {1, 2, 0}) {
    const TRecordPtr& row = rows[i];
    if (!row || !row->HasField(name)) continue;
    std::shared_ptr<zeb::IZEBField> field = row->Field(name);
    // The mask drops the high bit of the type code, so a code with that bit set is handled like
    // the plain one.
    switch (static_cast<int>(field->DataType()) & 0x7F) {
      case 0:
      case 10:
        field->SetAsString(base::FormatFloat("0.00", value));
        break;
      case 1:
        field->SetAsBoolean(value != 0);
        break;
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
        // Truncation goes towards zero: 2.9 is stored as 2 and -2.9 as -2.
        field->SetAsInt64(static_cast<std::int64_t>(std::trunc(value)));
        break;
      default:
        field->SetAsFloat(value);
    }
    return;
  }
}

}  // namespace

// ---- the shared base ----

std::string TMXTCADFoudationIdentifier::GetAutoPrompt() const {
  const std::string kind = GetKindName();
  return base::Format(kMsgFoundationAutoPrompt, {kind, kind});
}

std::string TMXTCADFoudationIdentifier::GetPointPrompt() const {
  const std::string kind = GetKindName();
  return base::Format(kMsgFoundationPointPrompt, {kind, kind});
}

std::string TMXTCADFoudationIdentifier::GetRangeIdentifyPrompt() const {
  const std::string kind = GetKindName();
  return base::Format(kMsgFoundationRangePrompt, {kind, kind});
}

// One layer with at least one object is enough. Null entries are skipped, and an empty layer list
// gives false.
bool TMXTCADFoudationIdentifier::CanIdentify() {
  return std::any_of(FLayers.begin(), FLayers.end(),
                     [](TMXTCADLayer* layer) { return layer && layer->GetCount() > 0; });
}

// No message is produced for these kinds; the text is emptied so that nothing from an earlier call
// remains in it.
void TMXTCADFoudationIdentifier::PrepareClear(std::int32_t /*a*/, std::int32_t /*b*/,
                                              std::int32_t /*c*/, std::string& message) {
  message.clear();
}

std::int32_t TMXTCADFoudationIdentifier::GetFloorID() const {
  return FEdoContainer ? FEdoContainer->GetFloorID() : 0;
}

// The result points into the axis service and is null without a container or service; the snapping
// calls below hand it on as it is.
const TMXTAxisInts* TMXTCADFoudationIdentifier::GetAxisInts() const {
  if (!FEdoContainer || !FEdoContainer->GetAxisService()) return nullptr;
  return &FEdoContainer->GetAxisService()->GetAxisInts();
}

void TMXTCADFoudationIdentifier::BeginModelUpdate() {
  if (auto model = GetProjectModel()) model->BeginUpdate();
}

void TMXTCADFoudationIdentifier::EndModelUpdate() {
  if (auto model = GetProjectModel()) model->EndUpdate();
}

void TMXTCADFoudationIdentifier::Identify(bool rangeMode, const std::string& text,
                                          std::int32_t param) {
  // The base class's Identify runs first, outside the update bracket.
  TMXTCadIdentifier::Identify(rangeMode, text, param);
  {
    // The inner block ends the update before the result message is shown, so the model is not held
    // in an open update while the prompt is up.
    TFoundationModelUpdate update(*this);
    IdentifyAll(rangeMode, text);
    RefreshDisplay();
  }
  // A range run ends without a message; otherwise the prompt reports FCount, which PlaceElement
  // raises for every element that was kept.
  if (rangeMode) return;
  const std::string kind = GetKindName();
  if (FCount > 0)
    base::ShowPrompt(base::Format(kMsgFoundationsFound, {kind, FCount}));
  else
    base::ShowPrompt(base::Format(kMsgNoFoundationFound, {kind}));
}

// Collects the lines of the kind's layer types, joins them into closed outlines and treats the
// outlines one by one. The same labelText goes to each of them; when it is empty, every outline
// looks for its own label.
void TMXTCADFoudationIdentifier::IdentifyAll(bool rangeMode, const std::string& labelText) {
  geom::THVNSearchPoly2d search(1.0);
  RemoveLayerLines(geom::kTolerance);
  AddRunLines(search, rangeMode, GetLayerTypes());
  // Equal segments are taken out before the outlines are searched, so an edge drawn twice does not
  // enter the search twice.
  search.RemoveEqualSeg();
  geom::THVNMultiPolygon2d borders;
  search.FindBigPolys(borders);

  const std::string hint = base::Format(kMsgFoundationProgress, {GetKindName()});
  TProgressScope progress(*this, borders.GetCount(), hint);
  for (int i = 0; i < borders.GetCount(); ++i) {
    IdentifyBorder(borders.GetItems(i), labelText);
    StepProgress(i, hint);
  }
}

void TMXTCADFoudationIdentifier::PointIdentify(const std::string& polygonText,
                                               const std::string& labelText) {
  TMXTCadIdentifier::PointIdentify(0, 0, 0, 0);
  // Both texts are needed. As labelText is never empty past this line, IdentifyBorder takes the
  // name from the given label here and does not search the drawing.
  if (polygonText.empty() || labelText.empty()) return;
  geom::THVNPolygon2d polygon;
  polygon.LoadFromString(polygonText);
  TFoundationModelUpdate update(*this);
  IdentifyBorder(polygon, labelText);
  RefreshDisplay();
}

// Rejects invalid polygons before the area is looked at. The area is taken without its sign, so
// the direction in which the outline runs does not matter, and an area equal to the minimum within
// the tolerance is accepted.
bool TMXTCADFoudationIdentifier::IsFoundationOutline(const geom::THVNPolygon2d& border) {
  if (geom::THVNIntersectFunc2d::PolyValidState(border) != geom::TPolyValidState::Valid)
    return false;
  return geom::Hvncommon2d::CompareValue(std::fabs(border.Area()), kFoundationMinArea,
                                         geom::kTolerance) >= 0;
}

// Finds a point well inside the outline by cutting it with a vertical line through the middle of
// its box and taking the middle of the longest inner piece. For pieces from y 0 to 200 and from
// 500 to 1000 the result lies at y 750.
geom::THVNVector2d TMXTCADFoudationIdentifier::BorderChordPoint(const geom::THVNPolygon2d& border) {
  const geom::THVNBox2d box = border.Box();
  const double cx = (box.X1 + box.X2) / 2;
  // The line reaches 1 beyond the box at both ends, so it passes fully through the edges at the
  // top and bottom.
  const geom::THVNLine2d chord(geom::THVNVector2d{cx, box.Y2 + 1},
                               geom::THVNVector2d{cx, box.Y1 - 1});
  // The middle of the line is the centre of the box; it stays the result when no piece qualifies,
  // for instance with fewer than two crossings.
  geom::THVNVector2d result = chord.StartPt().MiddlePoint(chord.EndPt());
  // Sorted along the chord already.
  const std::vector<geom::THVNVector2d> points =
      geom::THVNIntersectFunc2d::Intersect(chord, border, false, geom::kTolerance);
  double best = 0;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const double length = points[k].DistanceTo(points[k + 1]);
    // A piece must be longer by more than the tolerance, so of two equal pieces the first along
    // the line stays.
    if (geom::Hvncommon2d::CompareValue(length, best, geom::kTolerance) <= 0) continue;
    const geom::THVNVector2d middle = points[k].MiddlePoint(points[k + 1]);
    // Two neighbouring crossings can also span a gap. In the example the gap from 200 to 500 is
    // longer than the first piece, but its middle at 350 lies outside, so it is not taken.
    if (geom::THVNPositionFunc2d::PointPosition(middle, border, geom::kTolerance) !=
        geom::TPointPosition::Inside)
      continue;
    best = length;
    result = middle;
  }
  return result;
}

bool TMXTCADFoudationIdentifier::FindBorderLabel(const geom::THVNPolygon2d& border,
                                                 std::string& name) {
  // The search has four stages, each run only when the ones before found nothing: a text with the
  // kind's code over the outline, the nearest such text within reach, any text over the outline,
  // and any free text within reach. Without a label layer or a hit, name stays empty and the
  // result is false.
  name.clear();
  if (!FLabelLayer) return false;
  const geom::THVNBox2d borderBox = border.Box();
  // Returns the first fitting text in layer order, not the nearest. The outline is represented by
  // its box, so a text in the notch of an L-shaped outline counts as lying over it.
  auto overOutline = [&](bool withCode) -> TMXTCADTextEDO* {
    for (int i = 0; i < FLabelLayer->GetCount(); ++i) {
      auto* text = dynamic_cast<TMXTCADTextEDO*>(FLabelLayer->GetEdo(i));
      if (!text) continue;
      const geom::TPolyPosition relation =
          geom::THVNPositionFunc2d::BoxBoxPosition(text->GetBox2d(), borderBox, geom::kTolerance);
      if (relation != geom::TPolyPosition::Crossing && relation != geom::TPolyPosition::Touching &&
          relation != geom::TPolyPosition::Inside &&
          relation != geom::TPolyPosition::InsideTouching)
        continue;
      if (withCode && !IsLabelText(*text)) continue;
      return text;
    }
    return nullptr;
  };
  // Called only once the texts over the outline have failed. The point the base class finds for
  // the border is preferred, and the chord point stands in when there is none.
  auto labelPoint = [&] {
    geom::THVNVector2d point;
    if (!FindLabelForBorder(border, point, 1.0)) point = BorderChordPoint(border);
    return point;
  };

  TMXTCADTextEDO* found = overOutline(true);
  if (!found)
    found =
        FindNearestLabelText(labelPoint(), kFoundationLabelReach,
                             [this](TMXTCADTextEDO* text, void*) { return IsLabelText(*text); });
  if (!found) found = overOutline(false);
  if (!found) {
    // Any free text near the label point, measured at its insertion point only.
    const geom::THVNVector2d point = labelPoint();
    // The limit starts at the reach and the comparison is strict, so a text exactly at that
    // distance is not taken, and of two equally distant texts the first one stays.
    double best = kFoundationLabelReach;
    for (int i = 0; i < FLabelLayer->GetCount(); ++i) {
      auto* text = dynamic_cast<TMXTCADTextEDO*>(FLabelLayer->GetEdo(i));
      if (!text || text->GetTag() != cadmark::Free) continue;
      // Compares against the text's box first, so that the distance is measured just for texts
      // near the point.
      if (!geom::THVNPositionFunc2d::IsPointInBox(point, text->GetBox2d(), kFoundationLabelReach))
        continue;
      const double distance = point.DistanceTo(text->GetPosition());
      if (distance < best) {
        best = distance;
        found = text;
      }
    }
  }
  if (!found) return false;
  // The trimmed text may be empty and the result is still true: true means that a text was found,
  // not that it gives a name.
  name = base::Trim(found->GetText());
  return true;
}

// Lays the row's stored section onto the outline and returns how it has to be mirrored, turned and
// placed. False means there is no section or no fit; mirrored is then unchanged.
bool TMXTCADFoudationIdentifier::MatchSection(const zeb::IZEBRecord& row,
                                              const geom::THVNPolygon2d& border,
                                              std::uint8_t& mirrored, double& angle,
                                              geom::THVNVector2d& insertPoint) const {
  geom::THVNVector2d basePoint;
  const geom::THVNPolygon2d* section = FoundationSection(row, basePoint);
  if (!section) return false;
  bool flipped = false;
  if (!TMXTElementSectionInfoParser::MatchPolygons(*section, border, basePoint, insertPoint, angle,
                                                   flipped))
    return false;
  mirrored = flipped ? 1 : 0;
  // The insertion point is moved after the match, so the angle and mirroring stay as matched while
  // the point may shift slightly onto the grid.
  MXTIdentifyCADCommon::SnapToAxisIntersection(insertPoint, GetAxisInts(), insertPoint,
                                               kFoundationSnap);
  return true;
}

// Adds one element of the type elementID with the shape of sectionRow. The label value is written
// first, then the element is laid out, then its units follow, and last the element is checked and
// counted. A null propName means that the label gives no elevation.
void TMXTCADFoudationIdentifier::PlaceElement(std::int32_t elementID,
                                              const zeb::IZEBRecord& sectionRow, bool mirrored,
                                              double angle, const geom::THVNVector2d& insertPoint,
                                              const char* propName, const std::string& propValue,
                                              bool typeIsNew) {
  TMXTEDOContainer* container = GetEdoContainer();
  if (!container || !FEdoContainer) return;
  TMXTElementDrawObj* edo =
      container->AddNewEDO(elementID, GetFloorID(),
                           TMXTEDODrawOperator::CreatePointShapeFromRecord(sectionRow), nullptr);
  if (!edo) return;
  auto* shape = dynamic_cast<TMXTPointShape*>(edo->GetShape());
  if (!shape) {
    // The new object is already in the container, so it has to be deleted when it has no point
    // shape to lay out.
    edo->Delete(0);
    return;
  }
  if (propName && edo->GetPropValues()) WriteLabelProperty(*edo, propName, propValue, typeIsNew);
  const geom::THVNPoint3d at{insertPoint.X, insertPoint.Y, FEdoContainer->GetFloorElevation()};
  // LayOnMatch returns the angle it arrived at; the units below need this one, not the matched
  // angle passed in.
  const double turn = MXTIdentifyCADCommon::LayOnMatch(*edo, *shape, mirrored, angle, at);
  // The units carry the body; they do not follow their parent's shape on their own, so one
  // unit is placed as well as several.
  for (int i = 0; i < edo->SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo->GetSubEDO(i);
    auto* subShape = sub ? dynamic_cast<TMXTPointShape*>(sub->GetShape()) : nullptr;
    if (!subShape) continue;
    // Point and angle are set within one shape update, so the change is completed once with both
    // values in place.
    subShape->BeginUpdate();
    subShape->SetInsertPoint3d(at);
    subShape->SetAngle(turn);
    subShape->EndUpdate(subShape, nullptr);
  }
  // An element that fails the check does not count, so the number in the final prompt covers the
  // kept ones only.
  if (MXTIdentifyCADCommon::KeepIfValid(*edo, *container)) ++FCount;
}

void TMXTCADFoudationIdentifier::WriteLabelProperty(TMXTElementDrawObj& edo, const char* name,
                                                    const std::string& value, bool typeIsNew) {
  const std::shared_ptr<IPropValues>& values = edo.GetPropValues();
  // The record that holds the field decides where the value goes: the element's own data record
  // takes it as a private value, any other record is shared through the type. If no record has the
  // field, nothing is written.
  const TRecordPtr holder = values->FindRecordOfField(name);
  if (!holder) return;
  if (holder == values->GetPropDataRecord()) {
    values->SetPrivateValue(name, base::Variant(value), false);
  } else if (typeIsNew) {
    // The element keeps the value on its type: only a type made for this outline may take it,
    // a reused one would move the elements that already use it.
    holder->SetValue(name, base::Variant(value));
  }
}

// ---- pile caps and isolated foundations ----

void TMXTCADFoudationIdentifier::IdentifyComplexBorder(
    const TComplexKind& kind, const geom::THVNPolygon2d& border, const std::string& labelText,
    bool useOptionHeight, const std::string& name, const std::string& height,
    const std::string& bottomElevation, TMXTComplexElemInfo& info) {
  // Tries three sources in turn: the builder's own search, for rectangles a type of the same size,
  // and last a new type. Whichever gives a unit, the element is then created from it.
  auto model = GetProjectModel();
  if (!model || !FEdoContainer) return;
  const std::int32_t floorID = GetFloorID();
  TRecordPtr unit;
  TRecordPtr type = TMXTCADComplexElemBuilder::Build(*kind.Builder, *model, border, useOptionHeight,
                                                     labelText, *FEdoContainer, unit, info,
                                                     kind.ElementTypeID, floorID, name);
  if (!type && info.ShapeKind == 0) {
    // The search works on copies, so a failed one leaves info and unit as the builder left them
    // for the steps below.
    TMXTComplexElemInfo sameSize = info;
    TRecordPtr sameUnit;
    if (MXTIdentifyCADCommon::FindSameSizeType(*model, border, name, useOptionHeight, labelText,
                                               *FEdoContainer, sameUnit, sameSize,
                                               kind.ElementTypeID, floorID)) {
      info = sameSize;
      unit = sameUnit;
      // From here on type is only tested for being set, so the unit can stand in for it.
      type = sameUnit;
    }
  }
  // A type without a unit cannot be placed, because the unit carries the section; it counts as not
  // found.
  const bool typeIsNew = !type || !unit;
  if (typeIsNew) {
    unit = CreateComplexType(kind, name, useOptionHeight, height, info);
    // Any placement in info belongs to an earlier attempt. Clearing the flag makes
    // CreateComplexElement match the new unit's section against the outline.
    info.IsParametric = 0;
  }
  if (!unit) return;
  CreateComplexElement(unit, border, useOptionHeight, bottomElevation, typeIsNew, info);
}

// Creates the owner type with its unit and returns the unit's element row, or null when the rows
// cannot be made. ShapeKind picks the section: 0 writes a rectangle's sides, 1 a stored polygon
// with the label's height, and other values a stored section that takes no height from the label.
TRecordPtr TMXTCADFoudationIdentifier::CreateComplexType(const TComplexKind& kind,
                                                         const std::string& name,
                                                         bool useOptionHeight,
                                                         const std::string& height,
                                                         const TMXTComplexElemInfo& info) {
  auto model = GetProjectModel();
  if (!model) return nullptr;
  // Index 0 holds the unit's rows and index 1 the owner's, which is the order in which
  // FoundationDeleteRows must remove them.
  std::vector<TElementRecords> made(2);
  return FoundationCreateGuarded(kind.SizeMessage, made, [&]() -> TRecordPtr {
    TElementRecords& unitRows = made[0];
    TElementRecords& typeRows = made[1];
    if (!TMXTCADComplexElemBuilder::CreateType(*model, GetFloorID(), unitRows, typeRows, name,
                                               kind.UnitTypeID, kind.ElementTypeID))
      return nullptr;
    const TRecordPtr& geo = unitRows[1];
    // A unit that cannot keep a polygon section would stand as a plain rectangle of no size.
    if (info.ShapeKind != 0 && !(geo && geo->HasField("SectionInfo"))) {
      FoundationDeleteRows(made);
      return nullptr;
    }
    if (info.ShapeKind == 0) {
      FoundationSetField(geo, "SectionTypeID", base::Variant(0));
      if (geo) {
        const auto [length, width] =
            FoundationSideFields(*model, *geo, kind.LengthField, kind.WidthField);
        // The outline's Height goes to the length field and its Width to the width field: 1200.4
        // by 800 is stored as 1200 and 800.
        FoundationSetField(geo, length.c_str(), base::Variant(FoundationSize(info.Height)));
        FoundationSetField(geo, width.c_str(), base::Variant(FoundationSize(info.Width)));
      }
      if (!useOptionHeight)
        FoundationSetField(geo, "Height", base::Variant(FoundationLabelInt(height)));
    } else if (info.ShapeKind == 1) {
      FoundationSetField(geo, "SectionTypeID", base::Variant(2));
      if (!useOptionHeight)
        FoundationSetField(geo, "Height", base::Variant(FoundationLabelInt(height)));
      FoundationSetField(geo, "SectionInfo", MXTCommonUtils::TextToBlob(info.SectionInfo, 2));
    } else {
      FoundationSetField(geo, "SectionTypeID", base::Variant(3));
      FoundationSetField(geo, "SectionInfo", MXTCommonUtils::TextToBlob(info.SectionInfo, 2));
    }
    if (useOptionHeight && FEdoContainer && FEdoContainer->GetOptions()) {
      const std::int32_t optionHeight =
          FEdoContainer->GetOptions()->GetIntOption(kind.HeightOption);
      // An option of zero or less leaves the height that the new row already has.
      if (optionHeight > 0) FoundationSetField(geo, "Height", base::Variant(optionHeight));
    }
    // The section geometry is built from the fields, and only where there is none yet, so the
    // sides, height and section text must all be written before this. The units take over the
    // type's values last.
    MXTIdentifyCADCommon::ApplySectionSchema(*model, typeRows[0]);
    MXTIdentifyCADCommon::ApplySectionSchema(*model, unitRows[0]);
    TMXTComplexElementPropModify::PropagateToUnits(
        typeRows[0], FEdoContainer ? FEdoContainer->GetSysModel().get() : nullptr);
    return unitRows[0];
  });
}

void TMXTCADFoudationIdentifier::CreateComplexElement(const TRecordPtr& unit,
                                                      const geom::THVNPolygon2d& border,
                                                      bool useOptionHeight,
                                                      const std::string& bottomElevation,
                                                      bool typeIsNew, TMXTComplexElemInfo& info) {
  // An info that is already parametric keeps its placement. Otherwise the unit's section is
  // matched here, and the matched values replace those in info only on success; without a match
  // the element is placed with what info holds.
  if (!info.IsParametric) {
    if (auto model = GetProjectModel()) MXTIdentifyCADCommon::ApplySectionSchema(*model, unit);
    std::uint8_t mirrored = 0;
    double angle = 0;
    geom::THVNVector2d insertPoint;
    // The section type is tested before the match, so a stored section of another kind is never
    // compared with the outline.
    if (TMXTCADComplexElemBuilder::SectionTypeFits(info.ShapeKind, unit) &&
        MatchSection(*unit, border, mirrored, angle, insertPoint)) {
      info.IsParametric = 1;
      info.Mirrored = mirrored;
      info.Angle = angle;
      info.InsertPoint = insertPoint;
    }
  }
  // The element is added under the unit's ElementPID, its owner type, while the shape comes from
  // the unit row. The bottom elevation is handed over only when the label had several lines.
  PlaceElement(unit->GetAsInteger("ElementPID"), *unit, info.Mirrored != 0, info.Angle,
               info.InsertPoint, useOptionHeight ? nullptr : "BottomElev", bottomElevation,
               typeIsNew);
}

// ---- pile caps ----

TMXTCADLayerTypes TMXTCADPileCapIdentifier::GetLayerTypes() const {
  // Only the border layer feeds the outline search; the label layer is kept apart, so its contents
  // do not become edges.
  return CADLayerTypeBit(cadlt::PileCapBorder);
}

void TMXTCADPileCapIdentifier::InitLabelLayer() {
  // A missing layer sets null, and FindBorderLabel then finds nothing.
  SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::PileCapLabel) : nullptr);
}

TMXTCadElementTypeSet TMXTCADPileCapIdentifier::GetElementTypeSet() const {
  TMXTCadElementTypeSet set;
  set.set(kPileCapType);
  return set;
}

// Decides by the code within the text; without a container no text is accepted as a label.
bool TMXTCADPileCapIdentifier::IsLabelText(const TMXTCADTextEDO& text) {
  return FEdoContainer && MXTIdentifyCommon::TextHasPileCapCode(*FEdoContainer, text.GetText());
}

void TMXTCADPileCapIdentifier::IdentifyBorder(const geom::THVNPolygon2d& border,
                                              const std::string& labelText) {
  // The flag is set anew for each outline, since the object is used for many. A label with a line
  // break turns it off, and height and bottom elevation then come from FLabelInfo. A label found
  // in the drawing gives only the name, so the option height stays on.
  FUseOptionHeight = true;
  if (!IsFoundationOutline(border)) return;
  MXTIdentifyCommon::SplitPileCapLabel(FLabelInfo, labelText);
  if (labelText.find(kFoundationLineBreak) != std::string::npos) FUseOptionHeight = false;
  std::string name;
  if (labelText.empty())
    FindBorderLabel(border, name);
  else
    name = FLabelInfo.Name;
  TMXTComplexElemInfo info;
  TMXTPileCapInfoParser::ParseSection(border, FEdoContainer, info);
  // The builder lives as long as the program, so the pointer kept in kind stays valid; one object
  // serves every call.
  static const TMXTCADPileCapBuilder builder;
  const TComplexKind kind{kPileCapType,       kPileCapUnitType,      &builder, "Len", "Width",
                          "CADPileCapHeight", kMsgPileCapSizeInvalid};
  IdentifyComplexBorder(kind, border, labelText, FUseOptionHeight, name, FLabelInfo.Height,
                        FLabelInfo.BottomElevation, info);
}

// ---- isolated foundations ----

TMXTCADLayerTypes TMXTCADIsolatedFDIdentifier::GetLayerTypes() const {
  return CADLayerTypeBit(cadlt::IsolatedFDBorder);
}

void TMXTCADIsolatedFDIdentifier::InitLabelLayer() {
  SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::IsolatedFDLabel) : nullptr);
}

TMXTCadElementTypeSet TMXTCADIsolatedFDIdentifier::GetElementTypeSet() const {
  TMXTCadElementTypeSet set;
  set.set(kIsolatedFDType);
  return set;
}

bool TMXTCADIsolatedFDIdentifier::IsLabelText(const TMXTCADTextEDO& text) {
  return FEdoContainer && MXTIdentifyCommon::TextHasIsolatedFDCode(*FEdoContainer, text.GetText());
}

// Takes the same steps as for pile caps, with its own label splitter, section parser, builder and
// height option.
void TMXTCADIsolatedFDIdentifier::IdentifyBorder(const geom::THVNPolygon2d& border,
                                                 const std::string& labelText) {
  FUseOptionHeight = true;
  if (!IsFoundationOutline(border)) return;
  MXTIdentifyCommon::SplitIsolatedFDLabel(FLabelInfo, labelText);
  if (labelText.find(kFoundationLineBreak) != std::string::npos) FUseOptionHeight = false;
  std::string name;
  if (labelText.empty())
    FindBorderLabel(border, name);
  else
    name = FLabelInfo.Name;
  TMXTComplexElemInfo info;
  TMXTIsolatedFDInfoParser::ParseSection(border, FEdoContainer, info);
  static const TMXTCADIsolatedFDBuilder builder;
  // The length goes into SectionHeight and the width into SectionWidth. If the unit's table lacks
  // either, FoundationSideFields takes the names from the dictionary.
  const TComplexKind kind{kIsolatedFDType,          kIsolatedFDUnitType, &builder,
                          "SectionHeight",          "SectionWidth",      "CADIsolatedFDHeight",
                          kMsgIsolatedFDSizeInvalid};
  IdentifyComplexBorder(kind, border, labelText, FUseOptionHeight, name, FLabelInfo.Height,
                        FLabelInfo.BottomElevation, info);
}

// ---- piles ----

TMXTCADLayerTypes TMXTCADPileIdentifier::GetLayerTypes() const {
  return CADLayerTypeBit(cadlt::PileBorder);
}

void TMXTCADPileIdentifier::InitLabelLayer() {
  SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::PileLabel) : nullptr);
}

TMXTCadElementTypeSet TMXTCADPileIdentifier::GetElementTypeSet() const {
  TMXTCadElementTypeSet set;
  set.set(kPileType);
  return set;
}

bool TMXTCADPileIdentifier::IsLabelText(const TMXTCADTextEDO& text) {
  return FEdoContainer && MXTIdentifyCommon::TextHasPileCode(*FEdoContainer, text.GetText());
}

// Piles go their own way because they have no unit: the type's row carries the section and is
// placed directly.
void TMXTCADPileIdentifier::IdentifyBorder(const geom::THVNPolygon2d& border,
                                           const std::string& labelText) {
  FUseOptionHeight = true;
  if (!IsFoundationOutline(border)) return;
  // The split has to come before the parsing below, which reads FLabelInfo.Height; for the other
  // kinds the section is parsed without the label.
  MXTIdentifyCommon::SplitPileLabel(FLabelInfo, labelText);
  if (labelText.find(kFoundationLineBreak) != std::string::npos) FUseOptionHeight = false;
  std::string name;
  if (labelText.empty())
    FindBorderLabel(border, name);
  else
    name = FLabelInfo.Name;
  auto model = GetProjectModel();
  if (!model || !FEdoContainer) return;
  TMXTPileInfo info;
  TMXTPileInfoParser::ParseSection(border, FEdoContainer, FLabelInfo.Height, info);
  TRecordPtr type = TMXTCADPileElemBuilder::Build(*model, border, FUseOptionHeight, labelText, info,
                                                  GetAxisInts(), kPileType, GetFloorID(), name);
  const bool typeIsNew = !type;
  if (typeIsNew) {
    type = CreatePileType(name, info);
    // A new type is used only where its section can be laid onto the outline.
    info.IsParametric = 0;
    if (!type || !ComputePilePlacement(type, border, info)) return;
  }
  CreatePileElement(type, border, typeIsNew, info);
}

// Creates the single set of rows for a pile and returns its element row. Null means that the rows
// could not be made or cannot hold the section; a size that does not fit the fields raises the
// pile message after the rows are deleted.
TRecordPtr TMXTCADPileIdentifier::CreatePileType(const std::string& name,
                                                 const TMXTPileInfo& info) {
  auto model = GetProjectModel();
  if (!model) return nullptr;
  std::vector<TElementRecords> made(1);
  return FoundationCreateGuarded(kMsgPileSizeInvalid, made, [&]() -> TRecordPtr {
    if (!TMXTCADPileElemBuilder::CreateType(*model, GetFloorID(), made[0], name, kPileType))
      return nullptr;
    // Every shape other than the rectangle is kept as a section text, so without that field the
    // new rows are removed again.
    if (info.ShapeKind != 0 && !(made[0][1] && made[0][1]->HasField("SectionInfo"))) {
      FoundationDeleteRows(made);
      return nullptr;
    }
    WritePileType(*model, made[0], info);
    return made[0][0];
  });
}

void TMXTCADPileIdentifier::WritePileType(zeb::IZEBModel& model, const TElementRecords& records,
                                          const TMXTPileInfo& info) {
  const TRecordPtr& geo = records[1];
  if (!geo) return;
  const auto [length, width] = FoundationSideFields(model, *geo, "Len", "Width");
  // The two names are captured by initialisers because C++17 lambdas cannot capture structured
  // bindings directly.
  auto writeSides = [&, length = length, width = width] {
    FoundationSetField(geo, length.c_str(), base::Variant(FoundationSize(info.Height)));
    FoundationSetField(geo, width.c_str(), base::Variant(FoundationSize(info.Width)));
  };
  // An option above zero is written as the height. With a label of several lines the label's
  // height is used, and one that is no integer throws into the guard of CreatePileType, which
  // removes the new rows.
  auto writeHeight = [&] {
    if (FUseOptionHeight) {
      const std::int32_t option = FEdoContainer && FEdoContainer->GetOptions()
                                      ? FEdoContainer->GetOptions()->GetIntOption("CADPileHeight")
                                      : 0;
      if (option > 0) FoundationSetField(geo, "Height", base::Variant(option));
    } else {
      FoundationSetField(geo, "Height", base::Variant(FoundationLabelInt(FLabelInfo.Height)));
    }
  };
  if (info.ShapeKind == 0) {
    FoundationSetField(geo, "SectionTypeID", base::Variant(0));
    writeSides();
    writeHeight();
    // For a rectangle the pile type is written only when the label had several lines and the field
    // is visible for this row.
    if (!FUseOptionHeight && geo->HasField("Type") &&
        MXTIdentifyCommon::IsFieldVisible(*geo, "Type", "VisibleFlag"))
      FoundationSetField(geo, "Type", base::Variant(FLabelInfo.PileType));
  } else if (info.ShapeKind == 1) {
    FoundationSetField(geo, "SectionTypeID", base::Variant(2));
    writeSides();
    writeHeight();
    FoundationSetField(geo, "Type", base::Variant(FLabelInfo.PileType));
    FoundationSetField(geo, "SectionInfo", MXTCommonUtils::TextToBlob(info.SectionInfo, 2));
  } else {
    FoundationSetField(geo, "SectionTypeID", base::Variant(3));
    writeSides();
    FoundationSetField(geo, "SectionInfo", MXTCommonUtils::TextToBlob(info.SectionInfo, 2));
    // The value is read back because FoundationSetField skips a missing field without notice; the
    // results are written only where the row really holds section type 3.
    if (geo->HasField("SectionTypeID") && geo->GetAsInteger("SectionTypeID") == 3) {
      static constexpr const char* kNames[] = {
          "Height",         "Volume",          "EarthVolume",     "ShellVolume",
          "HardRockVolume", "LooseRockVolume", "LooseEarthVolume"};
      // Names and results are paired by position, so their order must agree. The first is the
      // height and goes in unscaled, the others are multiplied by 1e-9: 2500000000 becomes 2.5.
      // This is also why writeHeight is not called for this shape.
      for (std::size_t i = 0; i < info.RetValues.size(); ++i)
        FoundationWriteRetValue(records, kNames[i],
                                i == 0 ? info.RetValues[i] : info.RetValues[i] * 1e-9);
    }
  }
  // Comes after all fields are written, since the section geometry is derived from them.
  MXTIdentifyCADCommon::ApplySectionSchema(model, records[0]);
}

// Works out where and how the type's section lies on the outline. All results are collected in
// locals and copied to info at the end, so a failed attempt leaves info unchanged.
bool TMXTCADPileIdentifier::ComputePilePlacement(const TRecordPtr& type,
                                                 const geom::THVNPolygon2d& border,
                                                 TMXTPileInfo& info) {
  if (auto model = GetProjectModel()) MXTIdentifyCADCommon::ApplySectionSchema(*model, type);
  if (!TMXTCADPileElemBuilder::SectionTypeFits(info.ShapeKind, type)) return false;
  geom::THVNVector2d basePoint;
  const geom::THVNPolygon2d* stored = FoundationSection(*type, basePoint);
  if (!stored) return false;
  // Works on a copy, because the circle may be enlarged below and the type's stored section must
  // keep its size.
  geom::THVNPolygon2d section = *stored;
  // A round pile's stored circle is its core; the drawn outline includes the shell.
  const bool circle =
      section.Count() == 2 && section.Vertex(0).IsArc() && section.Vertex(1).IsArc();
  // Only shape 2 has a shell to add, by ParamE. Without it the core would be compared with a
  // larger outline and would not match in size.
  if (info.ShapeKind == 2 && circle &&
      !TMXTElementSectionInfoParser::GrowCircle(section, info.ParamE))
    return false;
  bool mirrored = false;
  geom::THVNVector2d insertPoint;
  double angle = 0;
  if (!TMXTElementSectionInfoParser::MatchPolygons(section, border, basePoint, insertPoint, angle,
                                                   mirrored))
    return false;
  info.IsParametric = 1;
  info.Mirrored = mirrored ? 1 : 0;
  info.Angle = angle;
  info.InsertPoint = insertPoint;
  MXTIdentifyCADCommon::SnapToAxisIntersection(info.InsertPoint, GetAxisInts(), info.InsertPoint,
                                               kFoundationSnap);
  return true;
}

void TMXTCADPileIdentifier::CreatePileElement(const TRecordPtr& type,
                                              const geom::THVNPolygon2d& border, bool typeIsNew,
                                              TMXTPileInfo& info) {
  // A reused type may arrive without a placement, which is then worked out here; if its section
  // does not fit the outline, no element is made.
  if (!info.IsParametric && !ComputePilePlacement(type, border, info)) return;
  // The type's own ID is used, as there is no owner above it. The label's elevation goes to
  // TopElev, where pile caps and isolated foundations use BottomElev.
  PlaceElement(type->ID(), *type, info.Mirrored != 0, info.Angle, info.InsertPoint,
               FUseOptionHeight ? nullptr : "TopElev", FLabelInfo.TopElevation, typeIsNew);
}

// Links each kind to a function that builds its identifier. Nothing is created here; an identifier
// comes into being when its function is called with an editor and a project.
void RegisterFoundationIdentifiers() {
  using MXTCadIdentifierClasses::TKindClass;
  MXTCadIdentifierClasses::RegisterClass(
      TKindClass::PileCap, [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADPileCapIdentifier>(editor, project);
      });
  MXTCadIdentifierClasses::RegisterClass(
      TKindClass::Pile, [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADPileIdentifier>(editor, project);
      });
  MXTCadIdentifierClasses::RegisterClass(
      TKindClass::IsolatedFD,
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADIsolatedFDIdentifier>(editor, project);
      });
}

}  // namespace mxt
