#include "model/elements/sump_elements.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/raft_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr double kTol = geom::kTolerance;
constexpr double kVoidHeight = 20000.0;
constexpr double kNoParentReach = 500.0;

TMXTSumpBuilderHooks& Hooks() {
  static TMXTSumpBuilderHooks hooks;
  return hooks;
}

std::int32_t ReadInt(IPropValues& values, const char* name) {
  return values.HasField(name) && !values.IsNull(name) ? values.GetInteger(name) : 0;
}
double ReadFloat(IPropValues& values, const char* name) {
  return values.HasField(name) && !values.IsNull(name) ? values.GetFloat(name) : 0.0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
[[gnu::noinline]] TMXTEDOErrorSet OneFault(int kind) {
  TMXTEDOErrorSet set;
  set.Include(kind);
  return set;
}
#pragma GCC diagnostic pop

std::unique_ptr<geom::THVNPolyhedron3d> Prism(const geom::THVNMultiPolygon2d* outline,
                                              double bottom, double height) {
  if (!MXTShapeFunc::IsValidMultiPolygon(outline))
    return std::make_unique<geom::THVNPolyhedron3d>();
  return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(*outline, bottom, height, true));
}

// Every edge slot of the sump's point or face shape, in edge order.
template <class F>
void ForEachEdgeSlot(TMXTShape* shape, F&& f) {
  if (auto* face = dynamic_cast<TMXTFaceShape*>(shape)) {
    for (int i = 0; i < face->GetEdgeInfoCount(); ++i) f(face->GetEdgeInfo(i));
  } else if (auto* point = dynamic_cast<TMXTPointShape*>(shape)) {
    for (int i = 0; i < point->GetEdgeInfoCount(); ++i) f(point->GetEdgeInfo(i));
  }
}

}  // namespace

namespace MXTSumpElements {

void SetBuilderHooks(TMXTSumpBuilderHooks hooks) {
  Hooks() = std::move(hooks);
}

const TMXTSumpBuilderHooks& GetBuilderHooks() {
  return Hooks();
}

void RegisterSumpClasses() {
  MXTElementDrawObj::RegisterEDOClass(MXTElementDrawObj::EDOClassOf<TMXTSumpEDO>("TMXTSumpEDO"),
                                      kSumpType);
}

void UpdateSumpEdgeValues(ISumpEdgeInfo& edge, IPropValues& values, bool outsideChanged,
                          bool slopeChanged) {
  const std::vector<double>& current = edge.GetValues();
  const bool pair = current.size() == 2;
  auto slope = [&] {
    switch (edge.GetSlopeInput()) {
      case 0:
        return ReadFloat(values, "Angle");
      case 1:
        return static_cast<double>(ReadInt(values, "BottomWide"));
      default:
        return 0.0;
    }
  };
  const double outside =
      !pair || outsideChanged ? static_cast<double>(ReadInt(values, "Outside")) : current[0];
  const double value = !pair || slopeChanged ? slope() : current[1];
  edge.SetValues({outside, value});
}

}  // namespace MXTSumpElements

void TMXTSumpEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTSumpEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTSumpEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTSumpEDO::GetCalcThickness), 1);
  values->RegisterGetter("SlabTopElev", FloatGetterOf(&TMXTSumpEDO::GetSlabTop), 1);
  values->EndRegister();
}

void TMXTSumpEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "SlabTopElev", FSlabTop);
}

void TMXTSumpEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  const std::int32_t outside = ReadInt(*propValues, "Outside");
  const double angle = ReadFloat(*propValues, "Angle");
  const std::int32_t wide = ReadInt(*propValues, "BottomWide");
  const std::int32_t input = ReadInt(*propValues, "SlopeInput");
  const bool outsideChanged = FCached && outside != FOutside;
  const bool slopeChanged =
      FCached && (std::fabs(angle - FAngle) > kTol || wide != FBottomWide || input != FSlopeInput);
  FOutside = outside, FAngle = angle, FBottomWide = wide, FSlopeInput = input;
  FBottomThickness = ReadInt(*propValues, "BottomSlabThick");
  FBrickMoldThickness = ReadInt(*propValues, "BrickMoldThickness");
  FCached = true;
  if (outsideChanged || slopeChanged)
    ForEachEdgeSlot(GetShape(), [&](IEdgeInfo* info) {
      if (auto* edge = dynamic_cast<ISumpEdgeInfo*>(info))
        MXTSumpElements::UpdateSumpEdgeValues(*edge, *propValues, outsideChanged, slopeChanged);
    });
}

double TMXTSumpEDO::GetCalcThickness() const {
  TMXTElementDrawObj* parent = GetParentEDO();
  const double reach = parent ? parent->GetBox().MaxZ : FSlabTop + kNoParentReach;
  return std::max(0.0, reach - GetPitBottom());
}

const ISumpEdgeInfo* TMXTSumpEDO::GetSumpEdge(int index) const {
  const ISumpEdgeInfo* found = nullptr;
  int i = 0;
  ForEachEdgeSlot(GetShape(), [&](IEdgeInfo* info) {
    if (i++ == index) found = dynamic_cast<const ISumpEdgeInfo*>(info);
  });
  return found;
}

int TMXTSumpEDO::GetEdgeSlotCount() const {
  int count = 0;
  ForEachEdgeSlot(GetShape(), [&](IEdgeInfo*) { ++count; });
  return count;
}

void TMXTSumpEDO::CalcBox() {
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  TMXTBox3d box;
  try {
    if (GetShape() && hooks.SumpBox && hooks.SumpBox(*this, box) && !box.IsUnset()) {
      FBox = box;
      return;
    }
  } catch (const std::exception&) {
    // The shape's own box stands in.
  }
  TMXTCustomModelEdo::CalcBox();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::BuildBody() const {
  auto outline = GetOutline2d();
  const double height = FBottomThickness < 1 ? 1.0 : FBottomThickness;
  return Prism(outline.get(), GetPitBottom(), height);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::BuildBodyForDeduction(bool fromBottom) const {
  auto outline = GetOutline2d();
  return Prism(outline.get(), fromBottom ? GetPitBottom() : FSlabTop, kVoidHeight);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::BuildTopDeductionBody() {
  geom::THVNMultiPolygon2d top;
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  if (auto widened = hooks.OffsetOutline ? hooks.OffsetOutline(*this) : nullptr) {
    top.Add(*widened);
  } else if (auto outline = GetOutline2d(); outline && outline->GetCount() > 0) {
    top.Add(outline->GetItems(0));
  }
  return Prism(&top, GetPitBottom(), kVoidHeight);
}

bool TMXTSumpEDO::HasPit() const {
  if (FBottomThickness >= 1) return true;
  auto* raft = dynamic_cast<TMXTRaftFDEDO*>(GetParentEDO());
  if (!raft || !(raft->GetBottomElev() > FSlabTop)) return false;
  if (FOutside > 0) return true;
  return FSlopeInput != 0 ? FBottomWide > 0 : FAngle <= 89;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::Build3DBody(bool plain, double) {
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  TMXTElementDrawObj* offender = nullptr;
  if (HasPit() && CheckOwnValidity(offender).IsEmpty()) {
    if (auto pit = hooks.Build ? hooks.Build(*this, plain) : nullptr) return pit;
    if (!plain) return BuildBody();
    if (auto inConcrete = hooks.BuildVoid ? hooks.BuildVoid(*this, plain) : nullptr)
      return inConcrete;
    return BuildBody();
  }
  if (!plain) return BuildBody();
  if (auto inConcrete = hooks.BuildVoid ? hooks.BuildVoid(*this, plain) : nullptr)
    return inConcrete;
  return BuildBody();
}

TMXTEDOErrorSet TMXTSumpEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTElementDrawObj* parent = GetParentEDO();
  bool valid = true;
  if (parent) {
    auto own = GetOutline2d();
    auto host = parent->GetOutline2d();
    if (own && host && own->GetCount() > 0 && host->GetCount() > 0 &&
        geom::ApartOrTouching(
            geom::THVNPositionFunc2d::PolyPolyPosition(own->GetItems(0), host->GetItems(0), kTol)))
      valid = false;
    auto* face = dynamic_cast<TMXTFaceShape*>(parent->GetShape());
    if (valid && face && FSlabTop > face->GetTopElev()) valid = false;
  }
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  if (valid && parent && hooks.CheckInRafts && !hooks.CheckInRafts(*this)) valid = false;
  if (valid) return {};
  other = parent;
  return OneFault(kErrSumpOffHost);
}

}  // namespace mxt
