/*
 * Loads, stores and places two plan elements: a size mark, whose text, two dimension lines and
 * flag travel behind its shape in one binary record, and a region, a thin plate over the floor
 * bottom. For the mark, SaveShapeToStream and LoadTailFromStream must agree byte for byte, and
 * both Create and LoadShapeFromStream go through the latter. Elevations depend on the floor, so
 * each SetFloor reloads the properties. Damaged mark data met in Create and elevation texts that
 * fail to evaluate are reported to the container instead of being thrown to the caller.
 */
#include "model/elements/plan_mark_elements.h"

#include <cmath>
#include <exception>

#include "base/encoding.h"
#include "base/format.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/plane_codes.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_constructors.h"
#include "geom/solid_plane.h"
#include "geom/solid_polyhedron.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/project_model_state.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_factory.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

// The expression handed to the elevation calculator, also quoted in the message when it fails.
constexpr char kFloorBottomText[] = "层底标高";
constexpr double kRegionRaise = 100.0;

// Four doubles in the order start X, start Y, end X, end Y, 32 bytes in all. WriteLine must keep
// the same order.
void ReadLine(base::TStream& stream, geom::THVNLine2d& line) {
  double v[4];
  stream.ReadBuffer(v, sizeof v, "dimension line");
  line = geom::THVNLine2d({v[0], v[1]}, {v[2], v[3]});
}

void WriteLine(base::TStream& stream, const geom::THVNLine2d& line) {
  const double v[4] = {line.StartPt().X, line.StartPt().Y, line.EndPt().X, line.EndPt().Y};
  stream.WriteBuffer(v, sizeof v);
}

}  // namespace

// ---- dimension info ----

void TMXTSizeMarkDimInfo::LoadFromStream(base::TStream& stream) {
  std::int32_t length = 0;
  stream.ReadBuffer(&length, sizeof length, "text length");
  std::string text;
  if (length > 0) {
    // Checked before the resize, so a damaged length of 2000000000 with 70 bytes left raises an
    // error instead of allocating that much memory.
    if (length > stream.Remaining())
      throw base::EReadError("text length " + std::to_string(length) + " beyond the " +
                             std::to_string(stream.Remaining()) + " bytes left");
    text.resize(static_cast<std::size_t>(length));
    stream.ReadBuffer(text.data(), text.size(), "text");
  }
  // Both lines are read into locals and the members assigned only once everything has arrived, so
  // a short stream cannot leave new text beside old lines.
  geom::THVNLine2d first, second;
  ReadLine(stream, first);
  ReadLine(stream, second);
  FText = base::GbkToUtf8(text);
  FDimLine1 = first;
  FDimLine2 = second;
}

void TMXTSizeMarkDimInfo::SaveToStream(base::TStream& stream) const {
  const std::string gbk = base::Utf8ToGbk(FText);
  // The length counts GBK bytes, not characters or UTF-8 bytes. A text of two Chinese characters
  // is 6 bytes in memory but is written as length 4, giving 4 + 4 + 64 = 72 bytes with the two
  // lines.
  const auto length = static_cast<std::int32_t>(gbk.size());
  stream.WriteBuffer(&length, sizeof length);
  if (length > 0) stream.WriteBuffer(gbk.data(), gbk.size());
  WriteLine(stream, FDimLine1);
  WriteLine(stream, FDimLine2);
}

void TMXTSizeMarkDimInfo::Assign(const TMXTSizeMarkDimInfo& other) {
  FText = other.FText;
  FDimLine1 = other.FDimLine1;
  FDimLine2 = other.FDimLine2;
}

// ---- size mark ----

void TMXTSizeMarkEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                             std::shared_ptr<IPropValues> propValues) {
  // Reset first, because a new mark or one without "GeoData" returns early below and keeps these
  // defaults.
  FDimInfo = TMXTSizeMarkDimInfo();
  FElevation = 0;
  FMarkFlag = 0;
  TMXTCustomModelEdo::Create(parent, std::move(shape), std::move(propValues));
  if (IsNewEDO()) return;
  auto row = GetEDORecord();
  if (!row || !row->HasField("GeoData") || row->IsNull("GeoData")) return;
  // The blob starts with the shape record, whose size is not stored here. It has to be parsed to
  // find where the dimension data begins, even though the resulting shape is dropped.
  base::TMemoryStream stream;
  MXTCommonUtils::BlobToStream(row->GetValue("GeoData"), stream);
  stream.SetPosition(0);
  try {
    // The element already holds the shape that was read: the record is only passed over.
    if (!TMXTShapeFactroy::ReadShape(stream, GetPropValues()))
      throw base::EReadError("unknown shape record");
    LoadTailFromStream(stream);
  } catch (const std::exception& e) {
    // The exception ends here, so one damaged record does not stop the mark from being created.
    FDimInfo = TMXTSizeMarkDimInfo();
    FMarkFlag = 0;
    if (TMXTEDOContainer* container = TMXTEDOContainer::Of(*this))
      container->ReportCheckError(*this, base::Format(kMsgSizeMarkDataDamaged, {e.what()}));
  }
}

void TMXTSizeMarkEDO::LoadShapeFromStream(base::TStream& stream) {
  auto shape = TMXTShapeFactroy::ReadShape(stream, GetPropValues());
  if (!shape) throw base::EReadError("unknown shape record");
  LoadTailFromStream(stream);
  // The shape is replaced last: if the data behind it is damaged, the exception leaves the mark
  // with its former shape, text, lines and flag.
  SetShape(std::move(shape));
}

void TMXTSizeMarkEDO::LoadTailFromStream(base::TStream& stream) {
  TMXTSizeMarkDimInfo info;
  info.LoadFromStream(stream);
  // The flag is read before anything is assigned, so a stream ending just short of it changes
  // neither the dimension data nor the flag.
  std::uint8_t flag = 0;
  stream.ReadBuffer(&flag, 1, "mark flag");
  FDimInfo = std::move(info);
  FMarkFlag = flag;
}

void TMXTSizeMarkEDO::SaveShapeToStream(base::TStream& stream) const {
  TMXTCustomModelEdo::SaveShapeToStream(stream);
  // The order of shape, dimension data and flag is the stored format. LoadTailFromStream expects
  // the data directly behind the shape and the one-byte flag at the end.
  FDimInfo.SaveToStream(stream);
  stream.WriteBuffer(&FMarkFlag, 1);
}

void TMXTSizeMarkEDO::SetFloor(std::int32_t floorID) {
  TMXTCustomModelEdo::SetFloor(floorID);
  // LoadProps takes the elevation from the floor's record, so without the reload the mark would
  // stay at the height of its former floor.
  MXTElementDrawObj::ReloadProps(*this);
}

const geom::THVNCustomLine2d* TMXTSizeMarkEDO::GetLine() const {
  auto* line = dynamic_cast<TMXTLineShape*>(GetShape());
  return line ? line->GetLine() : nullptr;
}

void TMXTSizeMarkEDO::CalcBox() {
  const auto* line = GetLine();
  if (!line) return;
  // The band gives even a horizontal or vertical line a box with some width: a line along Y = 0
  // spans Y from -1 to 1. Without a line or a band the previous box stays.
  const auto band = geom::THVNPolygon2d::BandPolygon(*line, 2, 1);
  if (band.Count() == 0) return;
  const auto box = band.Box();
  AssignBox({box.X1, box.Y1, FElevation, box.X2, box.Y2, FElevation + 1});
}

void TMXTSizeMarkEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  auto floor = GetFloorRecord();
  // The floor's value is scaled by 1000 to the millimetres used for geometry, so 3.6 becomes 3600.
  // No floor or a null value gives 0.
  FElevation = floor && !floor->IsNull("StructuralElevation")
                   ? floor->GetAsFloat("StructuralElevation") * 1000
                   : 0;
  // CalcBox uses the elevation for its Z range, so the box must be computed anew.
  SetBoxDirty(true);
}

void TMXTSizeMarkEDO::MoveDimLines(const geom::THVNVector2d& vector) {
  geom::THVNMoveFunc2d::Move(FDimInfo.DimLine1(), vector);
  geom::THVNMoveFunc2d::Move(FDimInfo.DimLine2(), vector);
}

// The shape is not copied. The copied elevation holds only until LoadProps next takes it from this
// mark's own floor.
void TMXTSizeMarkEDO::AssignMarkData(const TMXTSizeMarkEDO& other) {
  FDimInfo.Assign(other.FDimInfo);
  FElevation = other.FElevation;
  FMarkFlag = other.FMarkFlag;
}

// ---- region ----

void TMXTRegionEDO::SetFloor(std::int32_t floorID) {
  FFloorID = floorID;
  // Set before the reload, so that CacheProps does not replace the new floor with the "FloorID"
  // still stored in the row.
  FFloorIDCached = true;
  MXTElementDrawObj::ReloadProps(*this);
}

// Follows the floor current in the model state, not the one given to SetFloor, which
// GetAssignedFloorID returns.
std::int32_t TMXTRegionEDO::GetFloorID() const {
  TMXTEDOContainer* container = TMXTEDOContainer::Of(*this);
  if (!container || !container->GetModelState()) return 0;
  auto floor = container->GetModelState()->GetCurFloorRecord();
  return floor ? floor->ID() : 0;
}

void TMXTRegionEDO::CalcBox() {
  const auto* outline = GetShape() ? GetShape()->GetOutline() : nullptr;
  if (!outline || outline->GetCount() < 1) return;
  const auto box = outline->Box();
  // The Z range is fixed and does not use FBottomElev, so a new elevation leaves the box valid.
  AssignBox({box.X1, box.Y1, 0, box.X2, box.Y2, 1});
}

void TMXTRegionEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTRegionEDO::GetThickness), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTRegionEDO::GetBottomElev), 1);
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTRegionEDO::GetBottomElev), 1);
  values->EndRegister();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTRegionEDO::Build3DBody(bool plain, double) {
  const auto* outline = GetShape() ? GetShape()->GetOutline() : nullptr;
  // The count is tested before the first polygon is fetched. The area is taken without its sign,
  // since the sign depends only on the direction in which the outline runs.
  if (!outline || outline->GetCount() == 0 || std::fabs(outline->Area()) <= kTol ||
      geom::THVNIntersectFunc2d::PolyValidState(outline->GetItems(0)) !=
          geom::TPolyValidState::Valid)
    return nullptr;
  const geom::THVNPoint3d point =
      MXTShapeFunc::GetFaceElevRefPoint3d(dynamic_cast<TMXTFaceShape*>(GetShape()), FBottomElev);
  return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePlaneLayer(
      *outline, geom::THVNPlane3d(point, {0, 0, 1}, 0, 0), FThickness, plain, true));
}

void TMXTRegionEDO::EvaluateBottom() {
  // Evaluated into a local so that a failure leaves FBottomElev untouched. A floor bottom of 3000
  // puts the region at 3000 + 100 = 3100.
  double bottom = 0;
  try {
    GetElevCalculator().Evaluate(kFloorBottomText, bottom);
  } catch (const std::exception& e) {
    // The last value stands; the text that did not evaluate is listed.
    if (TMXTEDOContainer* container = TMXTEDOContainer::Of(*this))
      container->ReportCheckError(
          *this, base::Format(kMsgElevNotEvaluated, {"BottomElev", kFloorBottomText, e.what()}));
    // Without this return a failed evaluation would go on to the assignment below and overwrite
    // the last good elevation.
    return;
  }
  FBottomElev = bottom + kRegionRaise;
}

void TMXTRegionEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateBottom();
}

void TMXTRegionEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  // The plate thickness is a constant and is not read from the properties.
  FThickness = 1.0;
  // The row is consulted once; after that the floor in memory stands. No row or a null "FloorID"
  // gives -1.
  if (!FFloorIDCached) {
    auto row = GetEDORecord();
    FFloorID = !row || row->IsNull("FloorID") ? -1 : row->GetAsInteger("FloorID");
    FFloorIDCached = true;
  }
  EvaluateBottom();
}

bool TMXTRegionEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  const auto* own = GetShape() ? GetShape()->GetOutline() : nullptr;
  const auto* theirs = other.GetShape() ? other.GetShape()->GetOutline() : nullptr;
  if (!own || !theirs || own->GetCount() == 0 || theirs->GetCount() == 0) return false;
  // Only the first polygon of each outline is compared.
  const auto& a = own->GetItems(0);
  const auto& b = theirs->GetItems(0);
  switch (geom::THVNPositionFunc2d::PolyPolyPosition(a, b, kTol)) {
    case geom::TPolyPosition::Crossing:
    case geom::TPolyPosition::Equal:
      return true;
    case geom::TPolyPosition::Inside:
    case geom::TPolyPosition::Contains:
      // A 10 by 10 outline inside a 20 by 20 one gives 100 against 400 and does not relate. Both
      // directions share this test, so it does not matter which of the two regions is asked.
      return std::fabs(a.Area()) == std::fabs(b.Area());
    default:
      return false;
  }
}

namespace MXTPlanMarkElements {

void RegisterPlanMarkClasses() {
  using MXTElementDrawObj::EDOClassOf;
  // Each call must pair a class with its own kTypeID.
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTRegionEDO>("TMXTRegionEDO"),
                                      TMXTRegionEDO::kTypeID);
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTSizeMarkEDO>("TMXTSizeMarkEDO"),
                                      TMXTSizeMarkEDO::kTypeID);
}

}  // namespace MXTPlanMarkElements

}  // namespace mxt
