// The room's own overlap rule: walls that cut it into parts.

#include "geom/line_outline.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "geom/search_poly.h"
#include "model/elements/element_helpers.h"
#include "model/elements/room_element.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {
constexpr int kCutApart = 7;
const TMXTElementTypeSet kWallTypes{0, 1, 69};  // walls, insulating walls, parapets
}  // namespace

TMXTEDOErrorSet TMXTRoomEDO::FindOwnOverlapping(const TMXTEDOCheckContext&,
                                                TMXTElementDrawObj*& other) {
  return FindCrossingWalls(other);
}

TMXTEDOErrorSet TMXTRoomEDO::FindCrossingWalls(TMXTElementDrawObj*& other) {
  const auto* outline = RoomOutline();
  if (!outline) return {};
  using geom::TLineOutlineMeet;
  const TMXTBox3d box = GetBox();
  geom::THVNSearchPoly2d search(1.0);
  for (TMXTElementDrawObj* edo : QueryBox(box, false, kWallTypes)) {
    if (!edo || geom::Hvncommon2d::CompareValue(edo->GetBox().MaxZ, box.MaxZ, kTol) <= 0 ||
        IsAxisOutside(*edo))
      continue;
    auto* line = dynamic_cast<TMXTLineShape*>(edo->GetShape());
    auto left = line ? line->GetLeftEdgeLine() : nullptr;
    auto right = line ? line->GetRightEdgeLine() : nullptr;
    if (!left || !right || !line->GetLine()) continue;
    const auto a = geom::THVNLineOutlineFunc2d::IntersectType(*left, *outline, kTol);
    const auto b = geom::THVNLineOutlineFunc2d::IntersectType(*right, *outline, kTol);
    if (a == TLineOutlineMeet::None || b == TLineOutlineMeet::None) continue;
    // Both faces pass through the room, or one through and the other into it: cut apart.
    const auto through = TLineOutlineMeet::PassesTwice;
    if ((a == through || a == TLineOutlineMeet::PassesOnce) &&
        (b == through || b == TLineOutlineMeet::PassesOnce) && (a == through || b == through)) {
      other = edo;
      return TMXTEDOErrorSet{kCutApart};
    }
    search.Add(*line->GetLine(), edo->GetEDOID());
    if (a == TLineOutlineMeet::Touching || b == TLineOutlineMeet::Touching)
      search.Add(*line->GetLine(), edo->GetEDOID());
  }
  if (search.Count() == 0) return {};
  // Walls that close a part of the room off among themselves and its outline.
  for (int i = 0; i < outline->GetEdgeCount(); ++i) search.Add(*outline->GetEdge(i), -1);
  search.SplitAll();
  search.RemoveEqualSeg();
  geom::THVNMultiPolygon2d parts;
  geom::TPolyEdgeIds ids;
  search.FindSmallestPolys(parts, &ids);
  TMXTEDOErrorSet result;
  for (int p = 0; p < parts.GetCount(); ++p) {
    const auto pos =
        geom::THVNPositionFunc2d::PolyMultiPolyPosition(parts.GetItems(p), *outline, 1.0);
    if (pos != geom::TPolyPosition::Inside && pos != geom::TPolyPosition::InsideTouching) continue;
    // The part's first edge that a wall gives names the offender (a part of the room's
    // own edges alone names none).
    TMXTElementDrawObj* offender = nullptr;
    for (std::size_t e = 0; !offender && p < static_cast<int>(ids.size()) && e < ids[p].size(); ++e)
      for (int id : ids[p][e])
        if (id != -1) {
          offender = LoadEDO(id);
          break;
        }
    if (!offender) continue;
    other = offender;
    result = {kCutApart};
  }
  return result;
}

}  // namespace mxt
