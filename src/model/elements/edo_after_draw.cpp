/*
 * Links a drawn or moved element to a host. The box tree gives the elements near its box; type,
 * layer, outline and box tests thin these out, and what remains is tried by setting the candidate
 * as parent and validating. Point and face elements collect the candidates that pass and choose
 * among them after the loop, by direction or by overlap area, while other types keep the first
 * that passes. The parent link itself carries the state: a trial that is not kept puts the earlier
 * parent back, and the result is read from the link at the end.
 */
#include "model/elements/edo_after_draw.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/format.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "model/core/geometry_helpers.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/point_shape.h"

namespace mxt::MXTEDOAfterDraw {

namespace {

constexpr int kAfterDrawLintel = 12;
constexpr int kAfterDrawCeiling = 34;
constexpr int kAfterDrawSump = 56;

bool IsPointHostType(int type) { return type >= 4 && type <= 7; }
bool IsFaceHostType(int type) { return type == 14 || type == 24; }

// Closed test widened by kTol, so boxes that merely touch count as meeting; AfterDraw deals with
// contact in z separately.
bool BoxesIntersect(const TMXTBox3d& a, const TMXTBox3d& b) {
  return a.MinX <= b.MaxX + kTol && b.MinX <= a.MaxX + kTol && a.MinY <= b.MaxY + kTol &&
         b.MinY <= a.MaxY + kTol && a.MinZ <= b.MaxZ + kTol && b.MinZ <= a.MaxZ + kTol;
}

// fmod keeps the sign, so a negative angle needs a full turn added: -π/2 becomes 3π/2. A value
// within kTol of a full turn is folded to 0.
double NormalisedAngle(double angle) {
  const double full = 2 * std::numbers::pi;
  angle = std::fmod(angle, full);
  if (angle < -kTol) angle += full;
  if (std::fabs(angle - full) <= kTol) angle = 0;
  return angle;
}

// The second test catches directions just either side of zero, which can normalise to nearly 0 and
// nearly 2π although they agree.
bool SameAngle(double a, double b) {
  const double d = std::fabs(NormalisedAngle(a) - NormalisedAngle(b));
  return d <= 1e-6 || std::fabs(d - 2 * std::numbers::pi) <= 1e-6;
}

// The pointer refers into the given outline, so the caller must keep that outline alive while
// using it.
const geom::THVNPolygon2d* AfterDrawFirstPolygon(
    const std::unique_ptr<geom::THVNMultiPolygon2d>& o) {
  return o && o->GetCount() > 0 ? &o->GetItems(0) : nullptr;
}

}  // namespace

bool AfterDraw(TMXTElementDrawObj& edo, TMXTCheckEDOErrList* messages,
               TMXTElementDrawObj* givenHost, bool keepBox, const TMXTEDOCheckContext& context) {
  auto reference = MXTElementDrawObj::GetReferenceManager();
  const int type = edo.GetElementTypeID();
  const TMXTElementTypeSet hostTypes = MXTEDOValidation::GetRelatedTypes(edo, reference.get());
  if (hostTypes.IsEmpty()) return true;
  // An existing parent is left alone unless the caller names a host.
  if (!givenHost && edo.GetParentEDO()) return true;

  TMXTBox3d box = keepBox && (type == 14 || type == 24 || type == kAfterDrawCeiling)
                      ? edo.GetPrevBox()
                      : edo.GetBox();
  // The raised top lets the search reach hosts up to 2000 above the element; the z tests below use
  // the raised box as well.
  if (type == kAfterDrawSump) box.MaxZ += 2000;
  std::string lastMessage;
  std::vector<TMXTElementDrawObj*> pointHosts, faceHosts;
  auto ownOutline = edo.GetOutline2d();
  auto ids = context.BoxTree ? context.BoxTree->Query(box, false) : nullptr;
  if (ids && ids->Count() > 0 && context.EDOTable) {
    const geom::THVNPolygon2d* p = AfterDrawFirstPolygon(ownOutline);
    if (!p) return false;
    for (int i = 0; i < ids->Count(); ++i) {
      auto row = context.EDOTable->ByID(static_cast<std::int32_t>(ids->Get(i)));
      TMXTElementDrawObj* candidate = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
      if (!candidate || candidate == &edo || !hostTypes.Contains(candidate->GetElementTypeID()))
        continue;
      if (givenHost && candidate != givenHost) continue;
      if (kLayeredTypes.Contains(type) && kLayeredTypes.Contains(candidate->GetElementTypeID()) &&
          edo.GetLayer() != candidate->GetLayer())
        continue;
      auto hostOutline = candidate->GetOutline2d();
      const geom::THVNPolygon2d* q = AfterDrawFirstPolygon(hostOutline);
      if (!q) continue;
      const auto position = geom::THVNPositionFunc2d::PolyPolyPosition(*p, *q, kTol);
      if (position == geom::TPolyPosition::Apart) continue;
      if (type == kAfterDrawLintel && position == geom::TPolyPosition::Touching) continue;
      const TMXTBox3d other = candidate->GetBox();
      if (!BoxesIntersect(box, other)) continue;
      // Passes over hosts that meet the element only where one's top is at the other's bottom;
      // type 34 may link across such a contact.
      if (type != kAfterDrawCeiling &&
          (std::fabs(other.MinZ - box.MaxZ) <= kTol || std::fabs(other.MaxZ - box.MinZ) <= kTol))
        continue;
      // The trial: link, validate, and undo unless the host is kept.
      TMXTElementDrawObj* previous = edo.GetParentEDO();
      edo.SetParentEDO(candidate);
      TMXTCheckEDOErrList trialErrors;
      if (MXTEDOValidation::Validate(edo, true, true, !keepBox, &trialErrors, context)) {
        if (IsPointHostType(type) || IsFaceHostType(type)) {
          // The link is undone even on success, so that the next candidate starts from the same
          // state and those that pass can be compared after the loop.
          edo.SetParentEDO(previous);
          (IsPointHostType(type) ? pointHosts : faceHosts).push_back(candidate);
          continue;
        }
        break;
      }
      lastMessage = trialErrors.GetText();
      edo.SetParentEDO(previous);
    }
    if (!faceHosts.empty()) {
      TMXTElementDrawObj* best = nullptr;
      // Starting below zero lets a host with a measured overlap of 0 still win. An area within
      // kTol of the best leaves the earlier host in place.
      double bestArea = -1;
      for (TMXTElementDrawObj* host : faceHosts) {
        auto hostOutline = host->GetOutline2d();
        bool ok = true;
        const double area = geom::THVNIntersectFunc2d::IntPolygonArea(
            *p, hostOutline->GetItems(0), geom::kTolerance, &ok);
        if (!ok) continue;  // an overlap that cannot be measured picks no host
        if (area > bestArea + kTol) {
          best = host;
          bestArea = area;
        }
      }
      // best is null when no overlap could be measured; this clears the parent, and the result
      // becomes false.
      edo.SetParentEDO(best);
    } else if (!pointHosts.empty()) {
      auto own = MXTShapeKinds::AsPointShape(edo.GetShape());
      auto point = dynamic_cast<TMXTPointShape*>(edo.GetShape());
      // The first host that passed stands when no axis agrees in direction.
      TMXTElementDrawObj* chosen = pointHosts.front();
      for (TMXTElementDrawObj* host : pointHosts) {
        auto line = MXTShapeKinds::AsLineShape(host->GetShape());
        if (!own || !line || !line->GetLine()) continue;
        const double axis = line->GetLine()->Angle();
        const double angle = own->GetAngle();
        // An axis can be read in two directions, so the opposite one matches too: axis 0 and angle
        // π give π + π = 2π, which normalises to 0.
        if (SameAngle(axis, angle) || SameAngle(axis, angle + std::numbers::pi)) {
          chosen = host;
          break;
        }
      }
      edo.SetParentEDO(chosen);
      auto line = MXTShapeKinds::AsLineShape(chosen->GetShape());
      if (point && line && line->GetLine()) {
        const auto onAxis = geom::THVNPositionFunc2d::ClosestPointTo(point->GetInsertPoint2d(),
                                                                     *line->GetLine(), true);
        // Only the plan position snaps to the axis; z is kept. The box was made for the old
        // position, hence the dirty mark.
        point->SetInsertPoint3d({onAxis.X, onAxis.Y, point->GetInsertPointZ()});
        edo.SetBoxDirty(true);
      }
    }
  }
  const bool result = edo.GetParentEDO() != nullptr;
  if (!result && messages)
    MXTEDOCommon::AddEDOMessage(
        messages, &edo, edo.GetFloorID(),
        !lastMessage.empty()
            ? lastMessage
            : base::Format(kMsgNoParentAfterDraw, {MXTElementDrawObj::GetElementDescription(edo)}));
  return result;
}

}  // namespace mxt::MXTEDOAfterDraw
