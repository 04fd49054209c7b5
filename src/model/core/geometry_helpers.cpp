/*
 * Answers geometric questions about polygons, planes and faces, and rebuilds polygon sets from
 * them. The longest path is SplitByTree: it picks an outer polygon, feeds the inner ones one by
 * one to InsertIntoContainmentTree, and turns the node it ends on into a region with holes,
 * keeping the edge id lists in step through ReverseIndexArray. NormalizePolygonSet instead edits
 * its argument in place, pair by pair. The remaining routines look up a floor by elevation, pass
 * on messages and change notices, or start the desktop's opener. No state is kept between calls.
 */
#include "model/core/geometry_helpers.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>

#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "model/core/check_error_list.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"

// POSIX leaves the declaration of environ to the program; OpenInBrowser passes it on so that the
// child inherits the environment.
extern char** environ;

namespace mxt::MXTEDOCommon {

using geom::THVNPolygon2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

int ParallelOppositeEdge(const THVNPolygon2d& polygon) {
  if (polygon.Count() != 4) return -1;
  auto parallel = [&](int a, int b) {
    return THVNPositionFunc2d::IsParallel(*polygon.GetEdge(a), *polygon.GetEdge(b),
                                          geom::kParallelTolerance);
  };
  // Edges 0 and 2 are tested first, so a parallelogram, where both pairs are parallel, answers 0.
  if (parallel(0, 2)) return 0;
  if (parallel(1, 3)) return 1;
  return -1;
}

double SlopeDistance(const geom::THVNPoint3d& pointA, const geom::THVNPoint3d& normalA,
                     const geom::THVNPoint3d& pointB, const geom::THVNPoint3d& normalB) {
  const geom::THVNPoint3d na = normalA.Normal();
  const geom::THVNPoint3d nb = normalB.Normal();
  // The absolute value lets normals that point opposite ways count as parallel. The limit is cos
  // 5°, about 0.9962: normals (0,0,1) and (0,0,-1) give 1 and pass.
  if (std::fabs(na.InnerProduct(nb)) < std::cos(geom::Hvncommon2d::DegreeToRadian(5)))
    return 1.7e308;
  // The sign follows normal A alone: from A (0,0,0) with normal (0,0,1), a point B at (3,4,10)
  // gives 10, and with A's normal turned round it gives -10.
  return (pointB - pointA).InnerProduct(na);
}

// On success index is the vertex found. When the loop runs out, index is left at Count() - 1, and
// with fewer than 3 vertices it is not touched, so use it only after true.
bool FirstNonCollinearVertex(const THVNPolygon2d& polygon, int& index) {
  if (polygon.Count() < 3) return false;
  const geom::THVNLine2d line(polygon.Point(0), polygon.Point(1));
  for (index = 2; index < polygon.Count() - 1; ++index) {
    const THVNVector2d p = polygon.Point(index);
    if (THVNPositionFunc2d::PointSegSide(p, line) != geom::TPointSide::On &&
        !p.IsEqualTo(polygon.Point(1)))
      return true;
  }
  return false;
}

TMXTIndexArray ReverseIndexArray(const TMXTIndexArray& values) {
  TMXTIndexArray result(values);
  // Entry i belongs to the edge from vertex i to i + 1. Reversing the vertices of a 4-gon turns
  // the edge order 0,1,2,3 into 2,1,0,3: the closing edge stays last, so {10,11,12,13} becomes
  // {12,11,10,13}.
  if (result.size() > 1) std::reverse(result.begin(), result.end() - 1);
  return result;
}

// ---- the containment tree ----

namespace {

// A node owns its children but not its polygon: Polygon points into the vectors handed to
// SplitByTree, which must outlive the tree.
struct TTreeNode {
  const THVNPolygon2d* Polygon = nullptr;
  int Inner = -1;  // index among the inner polygons; -1 for the root
  std::vector<std::unique_ptr<TTreeNode>> Children;
};

bool Within(const THVNPolygon2d& a, const THVNPolygon2d& b, double tol = geom::kTolerance) {
  const auto p = THVNPositionFunc2d::PolyPolyPosition(a, b, tol);
  return p == geom::TPolyPosition::Inside || p == geom::TPolyPosition::InsideTouching;
}

bool PolygonContains(const THVNPolygon2d& a, const THVNPolygon2d& b) {
  const auto p = THVNPositionFunc2d::PolyPolyPosition(a, b);
  return p == geom::TPolyPosition::Contains || p == geom::TPolyPosition::ContainsTouching;
}

// Answers the node that now holds the point innermost (the given one when unchanged).
TTreeNode* InsertIntoContainmentTree(TTreeNode* node, const THVNPolygon2d& polygon, int inner,
                                     bool& added, const THVNVector2d& point) {
  added = false;
  const auto boxes = THVNPositionFunc2d::BoxBoxPosition(polygon.Box(), node->Polygon->Box());
  // The box test rules out distant polygons before the costlier polygon comparison. The tolerance
  // of 1.0 is looser than the default, so a polygon that slightly overruns the node still gets in;
  // SplitByTree tests holes again with the default.
  if (geom::ApartOrTouching(boxes) || !Within(polygon, *node->Polygon, 1.0)) return node;
  auto child = std::make_unique<TTreeNode>();
  child->Polygon = &polygon;
  child->Inner = inner;
  auto& children = node->Children;
  // A polygon that leaves the point outside can only be a hole of this node. It is dropped when an
  // existing child already covers it, and it replaces the children it covers, so no hole lies
  // within another.
  if (THVNPositionFunc2d::PointPosition(point, polygon) == geom::TPointPosition::Outside) {
    for (const auto& c : children)
      if (geom::IsWithin(THVNPositionFunc2d::PolyPolyPosition(polygon, *c->Polygon))) return node;
    std::erase_if(children, [&](const auto& c) { return PolygonContains(polygon, *c->Polygon); });
    children.push_back(std::move(child));
    added = true;
    return node;
  }
  // The polygon holds the point, or has it on its edge, so it becomes the new innermost node.
  // Children lying in it move below it as its holes, and the others stay with the old node. The
  // moved children are leaves, since insertion goes on only in the innermost node, so copying
  // Polygon and Inner is enough.
  TTreeNode* result = child.get();
  for (auto& c : children) {
    if (!PolygonContains(polygon, *c->Polygon)) continue;
    auto moved = std::make_unique<TTreeNode>();
    moved->Polygon = c->Polygon;
    moved->Inner = c->Inner;
    result->Children.push_back(std::move(moved));
    c.reset();
  }
  // Moved children were only reset to null in the loop, because erasing there would invalidate its
  // iterators.
  std::erase(children, nullptr);
  children.push_back(std::move(child));
  added = true;
  return result;
}

}  // namespace

std::unique_ptr<geom::THVNMultiPolygon2d> SplitByTree(
    const THVNVector2d& point, const std::vector<THVNPolygon2d>& outers,
    const std::vector<THVNPolygon2d>& inners, std::vector<TMXTIndexArray>& arrays,
    const std::vector<TMXTIndexArray>& innerArrays,
    const std::vector<TMXTIndexArray>& outerArrays) {
  // Cleared first, so that arrays is empty when nullptr is returned, and so that an empty arrays
  // after the loop means no inner polygon narrowed the region.
  arrays.clear();
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(outers.size()) && chosen < 0; ++i)
    if (outers[i].Box().Contains(point) &&
        THVNPositionFunc2d::PointPosition(point, outers[i]) != geom::TPointPosition::Outside)
      chosen = i;
  if (chosen < 0) return nullptr;
  auto arrayOf = [](const std::vector<TMXTIndexArray>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[i] : TMXTIndexArray();
  };
  TTreeNode root;
  root.Polygon = &outers[chosen];
  TTreeNode* current = &root;
  for (int i = 0; i < static_cast<int>(inners.size()); ++i) {
    if (geom::THVNIntersectFunc2d::PolyValidState(inners[i]) != geom::TPolyValidState::Valid)
      continue;
    bool added = false;
    TTreeNode* node = InsertIntoContainmentTree(current, inners[i], i, added, point);
    // A changed node means the region has narrowed to inner polygon i. Its ids replace those of
    // the wider one, so arrays[0] belongs to the current outline.
    if (node != current) {
      current = node;
      arrays = {arrayOf(innerArrays, i)};
    }
  }
  if (arrays.empty()) arrays = {arrayOf(outerArrays, chosen)};

  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  THVNPolygon2d& outer = result->Add(*current->Polygon);
  if (outer.IsClockwise()) {
    outer.Reverse();
    arrays[0] = ReverseIndexArray(arrays[0]);
  }
  for (const auto& child : current->Children) {
    // Children were admitted with tolerance 1.0; those that fail the default tolerance against the
    // final outline do not become holes.
    if (!Within(*child->Polygon, *current->Polygon)) continue;
    THVNPolygon2d& hole = result->Add(*child->Polygon);
    // The ids are turned under the same condition as the hole and appended in the same order, so
    // arrays[j] matches result polygon j.
    TMXTIndexArray ids = arrayOf(innerArrays, child->Inner);
    if (!hole.IsClockwise()) {
      hole.Reverse();
      ids = ReverseIndexArray(ids);
    }
    arrays.push_back(std::move(ids));
  }
  return result;
}

void NormalizePolygonSet(geom::THVNMultiPolygon2d& polygons) {
  using geom::THVNIntersectFunc2d;
  // Going down from the end keeps every index below k valid when k is deleted. A merged polygon
  // lands in the lower slot n and is compared again once k reaches n: with three overlapping
  // polygons, 2 can merge into 1 and the result then into 0.
  for (int k = polygons.GetCount() - 1; k >= 1; --k) {
    for (int n = k - 1; n >= 0; --n) {
      THVNPolygon2d& pk = polygons.GetItems(k);
      THVNPolygon2d& pn = polygons.GetItems(n);
      const bool clockwise = pk.IsClockwise();
      const auto position = THVNPositionFunc2d::PolyPolyPosition(pk, pn);
      if (clockwise == pn.IsClockwise()) {
        if (position == geom::TPolyPosition::Apart) continue;
        bool ok = true;
        auto united = THVNIntersectFunc2d::MergePolygon(pk, pn, nullptr, geom::kTolerance, &ok);
        if (!ok || united.GetCount() != 1) continue;  // left apart, as they were
        THVNPolygon2d merged = united.GetItems(0);
        // The union takes back the common orientation, because later passes decide between uniting
        // and cutting by it.
        if (merged.IsClockwise() != clockwise) merged.Reverse();
        pn = merged;
        polygons.Delete(k);
        // Polygon k is gone, so the scan for it has to stop here.
        break;
      }
      if (position != geom::TPolyPosition::Inside && position != geom::TPolyPosition::Contains)
        continue;
      // These are copies because both get reoriented for the cut, while the set must stay as it
      // was if the cut fails. Inside means that k lies in n.
      THVNPolygon2d outer = position == geom::TPolyPosition::Inside ? pn : pk;
      THVNPolygon2d inner = position == geom::TPolyPosition::Inside ? pk : pn;
      outer.SetStandardOrientation();
      inner.SetStandardOrientation();
      bool ok = true;
      auto cut = THVNIntersectFunc2d::SubPolygon(outer, inner, nullptr, geom::kTolerance, &ok);
      if (!ok || cut.GetCount() == 0) continue;  // left apart, as they were
      // The outer takes n's place; a hole the cut leaves goes to the end, so that it is not
      // lost and the indexes still to scan keep their polygons.
      pn = cut.GetItems(0);
      polygons.Delete(k);
      for (int i = 1; i < cut.GetCount(); ++i) polygons.Add(cut.GetItems(i));
      break;
    }
  }
}

bool MapFloorToRegion(const zeb::IZEBTable& floors, std::int32_t floorID, std::int32_t regionID,
                      std::int32_t& out) {
  auto floor = floors.ByID(floorID);
  if (!floor) return false;
  // The fallback is set before the search, so true does not tell whether a floor of the region
  // matched.
  out = floorID;
  if (floor->GetAsInteger("RegionID") == regionID) return true;
  const double elevation = floor->GetAsFloat("StructuralElevation");
  for (int i = 0; i < floors.Count(); ++i) {
    auto row = floors.Item(i);
    if (row->GetAsInteger("RegionID") != regionID) continue;
    const double bottom = row->GetAsFloat("StructuralElevation");
    const double top = bottom + row->GetAsInteger("StdFloorCount") * row->GetAsFloat("Height");
    // The upper bound is excluded, so a shared boundary goes to the upper floor: bottom 3, count 2
    // and height 3 cover 3 up to but not including 9.
    if (bottom <= elevation && elevation < top) {
      out = row->ID();
      break;
    }
  }
  return true;
}

double SlopeAngle(const geom::THVNPoint3d& v) {
  // The absolute Z makes up and down equal, so the result lies between 0 and pi/2: (3,4,-5) gives
  // atan2(5,5), which is pi/4.
  return std::atan2(std::sqrt(v.X * v.X + v.Y * v.Y), std::fabs(v.Z));
}

bool IsStraightEdge(const geom::THVNCustomLine2d& curve) {
  if (!curve.IsArc()) return true;
  return static_cast<const geom::THVNArc2d&>(curve).Kind() == geom::THVNArcType::None;
}

double GetFaceTopElevation(const TMXTShape& face, const THVNVector2d& point) {
  const IMXTFaceShape* kind = MXTShapeKinds::AsFaceShape(&face);
  auto& shape = const_cast<TMXTShape&>(face);
  const geom::THVNMultiPolygon2d* outline = shape.GetOutline();
  // This value stands for shapes that are not faces and for empty outlines; the branches below
  // replace it and no longer depend on the point.
  double elevation = face.GetTopElevAt(point);
  if (kind && outline && outline->GetCount() > 0 && outline->GetItems(0).Count() > 0) {
    const THVNPolygon2d& first = outline->GetItems(0);
    if (kind->IsFlatTop()) {
      elevation = face.GetTopElevAt(first.Point(0));
    } else {
      // The lowest point of a sloped plane over the outline lies at a vertex or, on an arc
      // edge, where the arc turns against the slope: sample the arcs finely.
      elevation = 1.7e308;
      for (int p = 0; p < outline->GetCount(); ++p) {
        const THVNPolygon2d& polygon = outline->GetItems(p);
        for (int e = 0; e < polygon.Count(); ++e) {
          auto edge = polygon.GetEdge(e);
          const int steps = edge->IsArc() ? 64 : 1;
          // The end of an edge is left out because the next edge starts there. A straight edge
          // gives its start vertex only; an arc of length 640 is sampled every 10.
          for (int s = 0; s < steps; ++s) {
            const THVNVector2d q =
                THVNPositionFunc2d::PointAtLength(*edge, edge->Length() * s / steps);
            elevation = std::min(elevation, face.GetTopElevAt(q));
          }
        }
      }
    }
  }
  return base::FRound(elevation, 3, 1e-12);
}

void AddEDOMessage(TMXTCheckEDOErrList* list, TMXTElementDrawObj* edo, std::int32_t floorID,
                   const std::string& message) {
  if (!list || message.empty()) return;
  // A list that does not own its infos would leave ours to nobody: it gets the text alone.
  if (!edo || !list->OwnsInfos()) {
    list->Add(message);
    return;
  }
  auto info = std::make_unique<TEDOInfo>();
  info->FloorID = floorID;
  info->Name = edo->GetName();
  info->ElementTypeID = edo->GetElementTypeID();
  info->ElementID = MXTElementDrawObj::GetElementID(*edo);
  info->EDOID = edo->GetEDOID();
  // release() hands the info to the list, which the check above has shown to own its infos.
  list->AddObject(message, info.release());
}

void SendChangeKind2(TMXTUpdateAbleObject* object) {
  if (object) object->Changed(object, eck::Kind(eck::SubRemoved));
}

bool OpenInBrowser(const std::string& target) {
  // The desktop picks the handler; the target is one argument, never shell text.
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    // Waiting reaps the child, which would otherwise stay a zombie, and blocks the caller until
    // xdg-open exits. Its status is not used, and false is returned even after a successful start.
    waitpid(pid, &status, 0);
  }
  return false;
}

}  // namespace mxt::MXTEDOCommon
