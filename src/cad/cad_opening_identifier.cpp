/*
 * Turns opening labels of a CAD drawing into door, window and wall opening elements placed in
 * walls. Identify runs over many labels and PointIdentify over one; both lead through
 * IdentifyLabel, which finds the element by the label's text, the nearest wall and a place along
 * its axis, moved between drawn jambs where they fit. PlaceOpening then adds the opening and
 * AcceptOpening validates it, deleting it when it fails. PrepareClear computes a preview whose
 * result text PointIdentify can take back to place an opening without a label. FCount counts
 * accepted openings, and FNoConfirm silences the question about unconfirmed places.
 */
#include "cad/cad_opening_identifier.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/box3d.h"
#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/core/project_model_state.h"
#include "model/core/selection_set.h"
#include "model/elements/draw_operations.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

double OpeningDegrees(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

// The geometry table that stores an opening type's width.
const char* OpeningGeoTable(std::int32_t typeID) {
  // The null result doubles as the answer "not an opening" in IsOpeningType, so a type added here
  // is accepted by FindOpeningElement as well. GetElementTypeSet keeps its own list and has to be
  // extended separately.
  switch (typeID) {
    case kDoorTypeID:
      return "Door_GEO";
    case kWindowTypeID:
      return "Window_GEO";
    case kDoorWindowTypeID:
      return "DoorWin_GEO";
    case kWallOpeningTypeID:
      return "Opening_GEO";
    default:
      return nullptr;
  }
}

bool IsOpeningType(std::int32_t typeID) {
  return OpeningGeoTable(typeID) != nullptr;
}

// Null when the wall has no shape or one that is not a line; callers must test it, and then
// GetLine() as well.
TMXTLineShape* OpeningWallShape(const TMXTElementDrawObj& wall) {
  return dynamic_cast<TMXTLineShape*>(wall.GetShape());
}

// The wall's thickness; a wall without one is drawn 100 wide.
double OpeningWallWidth(const TMXTElementDrawObj& wall) {
  // Tried in order: a plain wall answers with its own width, a layered one with its thickness
  // unless that is 0, and what is left falls back to the shape's width and then to 100.
  if (const auto* plain = dynamic_cast<const TMXTCustomWallEDO*>(&wall)) return plain->GetWidth();
  if (const auto* layered = dynamic_cast<const TMXTInsulatingWallEDO*>(&wall))
    if (layered->GetValues().Thickness != 0) return layered->GetValues().Thickness;
  const TMXTLineShape* shape = OpeningWallShape(wall);
  return shape && shape->GetWidth() > 0 ? shape->GetWidth() : 100.0;
}

// The line down the middle of the wall's band; the axis itself when it cannot be had.
std::unique_ptr<geom::THVNCustomLine2d> OpeningWallMiddle(const TMXTLineShape& shape) {
  // The caller owns the returned line. It is null only when the shape has neither a centre line
  // nor an axis.
  if (auto centre = shape.GetCenterLine()) return centre;
  return shape.GetLine() ? shape.GetLine()->Clone() : nullptr;
}

// One object on either border layer is enough. Missing layers count as empty ones.
bool OpeningWallBordersHoldObjects(TMXTCADLayers* layers) {
  if (!layers) return false;
  for (std::uint8_t type : {cadlt::ConcreteWallBorder, cadlt::MasonryWallBorder}) {
    const TMXTCADLayer* layer = layers->FindLayerByType(type);
    if (layer && layer->GetCount() > 0) return true;
  }
  return false;
}

// The bound is inclusive and works both ways: for a width of 900 and a tolerance of 450, gaps from
// 450 to 1350 fit.
bool OpeningFits(double gap, double width, double tolerance) {
  return std::abs(gap - width) <= tolerance;
}

// "|"-fields of a placement text.
std::vector<std::string> OpeningFields(const std::string& text) {
  // "10,20|M1|7" gives three fields and "a|" gives "a" and an empty one. Even an empty text gives
  // one empty field, so front() is valid on the result.
  std::vector<std::string> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t bar = text.find('|', from);
    fields.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return fields;
}

}  // namespace

// Without layers the label layer becomes null, and a run outside range mode then finds no labels.
void TMXTCADHoleIdentifier::InitLabelLayer() {
  SetLabelLayer(GetLayers() ? GetLayers()->FindLayerByType(cadlt::OpeningLabel) : nullptr);
}

// Unlike Identify, which asks whether to go on without wall borders, this refuses with a message.
bool TMXTCADHoleIdentifier::CanPreciseIdentify() {
  if (OpeningWallBordersHoldObjects(GetLayers())) return true;
  base::ShowPrompt(kMsgOpeningNeedsWallBorders);
  return false;
}

TMXTCadElementTypeSet TMXTCADHoleIdentifier::GetElementTypeSet() const {
  TMXTCadElementTypeSet set;
  // Types 0 and 1 are the ones NearestWall searches for as host walls; the others are the opening
  // types of OpeningGeoTable.
  for (std::int32_t type :
       {0, 1, kDoorTypeID, kWindowTypeID, kDoorWindowTypeID, kWallOpeningTypeID})
    set.set(static_cast<std::size_t>(type));
  return set;
}

void TMXTCADHoleIdentifier::Identify(bool rangeMode, const std::string& /*text*/,
                                     std::int32_t /*param*/) {
  FCount = 0;
  // One question below covers the whole run, so IdentifyLabel must not ask again for each label
  // without matching jambs.
  FNoConfirm = true;
  if (!OpeningWallBordersHoldObjects(GetLayers()) &&
      base::ConfirmDlg(kMsgOpeningWithoutWallBorders) != base::kMrYes)
    return;
  // Taken before the run: a run adds elements, never CAD objects.
  std::vector<TMXTElementDrawObj*> objects;
  // Range mode takes the user's selection, which may hold other objects too; otherwise every
  // object of the label layer is taken. What is not a text is passed over below but still counts
  // as a progress step.
  if (rangeMode) {
    if (IMXTEDOSelSetService* selection = GetSelection())
      for (int i = 0; i < selection->GetCount(); ++i) objects.push_back(selection->GetItem(i));
  } else if (TMXTCADLayer* labels = GetLabelLayer()) {
    for (int i = 0; i < labels->GetCount(); ++i) objects.push_back(labels->GetEdo(i));
  }
  {
    // The enclosing block ends the progress object before the result message is shown.
    TProgressScope progress(*this, static_cast<int>(objects.size()), kMsgOpeningProgress);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (auto* text = dynamic_cast<TMXTCADTextEDO*>(objects[i])) {
        std::string message;
        // A label that cannot be placed must not stop the others.
        try {
          // The reasons for refused labels are dropped in a run; the user sees just the final
          // count. An exception leaves no opening behind, because PlaceOpening and AcceptOpening
          // delete theirs before throwing on.
          IdentifyLabel(*text, message);
        } catch (const std::exception&) {
        }
      }
      StepProgress(static_cast<int>(i), kMsgOpeningProgress);
    }
  }
  if (FCount > 0)
    base::ShowPrompt(base::Format(kMsgOpeningsFound, {FCount}));
  else
    base::ShowPrompt(kMsgNoOpeningFound);
}

// A false result with an empty message means that the user declined the place or that the opening
// could not be added; PointIdentify then shows no prompt.
bool TMXTCADHoleIdentifier::IdentifyLabel(TMXTCADTextEDO& text, std::string& message) {
  message.clear();
  TRecordPtr element = FindOpeningElement(text.GetText());
  if (!element) {
    message = base::Format(kMsgOpeningElementMissing, {text.GetText()});
    return false;
  }
  TMXTElementDrawObj* wall = NearestWall(text.GetPosition(), text.GetAngle());
  const TMXTLineShape* shape = wall ? OpeningWallShape(*wall) : nullptr;
  if (!shape || !shape->GetLine()) {
    message = kMsgOpeningWallMissing;
    return false;
  }
  const geom::THVNCustomLine2d& axis = *shape->GetLine();
  // The wall is searched from the text's position, but the opening is centred on the middle of its
  // box, projected onto the axis. From here on a place is a length along that axis.
  const geom::THVNVector2d middle = text.GetBoxLeftCenter().MiddlePoint(text.GetBoxRightCenter());
  const geom::THVNVector2d onAxis = geom::THVNPositionFunc2d::ClosestPointTo(middle, axis);
  double position = geom::THVNPositionFunc2d::LengthAtPoint(axis, onAxis);
  // SnapToJambs leaves position untouched when no gap fits, so comparing with this copy tells
  // whether jambs confirmed the place. The exact comparison relies on that.
  const double projected = position;
  SnapToJambs(*wall, position, text.GetWidth(), OpeningWidth(*element));
  // Where no jamb confirmed the place, the user decides whether the label's place will do.
  if (position == projected && !FNoConfirm &&
      base::ConfirmDlg(kMsgOpeningWithoutWallBorders) != base::kMrYes)
    return false;
  return PlaceOpening(*element, *wall, position, message) != nullptr;
}

// Matches the label text against Description on the current floor only, so the same name on
// another floor is not found. An element of another type is treated as missing.
TRecordPtr TMXTCADHoleIdentifier::FindOpeningElement(const std::string& name) const {
  std::shared_ptr<zeb::IZEBTable> elements =
      FEdoContainer ? FEdoContainer->GetElementTable() : nullptr;
  if (!elements) {
    std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
    elements = model ? model->FindTable("Business", "Element") : nullptr;
  }
  // The floor ID comes from FEdoContainer, so without it the search ends here even if the model
  // supplied a table.
  if (!elements || !FEdoContainer) return nullptr;
  TRecordPtr row = elements->Locate(
      "Description;FloorID", {base::Variant(name), base::Variant(FEdoContainer->GetFloorID())});
  if (!row || row->IsNull("ElementTypeID") || !IsOpeningType(row->GetAsInteger("ElementTypeID")))
    return nullptr;
  return row;
}

// The width is kept in the type's geometry table, in the row whose ElementID is the element's ID.
// A missing table, field, row or value gives 0, with which the second and third searches of
// SnapToJambs cannot match.
double TMXTCADHoleIdentifier::OpeningWidth(const zeb::IZEBRecord& element) const {
  const char* tableName = element.IsNull("ElementTypeID")
                              ? nullptr
                              : OpeningGeoTable(element.GetAsInteger("ElementTypeID"));
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  auto table = tableName && model ? model->FindTable("Business", tableName) : nullptr;
  if (!table || !table->HasField("OpeningWidth")) return 0;
  auto geo = table->Locate("ElementID", base::Variant(element.ID()));
  return geo && !geo->IsNull("OpeningWidth") ? geo->GetAsFloat("OpeningWidth") : 0;
}

// The box query narrows the candidates, and the loop then picks by distance to the wall's middle
// line. Returns null when no wall qualifies.
TMXTElementDrawObj* TMXTCADHoleIdentifier::NearestWall(const geom::THVNVector2d& point,
                                                       double angle) const {
  TMXTEDOContainer* container = GetEdoContainer();
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  if (!container || !container->GetBoxTreeService() || !model || !FEdoContainer) return nullptr;
  auto edoTable = model->FindTable("Business", "ElementDrawObj");
  const std::int32_t floorID = FEdoContainer->GetFloorID();
  // The floor's height range, over all its standard floors.
  double bottom = 0, top = 0;
  if (auto floors = model->FindTable("Business", "Floor"))
    if (auto floor = floors->ByID(floorID)) {
      auto number = [&](const char* field, double fallback) {
        return floor->HasField(field) && !floor->IsNull(field) ? floor->GetAsFloat(field)
                                                               : fallback;
      };
      // An elevation of 3, a height of 3 and 2 standard floors give 3000 to 9000. A missing count
      // is taken as 1, and a floor that is not found leaves the range at 0.
      bottom = number("StructuralElevation", 0) * 1000;
      top = bottom + number("Height", 0) * 1000 * number("StdFloorCount", 1);
    }
  // The smaller and larger ends are sorted out here, so a negative height still gives a
  // well-ordered box.
  const TMXTBox3d box{point.X - kOpeningWallSearch, point.Y - kOpeningWallSearch,
                      std::min(bottom, top),        point.X + kOpeningWallSearch,
                      point.Y + kOpeningWallSearch, std::max(bottom, top)};
  TMXTElementDrawObj* nearest = nullptr;
  // Starting from the limit instead of a huge number makes it a cut-off: a wall exactly that far
  // away, or farther, is not taken. Of two equally near walls the first one found stays.
  double best = kOpeningWallDistance;
  for (TMXTElementDrawObj* edo : TMXTBoxServiceOp::FindEDOsInBox(
           *container->GetBoxTreeService(), edoTable.get(), false, TMXTElementTypeSet{0, 1}, box)) {
    // The box can also touch objects of other floors, so the floor is checked for each object.
    if (!edo || edo->GetFloorID() != floorID) continue;
    if (const auto* wall = dynamic_cast<const TMXTWallEDO*>(edo); wall && wall->IsVirtualWall())
      continue;
    const TMXTLineShape* shape = OpeningWallShape(*edo);
    if (!shape || !shape->GetLine()) continue;
    const geom::THVNCustomLine2d& axis = *shape->GetLine();
    // A straight wall must run in the label's direction within kOpeningWallAngleDeg. An arc has no
    // single direction and is judged by distance alone.
    if (!axis.IsArc()) {
      const geom::THVNVector2d direction = axis.EndPt() - axis.StartPt();
      if (!geom::Hvncommon2d::IsSameAnglePI(std::atan2(direction.Y, direction.X), angle,
                                            OpeningDegrees(kOpeningWallAngleDeg)))
        continue;
    }
    // Measured to the middle of the band and not to the axis, which may lie off centre; a thick
    // wall would otherwise seem farther from labels on one side.
    std::unique_ptr<geom::THVNCustomLine2d> middle = OpeningWallMiddle(*shape);
    if (!middle) continue;
    const double distance = geom::THVNPositionFunc2d::DistanceTo(point, *middle);
    if (distance < best) {
      best = distance;
      nearest = edo;
    }
  }
  return nearest;
}

// Moves position to the middle of a gap between two jambs that fits the opening, or leaves it
// unchanged. Close fits around the label are tried first, then fits beside a jamb near it, then
// rough fits. Arc walls are left alone.
void TMXTCADHoleIdentifier::SnapToJambs(TMXTElementDrawObj& wall, double& position,
                                        double labelWidth, double openingWidth) const {
  const TMXTLineShape* shape = OpeningWallShape(wall);
  if (!shape || !shape->GetLine() || shape->GetLine()->IsArc() || !GetLayers()) return;
  const geom::THVNCustomLine2d& axis = *shape->GetLine();
  std::unique_ptr<geom::THVNCustomLine2d> middle = OpeningWallMiddle(*shape);
  if (!middle) return;
  // Half the wall on one side of its middle line: a jamb drawn across the wall crosses it,
  // a border line along the wall only touches it.
  const geom::THVNPolygon2d band =
      geom::THVNPolygon2d::BandPolygon2(*middle, OpeningWallWidth(wall) / 2, 0);
  const geom::THVNBox2d bandBox = band.Box();
  const double squareTolerance = std::sin(OpeningDegrees(kOpeningWallAngleDeg));
  std::vector<geom::THVNVector2d> jambs;
  for (std::uint8_t type : {cadlt::ConcreteWallBorder, cadlt::MasonryWallBorder}) {
    TMXTCADLayer* layer = GetLayers()->FindLayerByType(type);
    if (!layer) continue;
    for (int i = 0; i < layer->GetCount(); ++i) {
      auto* line = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      const geom::THVNCustomLine2d* curve = line ? line->GetLine() : nullptr;
      if (!curve || curve->IsArc()) continue;
      // A box comparison with a margin of 1 discards far lines before the direction and polygon
      // tests.
      if (geom::THVNPositionFunc2d::BoxBoxPosition(curve->Box(), bandBox, 1.0) ==
          geom::TPolyPosition::Apart)
        continue;
      if (!geom::THVNPositionFunc2d::IsApeak(*curve, axis, squareTolerance)) continue;
      if (geom::THVNPositionFunc2d::LinePolyPosition(*curve, band, geom::kTolerance) !=
          geom::TLinePosition::Crossing)
        continue;
      // One end is enough: the line is nearly square to the axis, so its points all project to
      // about the same length.
      jambs.push_back(curve->StartPt());
    }
  }
  // Sorting along the axis makes neighbours in at the two sides of a gap. Lines of both border
  // layers are mixed, so a gap may lie between a concrete and a masonry edge.
  geom::THVNPositionFunc2d::SortPoint(axis, jambs);
  std::vector<double> at;
  for (const geom::THVNVector2d& p : jambs)
    at.push_back(geom::THVNPositionFunc2d::LengthAtPoint(axis, p));
  const double p = position;
  const double b = openingWidth;
  const std::size_t n = at.size();
  // A gap around the label that fits the opening.
  for (std::size_t j = 1; j < n; ++j)
    if (at[j - 1] < p && p < at[j] && OpeningFits(at[j] - at[j - 1], b, kOpeningJambFit)) {
      // With jambs at 1000, 1900 and 4000, a width of 900 and a label at 1400, the gap of 900 fits
      // and the place becomes 1450.
      position = (at[j - 1] + at[j]) / 2;
      return;
    }
  // A label across a jamb (by less than half the opening): the fitting gap on either side.
  for (std::size_t k = 0; k < n; ++k) {
    // With the same jambs and a label at 2000, the gap around it is 2100 wide. If that is outside
    // the tolerance, jamb 1900 is tried: it is 100 away, less than 450, and the gap on its left
    // fits, so a label wider than 100 again gives 1450.
    if (!(std::abs(p - at[k]) < b / 2)) continue;
    // The gap after the jamb is tried before the one in front of it, so when both fit the later
    // one is chosen.
    if (k + 1 < n && p > at[k] - labelWidth && OpeningFits(at[k + 1] - at[k], b, kOpeningJambFit)) {
      position = (at[k] + at[k + 1]) / 2;
      return;
    }
    if (k > 0 && p < at[k] + labelWidth && OpeningFits(at[k] - at[k - 1], b, kOpeningJambFit)) {
      position = (at[k - 1] + at[k]) / 2;
      return;
    }
  }
  // A gap around the label that roughly fits.
  for (std::size_t l = 1; l < n; ++l)
    if (at[l - 1] < p && p < at[l] && OpeningFits(at[l] - at[l - 1], b, b / 2)) {
      // The tolerance is now half the width: for a width of 900 a gap of 1200 is accepted, one of
      // 1400 is not.
      position = (at[l - 1] + at[l]) / 2;
      return;
    }
}

// Position is a length along the wall's axis, not along its middle line. Returns null when the
// opening could not be added or failed validation; in the second case message holds the reason and
// the opening is already deleted.
TMXTElementDrawObj* TMXTCADHoleIdentifier::PlaceOpening(const zeb::IZEBRecord& element,
                                                        TMXTElementDrawObj& wall, double position,
                                                        std::string& message) {
  message.clear();
  TMXTEDOContainer* container = GetEdoContainer();
  const TMXTLineShape* wallShape = OpeningWallShape(wall);
  if (!container || !FEdoContainer || !wallShape || !wallShape->GetLine()) return nullptr;
  const geom::THVNVector2d at =
      geom::THVNPositionFunc2d::PointAtLength(*wallShape->GetLine(), position);
  // The wall is handed over as the new object's host, and the shape is built from the element's
  // record without a place. The insert point is set afterwards.
  TMXTElementDrawObj* opening =
      container->AddNewEDO(element.ID(), FEdoContainer->GetFloorID(),
                           TMXTEDODrawOperator::CreatePointShapeFromRecord(element), &wall);
  if (!opening) return nullptr;
  // A half-made opening must not stay behind when a step below fails.
  try {
    const auto& modelState = container->GetModelState();
    // Without a model state the show state is 0; otherwise it is the sublayer set for the
    // opening's type.
    opening->SetShowState(modelState ? modelState->GetSubLayer(opening->GetElementTypeID()) : 0);
    if (auto* point = dynamic_cast<TMXTPointShape*>(opening->GetShape())) {
      point->BeginUpdate();
      // Only X and Y come from the wall; the height the shape got from the record is kept.
      point->SetInsertPoint3d({at.X, at.Y, point->GetInsertPointZ()});
      point->EndUpdate(point, nullptr);
    }
    MXTRoomElements::UpdateEDOVisible(opening);
  } catch (...) {
    opening->Delete(0);
    throw;
  }
  // Kept outside the try block because AcceptOpening deletes the opening itself when validation
  // throws; inside, it would be deleted twice.
  return AcceptOpening(*opening, message) ? opening : nullptr;
}

// After false or an exception the opening is deleted and must not be touched again.
bool TMXTCADHoleIdentifier::AcceptOpening(TMXTElementDrawObj& opening, std::string& message) {
  TMXTEDOContainer* container = GetEdoContainer();
  auto row = opening.GetEDORecord();
  // Either pointer may be null, when there is no container or the opening has no record.
  const TMXTEDOCheckContext context{container ? container->GetBoxTreeService().get() : nullptr,
                                    row ? row->Table().get() : nullptr};
  TMXTCheckEDOErrList errors;
  bool valid = false;
  try {
    valid = MXTEDOValidation::Validate(opening, true, true, true, &errors, context);
  } catch (...) {
    opening.Delete(0);
    throw;
  }
  if (valid) {
    ++FCount;
    return true;
  }
  // Just the first error is reported to the user.
  message = errors.GetMessage(0);
  opening.Delete(0);
  return false;
}

// Expects "x,y|name|wall ID" and answers "outline|wall ID|position". An empty result means there
// is nothing to preview.
void TMXTCADHoleIdentifier::PrepareClear(std::int32_t a, std::int32_t b, std::int32_t c,
                                         std::string& result, const std::string& data) {
  TMXTCadIdentifier::PrepareClear(a, b, c, result);
  // Drops whatever the base class wrote, so that the early returns below leave an empty result.
  result.clear();
  try {
    const std::vector<std::string> fields = OpeningFields(data);
    const std::string& pointText = fields.front();
    const std::size_t comma = pointText.find(',');
    // Exactly one comma is required: "10,20" passes, "10" and "1,2,3" are refused. A coordinate
    // that is not a number becomes 0 without a message.
    if (comma == std::string::npos || pointText.find(',', comma + 1) != std::string::npos) {
      base::ShowPrompt(kMsgOpeningPlaceBadText);
      return;
    }
    const geom::THVNVector2d point{base::StrToFloatDef(base::Trim(pointText.substr(0, comma)), 0),
                                   base::StrToFloatDef(base::Trim(pointText.substr(comma + 1)), 0)};
    std::string name;
    std::int32_t wallID = -1;
    // A bad wall ID does not end the call. It is set back to -1, since the failed conversion may
    // have changed it, and the name is still looked up, so a missing element is reported as well.
    if (fields.size() < 3 || !base::TryStrToInt(base::Trim(fields[2]), wallID)) {
      wallID = -1;
      base::ShowPrompt(kMsgOpeningPlaceBadText);
    }
    if (fields.size() >= 2) name = fields[1];
    TRecordPtr element = FindOpeningElement(name);
    if (!element) {
      base::ShowPrompt(base::Format(kMsgOpeningPlaceNoElement, {name}));
      return;
    }
    TMXTEDOContainer* container = GetEdoContainer();
    TMXTElementDrawObj* wall = container ? container->LoadEDOByID(wallID) : nullptr;
    const TMXTLineShape* shape = wall ? OpeningWallShape(*wall) : nullptr;
    if (!shape || !shape->GetLine()) return;
    const double position = geom::THVNPositionFunc2d::LengthAtPoint(*shape->GetLine(), point);
    const double width = OpeningWidth(*element);
    std::unique_ptr<geom::THVNCustomLine2d> middle = OpeningWallMiddle(*shape);
    // Cuts the opening's stretch out of the middle line: a position of 1450 and a width of 900
    // give 1000 to 1900.
    std::unique_ptr<geom::THVNCustomLine2d> piece =
        middle
            ? geom::THVNPositionFunc2d::SubSeg(*middle, position - width / 2, position + width / 2)
            : nullptr;
    if (!piece) return;
    // The opening's outline across the whole wall, centred on the wall's middle line.
    const double thickness = OpeningWallWidth(*wall);
    const geom::THVNPolygon2d outline =
        geom::THVNPolygon2d::BandPolygon(*piece, thickness, thickness / 2);
    // PointIdentify reads the wall ID and position as the second and third fields, so the outline
    // text must not contain "|".
    result = base::Format("%s|%d|%f", {outline.SaveToString(), wallID, position});
  } catch (const std::exception& e) {
    result.clear();
    base::ShowPrompt(e.what());
  }
}

// Data with a "|" is a result of PrepareClear and labelText names the element; otherwise data is
// the ID of a label text in the drawing and labelText is not used.
void TMXTCADHoleIdentifier::PointIdentify(const std::string& data, const std::string& labelText) {
  TMXTCadIdentifier::PointIdentify(0, 0, 0, 0);
  // A single label may be questioned: IdentifyLabel asks when no jamb confirmed its place.
  FNoConfirm = false;
  std::string message;
  if (data.find('|') != std::string::npos) {
    const std::vector<std::string> fields = OpeningFields(data);
    std::int32_t wallID = -1;
    double position = 0;
    if (fields.size() < 3 || !base::TryStrToInt(base::Trim(fields[1]), wallID) ||
        !base::TryStrToFloat(base::Trim(fields[2]), position))
      return;
    TMXTEDOContainer* container = GetEdoContainer();
    TMXTElementDrawObj* wall = container ? container->LoadEDOByID(wallID) : nullptr;
    TRecordPtr element = FindOpeningElement(labelText);
    if (!wall || !element) return;
    // The position was settled by the preview and is used as it stands, without looking for jambs
    // again.
    PlaceOpening(*element, *wall, position, message);
  } else {
    std::int32_t id = 0;
    auto* text = FEdoContainer && base::TryStrToInt(base::Trim(data), id)
                     ? dynamic_cast<TMXTCADTextEDO*>(FEdoContainer->FindEdoByID(id))
                     : nullptr;
    if (!text) return;
    IdentifyLabel(*text, message);
  }
  // Reached also when the opening was refused, so the message appears over a renewed display. The
  // early returns above end without refresh or message.
  RefreshDisplay();
  if (!message.empty()) base::ShowPrompt(message);
}

// Has to run before an identifier of the Hole kind is asked for through the class registry. The
// factory captures nothing, so it can be kept for as long as the registry needs it.
void RegisterOpeningIdentifiers() {
  MXTCadIdentifierClasses::RegisterClass(
      MXTCadIdentifierClasses::TKindClass::Hole,
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADHoleIdentifier>(editor, project);
      });
}

}  // namespace mxt
