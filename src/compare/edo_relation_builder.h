#pragma once

// Decides which elements of the audit side (A) stand opposite which elements of the
// submitted side (B), floor pair by floor pair, and groups them into compare results:
//   1. same kind overlapping in 3D (lines and faces fall back to the best overlay);
//   2. comparable types (wall and parapet, beam and foundation beam, ...), in two stages;
//   3. slab holes by section;
//   4. what is still unrelated, by plan only;
// then what no pass took gets a result of its own side (openings and slab holes of one
// section share one). After all floor pairs the elements hanging on others (ceilings,
// column finishes, wall finishes, skirtings, insulating layers, openings in walls) are
// paired through the pairs of their hosts.
//
// The builder keeps no state between runs: it works on the adapters' relation indexes and
// in-area flags and on the result container it returns. It runs on the compare thread while
// nothing else touches the adapters; with the run's threads, floor pairs run side by side and
// each pass works out its queries and tests ahead in chunks, relating in the one-thread order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/compare_result.h"

namespace mxt {
class TMXTElementDrawObj;
}
namespace orva {
class IORVAProgressBarIntf;
}

namespace vpq {

class IVPQProject;

inline constexpr char kMsgRelationProgress[] = "%s:(%d/%d)图元";

// With threads to spare, a pass over a floor pair's elements (and the children pass over the
// results) is split into chunks of this many elements, worked out side by side; lists shorter
// than two chunks run on one thread.
inline constexpr std::size_t kRelationPassChunk = 8;

// Makes the compare result of an A adapter and a B adapter, either of which may be nil. The
// run passes one that makes element compare results over its data pool and property
// condition; PlainResult makes results of two compare items.
using TVPQCompareResultMaker = std::function<std::shared_ptr<IORVAPQCompareResult>(
    std::shared_ptr<IORVAPQEdoAdapter> a, std::shared_ptr<IORVAPQEdoAdapter> b)>;

// What MakeRelation did.
enum class TVPQRelationStep { None, Created, AJoinedB, BJoinedA, Merged };

// What a side's check list says of an element a failed floor pair left out, before the cause.
inline constexpr char kMsgElementLeftOutOfTheRun[] = "对比计算出错，该构件未计入对比结果：";

// An element that a failed floor pair left without any result, with what failed.
struct TVPQUnfinishedElement {
  std::shared_ptr<IORVAPQEdoAdapter> Adapter;
  bool IsAudit = true;
  std::string Cause;
};

class TVPQEdoRelationBuilder {
 public:
  // Runs every pass over the floor pairs named by their captions (unknown captions are
  // skipped) and answers the results. A failure inside one floor pair ends only that floor
  // pair; the elements it leaves without a result go into unfinished (when given) with the
  // failure's message, so that the run can name them. A failure after all floor pairs goes to
  // the caller. Also installs SameOpening as the compare items' opening test.
  static std::unique_ptr<TORVACompareResultContainer> Build(
      IVPQProject& project, const TVPQCompareResultMaker& makeResult,
      orva::IORVAProgressBarIntf* progress, const std::vector<std::string>& floorCodes,
      std::vector<TVPQUnfinishedElement>* unfinished = nullptr);

  // Puts a and b into one compare result: a new one when both are unrelated, else the
  // unrelated one joins the other's result, or b's result merges into a's, as far as the
  // receiving result can take it.
  static TVPQRelationStep MakeRelation(const std::shared_ptr<IORVAPQEdoAdapter>& a,
                                       const std::shared_ptr<IORVAPQEdoAdapter>& b,
                                       TORVACompareResultContainer& results,
                                       const TVPQCompareResultMaker& makeResult);

  // Whether two openings of walls have the same size and form.
  static bool SameOpening(mxt::TMXTElementDrawObj& o, mxt::TMXTElementDrawObj& p);

  // A result of the two adapters' compare items.
  static std::shared_ptr<IORVAPQCompareResult> PlainResult(std::shared_ptr<IORVAPQEdoAdapter> a,
                                                           std::shared_ptr<IORVAPQEdoAdapter> b);

  // Makes SameOpening the test the opening compare items use.
  static void InstallOpeningTest();
};

}  // namespace vpq
