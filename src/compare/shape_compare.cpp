/*
 * Works out how far the two sides of a comparison lie apart, moves one element or a whole
 * container by such an offset, and decides whether two elements or section outlines count as
 * alike. ShiftEDO and ShiftContainer treat dependants in opposite ways: the first moves the parent
 * in place of the child, the second skips the child and lets the parent's own move carry it. The
 * outline tests run from SameSectionPolygon through SamePolygonShape, which checks overall size
 * first, to FindRotationMatch, which walks the edges.
 */
#include "compare/shape_compare.h"
#include "model/core/element_types.h"

#include <cmath>
#include <numbers>
#include <unordered_set>

#include "base/exception.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "compare/edo_adapter_intf.h"
#include "compare/vpq_project_intf.h"
#include "engine/record.h"
#include "framework/progress_bar.h"
#include "geom/transform2d.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/shape_intf.h"
#include "model/elements/edo_transform.h"
#include "model/elements/stair_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace vpq {

namespace {

constexpr double kEdgeLengthTolerance = 3.141592653589793;  // mm
constexpr double kTurnTolerance = 0.017453292519943295;     // one degree

// The difference of two angles brought into [-pi, pi).
double AngleDifference(double a, double b) {
  const double twoPi = 2 * std::numbers::pi;
  // fmod keeps the sign of a - b and stays inside (-2pi, 2pi), so a single correction is enough:
  // 350 degrees becomes -10, -350 becomes 10, and exactly 180 becomes -180.
  double d = std::fmod(a - b, twoPi);
  if (d < -std::numbers::pi) d += twoPi;
  if (d >= std::numbers::pi) d -= twoPi;
  return d;
}

// Makes b's orientation agree with a's.
void MatchOrientation(const THVNPolygon2d& a, THVNPolygon2d& b) {
  if (a.IsClockwise() != b.IsClockwise()) b.Reverse();
}

// Elements that move with the element they are placed on or belong to.
bool MovesWithParent(const mxt::TMXTElementDrawObj& edo) {
  const int kind = edo.GetRefKind();
  return kind == 1 || kind == 3 || kind == 6;
}

bool IsParamDormer(const mxt::TMXTElementDrawObj& edo) {
  return edo.GetElementTypeID() == mxt::ett::Dormer && edo.IsParamElement();
}

// A moved slab's parametric dormers rebuild on it.
void RebuildParamDormers(mxt::TMXTElementDrawObj& slab) {
  if (slab.GetElementTypeID() != mxt::ett::Slab) return;
  for (int i = 0; i < slab.SubEDOCount(); ++i) {
    mxt::TMXTElementDrawObj* sub = slab.GetSubEDO(i);
    if (sub && IsParamDormer(*sub) && sub->GetShape())
      sub->GetShape()->Changed(sub->GetShape(), nullptr);
  }
}

// The value get reads from the first slope attribute of the shape's edges; differs tells
// whether a later one reads otherwise.
template <typename T, typename Get>
T UniformEdgeValue(mxt::TMXTElementDrawObj& edo, bool& differs, Get get) {
  differs = false;
  T value = -1;
  bool found = false;
  auto visit = [&](auto& shape) {
    for (int i = 0; i < shape.GetEdgeInfoCount(); ++i) {
      auto* slope = dynamic_cast<const mxt::ISlopeFactorEdgeInfo*>(shape.GetEdgeInfo(i));
      if (!slope) continue;
      const T v = get(*slope);
      if (!found) {
        value = v;
        found = true;
      } else if (v != value) {
        // The first value stands even when a later one differs: edges reading 0.33, 0.33, 0.5
        // return 0.33 with differs true, and the walk stops there.
        differs = true;
        return;
      }
    }
  };
  if (auto* face = dynamic_cast<mxt::TMXTFaceShape*>(edo.GetShape()))
    visit(*face);
  else if (auto* point = dynamic_cast<mxt::TMXTPointShape*>(edo.GetShape()))
    visit(*point);
  return value;
}

}  // namespace

double DepthAboveGround(const mxt::TMXTElementDrawObj& edo, const THVNVector2d& point) {
  auto record = edo.GetElementRecord();
  if (!record) record = edo.GetEDORecord();
  double ground = 0;
  mxt::MXTModelDBUtils::GetGroundElevation(record.get(), ground);
  double elevation = 0;
  const mxt::TMXTShape* shape = edo.GetShape();
  if (auto* p = dynamic_cast<const mxt::TMXTPointShape*>(shape)) {
    elevation = p->GetBottomElev();
  } else if (auto* line = dynamic_cast<const mxt::TMXTLineShape*>(shape)) {
    const auto* axis = line->GetLine();
    if (!axis) throw base::Exception("line element without an axis");
    // A sloping line is measured at its lower end; for a level one the end point is taken.
    elevation = line->GetBottomElevAt(line->GetEndPtBottomElev() > line->GetStartPtBottomElev()
                                          ? axis->StartPt()
                                          : axis->EndPt());
  } else if (auto* face = dynamic_cast<const mxt::TMXTFaceShape*>(shape)) {
    elevation = face->GetTopElevAt(point);
  } else {
    throw base::Exception("element without a point, line or face shape");
  }
  // The ground elevation is scaled from metres to millimetres before the subtraction: ground -0.45
  // and elevation -1950 give |-450 + 1950| = 1500. The sign is dropped, so an element above ground
  // gives a positive distance as well.
  return std::fabs(ground * 1000 - elevation);
}

float UniformEdgeSlopeFactor(mxt::TMXTElementDrawObj& edo, bool& differs) {
  return UniformEdgeValue<float>(
      edo, differs, [](const mxt::ISlopeFactorEdgeInfo& e) { return e.GetSlopeFactor(); });
}

double UniformEdgeWorkingFaceWidth(mxt::TMXTElementDrawObj& edo, bool& differs) {
  return UniformEdgeValue<double>(
      edo, differs, [](const mxt::ISlopeFactorEdgeInfo& e) { return e.GetWorkingFaceWidth(); });
}

void ShiftEDO(const THVNVector2d& offset, mxt::TMXTElementDrawObj& edo) {
  if (offset.Length() <= base::kGeomTolerance) return;
  // The move goes to whatever the element hangs on, and to the element itself when that parent or
  // owner is absent. Shifting two children of one parent through this method therefore moves the
  // parent twice; ShiftContainer is the one that handles a whole set.
  mxt::TMXTElementDrawObj* target = &edo;
  const int kind = edo.GetRefKind();
  if ((IsParamDormer(edo) || kind == 1 || kind == 3) && edo.GetParentEDO())
    target = edo.GetParentEDO();
  else if (kind == 6 && edo.GetCompositeParent())
    target = edo.GetCompositeParent();
  mxt::MXTEDOTransform::Move(*target, offset, false);
  RebuildParamDormers(*target);
}

void ShiftContainer(const THVNVector2d& offset, mxt::TMXTEDOContainer& container,
                    orva::IORVAProgressBarIntf* progress) {
  if (offset.Length() <= base::kGeomTolerance) return;
  auto it = container.CreateIteratorAll();
  // Moving an element carries its sub-elements along (a parametric dormer's excepted): those
  // are not moved again, whatever their reference kind.
  std::unordered_set<const mxt::TMXTElementDrawObj*> carried;
  // The set must be complete before the first move, because the iterator may reach a sub-element
  // ahead of its parent. A parametric dormer's parts are left out unless another element holds
  // them as well.
  for (it->First(); !it->Eof(); it->Next())
    if (mxt::TMXTElementDrawObj* edo = it->Current(); edo && !IsParamDormer(*edo))
      for (int i = 0; i < edo->SubEDOCount(); ++i) carried.insert(edo->GetSubEDO(i));
  const int total = it->Count();
  if (progress) {
    progress->ShowText(kMsgShiftingElements);
    progress->Start(total);
  }
  int count = 0;
  for (it->First(); !it->Eof(); it->Next()) {
    if (mxt::TMXTElementDrawObj* edo = it->Current()) {
      // For example, a wall of kind 0 moves here, a window of kind 1 on it is skipped because the
      // wall takes it along, and a parametric dormer waits for the last loop. Moving the window
      // too would shift it by twice the offset.
      if (!IsParamDormer(*edo) && !MovesWithParent(*edo) && !carried.contains(edo))
        mxt::MXTEDOTransform::Move(*edo, offset, false);
      RebuildParamDormers(*edo);
      const int type = edo->GetElementTypeID();
      if ((type == mxt::ett::AxisGrid || type == mxt::ett::AssitAxis) && edo->GetShape())
        edo->GetShape()->Changed(edo->GetShape(), nullptr);
      edo->SetBoxDirty(true);
    }
    ++count;
    if (progress) {
      progress->SetPosition(count);
      progress->ShowText(base::Format("%s(%d/%d)", {kMsgShiftingElements, count, total}));
    }
  }
  // A parametric dormer hangs on its roof through the hole it cuts, not as the roof's
  // sub-element, and moving it carries none of its parts: it moves with them here, as they
  // stand (building them again would write the side's properties).
  for (it->First(); !it->Eof(); it->Next()) {
    mxt::TMXTElementDrawObj* edo = it->Current();
    if (!edo || !IsParamDormer(*edo) || carried.contains(edo)) continue;
    mxt::MXTEDOTransform::Move(*edo, offset, false);
    for (int i = 0; i < edo->SubEDOCount(); ++i) {
      mxt::TMXTElementDrawObj* part = edo->GetSubEDO(i);
      if (!part) continue;
      // Its hole hangs under the roof, which leaves a parametric element's parts behind. A
      // part carries the dormer's parts under it (the ceilings under the top slab's panes,
      // which a slab leaves behind otherwise).
      const mxt::TMXTElementDrawObj* host = part->GetParentEDO();
      if (!carried.contains(part) || (host && host->GetElementTypeID() == mxt::ett::Slab))
        mxt::MXTEDOTransform::Move(*part, offset, true);
    }
  }
  // The elements moved quietly: the box tree follows them, and then the boxes that depend on
  // neighbours found in it are taken again.
  container.RetakeBoxes();
  container.RetakeNeighbourBoxes();
}

THVNVector2d OriginOffset(const THVNVector2d& originA, const THVNVector2d& originB, bool isAudit) {
  // With A at (0, 0) and B at (1000, 500) the audit side moves by (1000, 500) and the submitted
  // side by (-1000, -500); shifting either one alone makes the base points meet.
  const THVNVector2d offset = originB - originA;
  return isAudit ? offset : THVNVector2d{-offset.X, -offset.Y};
}

THVNVector2d GetOriginOffset(const IVPQProject& project, bool isAudit) {
  return OriginOffset(project.GetOriginA(), project.GetOriginB(), isAudit);
}

bool SameValueRelative(double ratio, double a, double b) {
  // b is the reference, so swapping the arguments can change the answer: with ratio 0.05, 105.2
  // against 100 fails (5.2 > 5) while 100 against 105.2 passes (5.2 <= 5.26).
  return std::fabs(a - b) <= ratio * b;
}

bool SameCurveKind(const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
  return a.IsArc() == b.IsArc();
}

double AngleBetween(const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
  // The difference is not wrapped and may lie outside [-pi, pi); FindRotationMatch wraps it
  // through AngleDifference.
  return a.Angle() - b.Angle();
}

std::optional<int> FindRotationMatch(const THVNPolygon2d& a, const THVNPolygon2d& b) {
  const int n = b.GetEdgeCount();
  if (n == 0 || a.GetEdgeCount() != n) return std::nullopt;
  for (int i = 0; i < n; ++i) {
    // The turn between the first pair of edges fixes how far b is rotated against a; each later
    // pair must show that same turn. Positions are not compared, so a shift does not matter.
    const double turn = AngleBetween(*b.GetEdge(i), *a.GetEdge(0));
    bool all = true;
    for (int j = 0; j < n && all; ++j) {
      const auto edgeA = a.GetEdge(j);
      // i + j can reach 2n - 2, so the walk relies on GetEdge wrapping past the last edge. For a
      // 4000 x 2000 rectangle where a starts on a long edge and b on a short one, i = 0 fails on
      // length and i = 1 matches.
      const auto edgeB = b.GetEdge(i + j);
      all = SameCurveKind(*edgeA, *edgeB) &&
            std::fabs(edgeA->Length() - edgeB->Length()) <= kEdgeLengthTolerance &&
            std::fabs(AngleDifference(AngleBetween(*edgeB, *edgeA), turn)) <= kTurnTolerance;
    }
    if (all) return i;
  }
  return std::nullopt;
}

bool SamePolygonShape(const THVNPolygon2d& polygonA, const THVNPolygon2d& polygonB,
                      const THVNVector2d& center) {
  THVNPolygon2d a = polygonA;
  THVNPolygon2d b = polygonB;
  a.Normalize(base::kGeomTolerance);
  b.Normalize(base::kGeomTolerance);
  if (a.Count() != b.Count()) return false;
  // Outlines of plainly different size are turned away before the edge walk. The areas are
  // compared without their sign, so the winding of either polygon does not affect this test.
  if (!SameValueRelative(0.05, a.Perimeter(), b.Perimeter()) ||
      !SameValueRelative(0.01, std::fabs(a.Area()), std::fabs(b.Area())))
    return false;
  MatchOrientation(a, b);
  // The optional is tested for presence, not value: a match at edge 0 is still a match.
  if (FindRotationMatch(a, b)) return true;
  geom::THVNMirrorFunc2d::Mirror(a, center, center + THVNVector2d{0, 1000});
  // Mirroring reverses a's winding, so b has to be turned round again before the second walk. The
  // center only decides where the mirror image lands, which the walk does not look at.
  MatchOrientation(a, b);
  return FindRotationMatch(a, b).has_value();
}

bool SameSectionKind(const TVPQSectionKind& a, const TVPQSectionKind& b) {
  bool same = true;
  // The column base test is nested here on purpose of order: with either section type absent it is
  // not reached and the answer is true.
  if (a.SectionTypeID && b.SectionTypeID) {
    same = (*a.SectionTypeID == 1) == (*b.SectionTypeID == 1);
    if (a.ColumnBaseType && b.ColumnBaseType) {
      auto group = [](int value) {
        switch (value) {
          case 0:
          case 5:
            return 0;
          case 1:
          case 4:
          case 6:
            return 1;
          case 2:
          case 7:
            return 2;
          case 3:
          case 8:
            return 3;
          default:
            return -1;
        }
      };
      const int ga = group(*a.ColumnBaseType);
      const int gb = group(*b.ColumnBaseType);
      // An unlisted base type has group -1 and matches nothing, itself included: 9 against 9 is
      // refused, while 0 against 5 passes this test because both are in group 0.
      if (ga < 0 || ga != gb) same = false;
    }
  }
  return same;
}

namespace {

bool IsShapeWallOpening(int type) {
  return type >= 4 && type <= 9;
}

// The stair class tells a stair placed by an insertion point from an area stair; an element
// of the type without the class is neither.
int StairForm(const mxt::TMXTElementDrawObj& stair) {
  auto* edo = dynamic_cast<const mxt::TMXTStairEDO*>(&stair);
  return edo ? (edo->HasInsertPoint() ? 1 : 0) : -1;
}

std::int32_t IntProp(const mxt::TMXTElementDrawObj& edo, const char* name) {
  return edo.GetPropValues()->GetInteger(name);
}

}  // namespace

bool SameSection(const IORVAPQEdoAdapter& a, const IORVAPQEdoAdapter& b) {
  const mxt::TMXTElementDrawObj* ea = a.GetEDO();
  const mxt::TMXTElementDrawObj* eb = b.GetEDO();
  if (!ea || !eb) return false;
  constexpr int kWall = 0, kStair = 29, kBedding = 55, kVirtualWall = 255;
  const int type = ea->GetElementTypeID();
  const int other = eb->GetElementTypeID();
  if (type != other && !(IsShapeWallOpening(type) && IsShapeWallOpening(other))) return false;
  if (type == kBedding) return IntProp(*ea, "SectionTypeID") == IntProp(*eb, "SectionTypeID");
  if (type == kWall &&
      (IntProp(*ea, "Type") == kVirtualWall) != (IntProp(*eb, "Type") == kVirtualWall))
    return false;
  if (ea->IsParamElement()) return eb->IsParamElement();
  if (type == kStair) {
    const int form = StairForm(*ea);
    // A form of -1 is refused first, so two stairs without the class do not pair with each other.
    return form >= 0 && form == StairForm(*eb);
  }
  return true;
}

bool SameSectionPolygon(const mxt::TMXTElementDrawObj& a, const mxt::TMXTElementDrawObj& b) {
  const geom::THVNMultiPolygon2d* sa = a.GetShape() ? a.GetShape()->GetSection() : nullptr;
  const geom::THVNMultiPolygon2d* sb = b.GetShape() ? b.GetShape()->GetSection() : nullptr;
  // A missing or empty section on either side answers false, so two elements without sections are
  // not alike.
  if (!sa || !sb || sa->GetCount() == 0 || sb->GetCount() == 0) return false;
  auto point = dynamic_cast<const mxt::TMXTPointShape*>(a.GetShape());
  const THVNVector2d center = point ? point->GetBasePoint() : THVNVector2d{};
  return SamePolygonShape(sa->GetItems(0), sb->GetItems(0), center);
}

}  // namespace vpq
