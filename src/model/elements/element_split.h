#pragma once

// Elements of one kind do not overlap: a new isolated column finish gives up the heights its
// column's other finishes already take (or takes them from those), and a piece placed
// against a host gets its elevations as texts relative to that host.

#include <utility>
#include <vector>

namespace mxt {

class TMXTCheckEDOErrList;
class TMXTElementDrawObj;
class TMXTIsolatedColumnFinishEDO;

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

class TMXTEDOSplitHelper {
 public:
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
