#pragma once

// Chains of line elements of one element type (walls, beams, ribbon windows, finishes ...):
// each segment's parent element is the previous segment when the parent has the same element
// type, and its next segment is its first sub-element of that type. Setting a segment's parent
// is how chains are built and cut.
//
// TMXTPolyLineOperator loads the chain of a segment and lists its vertices, intersects two
// chains, joins two chains end to end, reverses a chain, merges neighbouring segments whose
// geometry and elevations continue each other, and cuts a chain at points into separate
// chains. TMXTNet collects the points where chains meet; it is the node net the element merge
// joins line elements through.
//
// Plan geometry in millimetres. Joints between segments and the meeting points of two chains
// are found within 5 mm, everything else within the shared tolerance; parallel tests use 0.002.
// A test that fails leaves chains and links as they were; an overlap of two chains never joins
// them and never makes a node.

#include <memory>
#include <vector>

#include "geom/vector2d.h"
#include "model/elements/element_merge.h"

namespace geom {
class THVNCustomLine2d;
}

namespace mxt {

class TMXTElementDrawObj;

class TMXTPolyLineOperator : public IMXTPolyLineOperator {
 public:
  TMXTPolyLineOperator() = default;
  explicit TMXTPolyLineOperator(TMXTElementDrawObj* segment) { LoadChain(segment); }

  // The previous segment: the parent when it has the segment's element type.
  static TMXTElementDrawObj* GetSameTypeParent(const TMXTElementDrawObj& segment);
  // The next segment: the first sub-element of the segment's element type.
  static TMXTElementDrawObj* GetSameTypeChild(const TMXTElementDrawObj& segment);

  // The whole chain of the segment, head first; clears the split points. Nil: empty.
  void LoadChain(TMXTElementDrawObj* segment);
  int SegmentCount() const { return static_cast<int>(FSegments.size()); }
  TMXTElementDrawObj* Segment(int i) const;
  int IndexOfSegment(const TMXTElementDrawObj* segment) const;
  // 0 <= i <= SegmentCount(): the chain's start, the joints, its end.
  geom::THVNVector2d Vertex(int i) const;
  // The first segment the point lies on, nil when none.
  TMXTElementDrawObj* FindSegmentAt(const geom::THVNVector2d& point) const;
  // Where the two chains meet (5 mm): 0 none, 1 one point, 2 more, 3 an overlap (the points
  // found so far are of no use then).
  int Intersections(const TMXTPolyLineOperator& other,
                    std::vector<geom::THVNVector2d>& points) const;
  // Joins the other chain onto this one when they meet at one point that is an end of each.
  // Ribbon windows and bay windows that meet at an angle join when their elevations are
  // level and equal, or with allowBand whatever their elevations; everything else only where
  // the two end segments can merge.
  bool Join(IMXTPolyLineOperator& other, bool allowBand) override;
  void Reverse();
  // Merges neighbouring segments that continue each other, from the tail to the head.
  void MergeAll();
  static bool SameHead(const TMXTPolyLineOperator& a, const TMXTPolyLineOperator& b);

  // ---- cutting ----
  void AddPoint(const geom::THVNVector2d& point);
  void AddPoints(const std::vector<geom::THVNVector2d>& points);
  void ClearPoints() { FPoints.clear(); }
  const std::vector<geom::THVNVector2d>& Points() const { return FPoints; }
  // With keepReferenceSide, a cut piece that does not hold the reference point must be longer
  // than the segment's minimum length even where cuts are not strict.
  void SetReferencePoint(const geom::THVNVector2d& point) { FReferencePoint = point; }
  void SetKeepReferenceSide(bool value) { FKeepReferenceSide = value; }
  // Cuts the chain at the points: heads receives the heads of the chains it falls into, the
  // chain of the original head last. A point at a vertex only cuts the chain there; a cut that
  // would leave a piece not longer than the segment's width (100 without a section) is dropped,
  // except, unless allStrict, until the first cut succeeds. deleteOriginal: the cut segments go.
  void SplitAtPoints(std::vector<TMXTElementDrawObj*>& heads, bool deleteOriginal, bool allStrict);

  // ---- the element merge's view ----
  bool SamePolyLine(const IMXTPolyLineOperator& other) const override;
  void WriteBack() override { MergeAll(); }
  TMXTElementDrawObj* FirstEDO() const override { return Segment(0); }

 private:
  bool SplitAtPoint(TMXTElementDrawObj& segment, const geom::THVNVector2d& point,
                    TMXTElementDrawObj*& first, TMXTElementDrawObj*& second, bool deleteOriginal,
                    bool strict) const;

  std::vector<geom::THVNVector2d> FPoints;
  std::vector<TMXTElementDrawObj*> FSegments;  // not owned
  geom::THVNVector2d FReferencePoint;
  bool FKeepReferenceSide = false;
};

// A point where line elements meet, with those elements (each once, not owned).
class TMXTNode {
 public:
  explicit TMXTNode(const geom::THVNVector2d& point) : FPoint(point) {}
  const geom::THVNVector2d& Point() const { return FPoint; }
  void AddElement(TMXTElementDrawObj* element);
  const std::vector<TMXTElementDrawObj*>& Elements() const { return FElements; }

 private:
  geom::THVNVector2d FPoint;
  std::vector<TMXTElementDrawObj*> FElements;
};

class TMXTNet : public IMXTPolyLineNet {
 public:
  // The nodes where the chains of the elements meet, pair by pair.
  void Build(const std::vector<TMXTElementDrawObj*>& elements);
  TMXTNode& FindOrAddNode(const geom::THVNVector2d& point);
  int NodeCount() const { return static_cast<int>(FNodes.size()); }
  TMXTNode& Node(int i) const { return *FNodes[static_cast<std::size_t>(i)]; }

  // The elements connected through nodes, each group in list order.
  std::vector<std::vector<TMXTElementDrawObj*>> GroupNets(
      const std::vector<TMXTElementDrawObj*>& edos) override;
  std::unique_ptr<IMXTPolyLineOperator> CreateOperator(TMXTElementDrawObj& edo) override;

 private:
  std::vector<std::unique_ptr<TMXTNode>> FNodes;
};

namespace MXTPolyLine {
// The node net the element merge joins line elements through.
std::unique_ptr<IMXTPolyLineNet> CreateNodeNet();
}  // namespace MXTPolyLine

}  // namespace mxt
