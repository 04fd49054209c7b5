#pragma once

// Elements of one kind do not overlap: a new isolated column finish gives up the heights its
// column's other finishes already take (or takes them from those), and a piece placed
// against a host gets its elevations as texts relative to that host.

#include <memory>
#include <utility>
#include <vector>

#include "geom/polygon.h"

namespace mxt {

class TMXTCheckEDOErrList;
class TMXTElementDrawObj;
class TMXTIsolatedColumnFinishEDO;
class TMXTModelChange;

namespace MXTEDOSplit {

using TInterval = std::pair<double, double>;  // from, to (mm)

// The parts of [from, to] that none of the taken intervals covers, in order.
std::vector<TInterval> FreeParts(double from, double to, std::vector<TInterval> taken);

// Writes the element's elevation texts for the given bottoms and tops (mm), relative to its
// floor or host as its kind keeps them; nothing unless startTop > startBottom.
void UpdateElevations(TMXTElementDrawObj& edo, bool doTop, bool doBottom, double startBottom,
                      double endBottom, double startTop, double endTop);
void SetElevations(TMXTElementDrawObj& edo, bool doTop, bool doBottom, double bottom, double top);

}  // namespace MXTEDOSplit

inline constexpr char kMsgNoSplitIntoMany[] = "一个图元不允许被分割为多个图元";
// The undo caption of a split that a drawing or a change of an element brings about.
inline constexpr char kCaptionSplitEDO[] = "分割重叠图元";

namespace MXTEDOSplit {
// One undo step around the caller's change of the element's model, or nothing when the model
// takes no changes now (or joins the step already open).
std::unique_ptr<TMXTModelChange> OpenChange(const TMXTElementDrawObj& edo, const char* caption);
}  // namespace MXTEDOSplit

class TMXTEDOSplitHelper {
 public:
  // After an element is drawn or changed: faces (rooms and sumps aside) cut against the
  // same-kind faces they overlap, column finishes by height, line elements against the
  // same-kind lines they run along, wall face finishes and dados at open balconies and over
  // older wall face finishes. One undo step. Nothing for an element without a valid shape.
  static void SplitByHosts(TMXTElementDrawObj& edo, bool display, TMXTCheckEDOErrList* errors);
  // SplitFaceByOverlaps (below) with the element's neighbours in its model's box tree.
  static void SplitFaceByOverlaps(TMXTElementDrawObj& edo, TMXTCheckEDOErrList* errors);
  // A line element drawn along same-kind lines (walls, insulating walls and parapets as one
  // kind) keeps the stretches they leave free: the first as itself, each further one as a new
  // element (kept when it validates). Lintels and CAD objects are never cut. The element
  // and its new pieces.
  static std::vector<TMXTElementDrawObj*> SplitLineByOverlaps(TMXTElementDrawObj& edo, bool display,
                                                              TMXTCheckEDOErrList* errors);
  // A wall face finish (with InnerOuterFlag set) or dado does not run through an open
  // balcony: it keeps the stretches outside, and a wall face finish gets pieces below and
  // above the balcony where the wall reaches more than 50 beyond it. The element (when it
  // stays valid) and its new pieces; empty when no open balcony lies on it.
  static std::vector<TMXTElementDrawObj*> SplitByOpenBalconies(TMXTElementDrawObj& edo,
                                                               TMXTCheckEDOErrList* errors);
  // A new wall face finish wins over the older wall face finishes and dados of the same face
  // it overlaps: each is replaced by pieces of what the new one leaves of its band (cut
  // vertically at every corner, dados also horizontally); one wholly covered stays. The pieces.
  static std::vector<TMXTElementDrawObj*> CutOverlappedWallFaceFinishes(TMXTElementDrawObj& edo);
  // The cells a band region falls into when cut vertically at the lengths of its corners,
  // and also horizontally at their elevations with bothWays; each as (from, to) along the
  // band with the bottoms and tops at both ends.
  struct TBandCell {
    double From = 0, To = 0, StartBottom = 0, StartTop = 0, EndBottom = 0, EndTop = 0;
  };
  static std::vector<TBandCell> BandCells(const geom::THVNMultiPolygon2d& region, bool bothWays);

  // A face element drawn over same-kind faces on its floor: it keeps only what they leave
  // free; drawn wholly inside one, it cuts that one instead (a hole when it lies within).
  // A cut that would leave several parts adds kMsgNoSplitIntoMany and changes nothing.
  static void SplitFaceByOverlaps(TMXTElementDrawObj& edo,
                                  const std::vector<TMXTElementDrawObj*>& neighbours,
                                  TMXTCheckEDOErrList* errors);
  // Finishes of one column may not share heights: the finish is cut to what its siblings
  // leave free; when nothing is left, the siblings are cut by it instead. Free parts after
  // the first become new finishes in the finish's container. The number of free parts.
  static int SplitColumnFinishByHeight(TMXTIsolatedColumnFinishEDO& finish);
  // Cuts one finish to the heights the listed ones leave free.
  static int CutByHeight(TMXTIsolatedColumnFinishEDO& finish,
                         const std::vector<TMXTIsolatedColumnFinishEDO*>& others);
};

}  // namespace mxt
