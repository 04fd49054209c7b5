#pragma once

// Axis intersections: every point where the axes of the model's axis grids and auxiliary
// axes meet, kept in a list, the named ones also in a point quadtree for nearest lookups.
// Positions in a takeoff model are named after them ("<A+300,1-150>").
//
// The axis elements implement the interfaces below (the axis-grid element, its axes and
// the auxiliary axes); this unit relies on nothing else of them. Coordinates are model
// millimetres, angles radians; every comparison uses the shared tolerance.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "geom/curve.h"
#include "geom/vector2d.h"

namespace mxt {

class IMXTAxisGridEDO;

// One axis (an axis of a grid or an auxiliary axis).
class IMXTCustomAxis {
 public:
  virtual ~IMXTCustomAxis() = default;
  virtual bool TakesPartInIntersections() const = 0;
  virtual std::string GetAxisName() const = 0;
  // Owned by the axis.
  virtual const geom::THVNCustomLine2d* GetDisplayCurve() const = 0;
  // A new curve the caller owns; nil when the axis has none.
  virtual std::unique_ptr<geom::THVNCustomLine2d> NewIntersectionCurve() const = 0;
  // The grid element that owns an axis of a grid; nil for an auxiliary axis.
  virtual IMXTAxisGridEDO* GetOwnerGrid() const = 0;
};

// An axis-grid element and the axis grid bound to it.
class IMXTAxisGridEDO {
 public:
  virtual ~IMXTAxisGridEDO() = default;
  // The axis elements built so far, owned by the grid element.
  virtual int GetAxisCount() const = 0;
  virtual IMXTCustomAxis* GetAxis(int index) const = 0;
  // 0 orthogonal, 1 arc, 2 diagonal.
  virtual int GetGridKind() const = 0;
  // Radians; 0 for a multiple of half pi.
  virtual double GetNormalizedRotation() const = 0;
  // The number of axes of the bound axis grid.
  virtual int GetBoundAxisCount() const = 0;
  virtual std::int32_t GetEDOID() const = 0;
  virtual bool IsDeleted() const = 0;
};

// An auxiliary axis element.
class IMXTAssitAxisEDO : public IMXTCustomAxis {
 public:
  // Rebuilds its axis lines from its axis text; a bad text raises.
  virtual void RebuildAxisLines() = 0;
  // Set by the container while loading; the first change notice afterwards clears it.
  virtual bool GetLoadMark() const = 0;
  virtual void SetLoadMark(bool value) = 0;
};

// Lists of element references (not owned), in insertion order, without duplicates.
template <class T>
class TMXTAxisRefList {
 public:
  // An element already present is not added again.
  void Add(T* item) {
    if (item && IndexOf(item) < 0) FItems.push_back(item);
  }
  void Remove(T* item) { std::erase(FItems, item); }
  void Clear() { FItems.clear(); }
  int IndexOf(const T* item) const {
    for (int i = 0; i < GetCount(); ++i)
      if (FItems[i] == item) return i;
    return -1;
  }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  T* GetItem(int index) const { return FItems.at(index); }

 private:
  std::vector<T*> FItems;
};
using TAxisGridEDOContainer = TMXTAxisRefList<IMXTAxisGridEDO>;
using TAssisAxisContainer = TMXTAxisRefList<IMXTAssitAxisEDO>;

// One axis taking part in an intersection.
struct TMXTAxisInfo {
  IMXTCustomAxis* Axis = nullptr;                 // not owned
  const geom::THVNCustomLine2d* Curve = nullptr;  // the axis's display curve
  std::string GetName() const { return Axis ? Axis->GetAxisName() : std::string(); }
};

struct TMXTAxisInt {
  // The grid both axes belong to; the lower EDOID for axes of two grids; the grid for a
  // grid axis and an auxiliary axis; kNoOwner for two auxiliary axes.
  std::int32_t OwnerID = 0;
  TMXTAxisInfo AxisInfo1;
  TMXTAxisInfo AxisInfo2;
  geom::THVNVector2d Point;
  // Orientation of the local axis frame at the point.
  double Angle = 0;
  // The radius of the first arc of non-zero radius among the two display curves, else 0.
  double Radius = 0;

  static constexpr std::int32_t kNoOwner = 2147483647;
};

// A point quadtree over the named intersections (both axis names non-empty). A second
// intersection at a point already in the tree stays out: the first one represents it.
class TMXTAxisIntsTree {
 public:
  TMXTAxisIntsTree() = default;
  ~TMXTAxisIntsTree();
  TMXTAxisIntsTree(const TMXTAxisIntsTree&) = delete;
  TMXTAxisIntsTree& operator=(const TMXTAxisIntsTree&) = delete;

  void Add(const TMXTAxisInt* intersection);
  void Clear();
  // The nearest named intersection, without distance limit; nil for an empty tree. Among
  // equally near ones the first visited wins.
  const TMXTAxisInt* FindNearest(const geom::THVNVector2d& point) const;
  // The same answer by visiting the tree node by node, as the definition goes.
  const TMXTAxisInt* FindNearestByVisit(const geom::THVNVector2d& point) const;
  // The code of p's quadrant relative to a node at n (0: the same point).
  static int QuadrantOf(const geom::THVNVector2d& p, const geom::THVNVector2d& n);
  int NodeCount() const;

 private:
  struct TNode {
    std::unique_ptr<TNode> Children[4];
    geom::THVNVector2d Point;
    const TMXTAxisInt* AxisInt = nullptr;
    const TNode* Parent = nullptr;
    int ChildIndex = -1;  // which child of Parent this node is
    int Depth = 0;
  };
  // Axis intersections arrive grid line by grid line, so the quadtree is deep and narrow and a
  // visit reaches the query's neighbourhood late. The nearest distance and every node at it
  // come from a balanced two-dimensional tree over the same points, built at the first query;
  // the visit's order then decides among them, as long as the visit surely reaches them all.
  struct TKdItem {
    double X, Y;
    const TNode* Node;
  };
  struct TTies;
  void BuildIndex() const;
  // Lowers best to the nearest distance in the index range and collects the nodes at it.
  void SearchIndex(const geom::THVNVector2d& p, std::size_t begin, std::size_t end, bool byX,
                   double& best, TTies& ties) const;
  // Whether the visit surely reaches node, given that no node is nearer than distance.
  static bool VisitReaches(const geom::THVNVector2d& p, const TNode& node, double distance);
  // Whether the visit reaches a before b.
  static bool VisitedBefore(const geom::THVNVector2d& p, const TNode& a, const TNode& b);

  std::unique_ptr<TNode> FRoot;
  mutable std::mutex FIndexLock;
  mutable std::atomic<bool> FIndexed{false};
  mutable bool FIndexUsable = false;  // every point finite
  mutable std::vector<TKdItem> FIndex;
};

// The result list; it owns its intersections.
class TMXTAxisInts {
 public:
  TMXTAxisInts() = default;
  TMXTAxisInts(const TMXTAxisInts&) = delete;
  TMXTAxisInts& operator=(const TMXTAxisInts&) = delete;

  // Appends (nil ignored) and offers the intersection to the tree.
  void Add(std::unique_ptr<TMXTAxisInt> intersection);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  const TMXTAxisInt& GetItem(int index) const { return *FItems.at(index); }
  const TMXTAxisIntsTree& GetTree() const { return FTree; }

 private:
  std::vector<std::unique_ptr<TMXTAxisInt>> FItems;
  TMXTAxisIntsTree FTree;
};

class TAxisIntsCalculator {
 public:
  // Clears result. auxAxes may be nil.
  TAxisIntsCalculator(const TAxisGridEDOContainer& grids, TMXTAxisInts& result,
                      const TAssisAxisContainer* auxAxes);

  // Appends every intersection found (without clearing the list first). Pairs of grids are
  // met once, when the later of the two is reached; a grid whose axis elements are not all
  // built takes part in nothing.
  void Calculate();

 private:
  void CalcGrid(IMXTAxisGridEDO& grid);
  void CalcWithinGrid(IMXTAxisGridEDO& grid);
  void CalcAxisWithGrid(IMXTAxisGridEDO& grid, IMXTCustomAxis& axis, std::int32_t owner);
  void CalcAuxPair(IMXTCustomAxis& later, IMXTCustomAxis& earlier);
  const geom::THVNCustomLine2d* CurveOf(const IMXTCustomAxis& axis);
  void AddInt(IMXTCustomAxis& first, IMXTCustomAxis& second, const geom::THVNVector2d& point,
              std::int32_t owner, double angle);
  static bool IsComplete(const IMXTAxisGridEDO& grid);

  std::unordered_map<const IMXTCustomAxis*, std::unique_ptr<geom::THVNCustomLine2d>> FCurveCache;
  const TAxisGridEDOContainer& FGrids;
  const TAssisAxisContainer* FAuxAxes;
  TMXTAxisInts& FResult;
};

namespace MXTAxisInts {
// The radius of the first of the two curves that is an arc of non-zero radius, else 0.
double RadiusOf(const geom::THVNCustomLine2d* first, const geom::THVNCustomLine2d* second);
}  // namespace MXTAxisInts

}  // namespace mxt
