#pragma once

// Line calculators: where linear elements meet at their ends, their edge lines are cut or
// extended at the joins. For one element they give its three plan lines (centre, left edge,
// right edge) cut at both ends, with the ids of the elements joined there; and they find an
// element's line neighbours, the eaves meeting at one joint, whether two line elements
// overlap in height, and how far a line may be extended. Millimetres; angles in radians.
//
// An element X of width W and axis offset O (axis to left edge) has its left edge line at the
// axis offset by -O, its right edge line at W - O and its centre line at W / 2 - O. Its band
// is the plan rectangle between the edge lines; its section at an end is the straight line
// across it from edge to edge at that end of the axis.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/element_types.h"
#include "model/geometry/line_shape.h"

namespace mxt {

class IMXTEDOBoxTreeService;
class TMXTElementDrawObj;

// Walls that tell the calculators their kind: of kind 2 only kind-2 neighbours count (kind 1
// when there are none), the others see neighbours of kind 1 and those that tell no kind.
class IMXTWallLineEdoInfo {
 public:
  virtual ~IMXTWallLineEdoInfo() = default;
  virtual int GetWallKind() const = 0;
};

// The ids of the elements joined at each end of a line, and whether that end stayed open
// (not both edge lines joined).
class TMXTConnectedEdoIDInfo {
 public:
  bool HasStartID(std::int32_t id) const;
  bool HasEndID(std::int32_t id) const;
  // The first id of the list that differs from the argument, -1 when none.
  std::int32_t OtherStartID(std::int32_t id) const;
  std::int32_t OtherEndID(std::int32_t id) const;
  bool IsStartOpen() const { return StartOpen; }
  bool IsEndOpen() const { return EndOpen; }

  std::vector<std::int32_t> StartIDs;
  std::vector<std::int32_t> EndIDs;
  bool StartOpen = true;
  bool EndOpen = true;
};

// Compares two elements at a point: -1, 0 or 1.
using TMXTLineCompare = std::function<int(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b,
                                          const geom::THVNVector2d& point)>;

// The three lines of an element with its ends cut at the joins; each the caller's.
struct TMXTLineResult {
  std::unique_ptr<geom::THVNCustomLine2d> Center;
  std::unique_ptr<geom::THVNCustomLine2d> Left;
  std::unique_ptr<geom::THVNCustomLine2d> Right;
  std::shared_ptr<TMXTConnectedEdoIDInfo> Connected;
};

class TMXTLineCalculator {
 public:
  // Null comparisons take the defaults: top and bottom elevations of the line shapes at the
  // point, compared within the model tolerance; the first comparison answers 0.
  TMXTLineCalculator(IMXTLineEdoInfoProvider& provider, bool useAltEnds, bool altWidths,
                     TMXTLineCompare bottomCompare, TMXTLineCompare topCompare,
                     TMXTLineCompare firstCompare, const IMXTLineEdoInfo& info);
  virtual ~TMXTLineCalculator() = default;

  // False, with no lines, when an edge line cannot be made (an arc side past its centre).
  bool ComputeLines(TMXTLineResult& result);

  // How two line elements join (codes 1..15, see the .cpp).
  static std::uint8_t JoinKind(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b, bool altWidths);

  // Sign of the top elevations of the two line shapes at the point (then the bottoms).
  static int CompareTops(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b,
                         const geom::THVNVector2d& point);
  static int CompareBottoms(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b,
                            const geom::THVNVector2d& point);

 protected:
  // New end points of the three lines while an end is worked out.
  struct TLineEnds {
    geom::THVNVector2d LeftStart, LeftEnd, RightStart, RightEnd, CenterStart, CenterEnd;
  };
  struct TLines {
    std::unique_ptr<geom::THVNCustomLine2d> Center, Left, Right;
  };

  virtual void ComputeEnd(const TLines& lines, TLineEnds& ends, bool atStart,
                          TMXTConnectedEdoIDInfo& ids) = 0;

  bool FUseAltEnds;
  bool FAltWidths;
  TMXTLineCompare FFirstCompare;
  TMXTLineCompare FTopCompare;
  TMXTLineCompare FBottomCompare;
  const IMXTLineEdoInfo& FInfo;
  IMXTLineEdoInfoProvider& FProvider;
};

// The calculator of eave midlines: joins at every end by priority and by the join's kind.
class TMXTMidlineCalculator : public TMXTLineCalculator {
 public:
  using TMXTLineCalculator::TMXTLineCalculator;

 protected:
  void ComputeEnd(const TLines& lines, TLineEnds& ends, bool atStart,
                  TMXTConnectedEdoIDInfo& ids) override;
  // The elements that meet Info at the joint, from the candidates (Info among them).
  virtual std::vector<const IMXTLineEdoInfo*> GroupAtJoint(
      std::vector<const IMXTLineEdoInfo*> candidates, const geom::THVNVector2d& point);
  // 1: Info takes precedence over K at the point, -1: K over Info, 0: neither.
  virtual int ComparePriority(const IMXTLineEdoInfo& info, const IMXTLineEdoInfo& other,
                              const geom::THVNVector2d& point);
  // The candidates dominating Info, else those of equal priority; true when none dominates.
  virtual bool FilterByPriority(const std::vector<const IMXTLineEdoInfo*>& candidates,
                                const geom::THVNVector2d& point,
                                std::vector<const IMXTLineEdoInfo*>& result);

 private:
  // The two edge lines joined to K (true when both joined) or run across it.
  bool JoinBoth(const TLines& lines, TLineEnds& ends, bool atStart, const IMXTLineEdoInfo& k);
  void CrossBoth(const TLines& lines, TLineEnds& ends, bool atStart, const IMXTLineEdoInfo& k);
  // The neighbour handled as a single one of equal priority.
  void JoinOrCross(const TLines& lines, TLineEnds& ends, bool atStart, const IMXTLineEdoInfo& k,
                   std::vector<std::int32_t>& endIDs, bool& open);
  const IMXTLineEdoInfo* SelectMostPerpendicular(
      const IMXTLineEdoInfo& info, const std::vector<const IMXTLineEdoInfo*>& candidates,
      const geom::THVNVector2d& point);
};

// Resolves the box tree of an element's container (the model's wiring sets it).
using TMXTLineBoxTreeResolver = std::function<IMXTEDOBoxTreeService*(const TMXTElementDrawObj&)>;

namespace MXTLineCalculatorImpl {

void SetBoxTreeResolver(TMXTLineBoxTreeResolver resolver);

// The elements of the given types whose line shapes touch or overlap the element's in plan
// and in height, in the box tree's order; empty without a box tree.
std::vector<std::int32_t> FindLineNeighbours(const IMXTLineEdoInfo& info,
                                             const TMXTElementTypeSet& types);
// The line info of an element id in the same model as the info's element; nil when it went.
IMXTLineEdoInfo* LineInfoOfID(const IMXTLineEdoInfo& info, std::int32_t edoID);

using TMXTChainSource =
    std::function<std::vector<IMXTLineEdoInfo*>(IMXTLineEdoInfo& current, bool atStart)>;
// The eaves meeting at one end of the element, reached from joint to joint: those joined at
// that end, then those joined at their ends that meet there, and so on; only those
// overlapping the element in height by more than 0.1 stay. source, when given, lists an
// element's candidates instead of its connection search.
std::vector<IMXTLineEdoInfo*> GetConnectedChain(IMXTLineEdoInfo& info,
                                                const TMXTElementTypeSet& types, bool atStart,
                                                const TMXTChainSource& source = {});
// The height ranges of the two line elements overlap by more than minimum where their axes
// meet (or beside A's ends when they do not).
bool HasVerticalOverlap(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b, double minimum);
// How far the curve may be extended at each end.
void GetExtendLength(const geom::THVNCustomLine2d& curve, double& atStart, double& atEnd,
                     int elementType);

// The band, the section at an end, and the three lines of an element.
geom::THVNPolygon2d Band(const IMXTLineEdoInfo& x, bool altWidths = false);
geom::THVNLine2d Section(const IMXTLineEdoInfo& x, bool atStart, bool altWidths = false);

}  // namespace MXTLineCalculatorImpl

}  // namespace mxt
