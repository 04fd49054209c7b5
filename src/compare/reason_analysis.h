#pragma once

// Why the quantities of a compared pair differ, told in one word. The reason flags are bits
// of one byte; a difference without any flag is put down to the quantity expressions.
// A strategy pairs the drawn elements of both sides geometrically, compares their properties
// and then their plan lengths and areas; a context runs one strategy.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compare/compare_item.h"
#include "geom/vector2d.h"

namespace vpq {

inline constexpr std::uint8_t kRfPosition = 1;
inline constexpr std::uint8_t kRfProperty = 2;
inline constexpr std::uint8_t kRfSketch = 8;
inline constexpr std::uint8_t kRfWork = 0x10;

inline constexpr char kReasonPosition[] = "位置不匹配";
inline constexpr char kReasonProperty[] = "属性";
inline constexpr char kReasonSketch[] = "示意图";
inline constexpr char kReasonWork[] = "做法";
inline constexpr char kReasonExpression[] = "计算式";

// The one text of a flag set: property before sketch before position; empty for none.
std::string DescribeReasonFlags(std::uint8_t flags);

// Element types built of units, whose units are compared one by one.
bool IsUnitBuiltType(std::int32_t elementTypeID);

// One B candidate of an A line and how much of the A line it covers (mm).
struct TIntersectEdo {
  std::shared_ptr<IORVAPQEdoAdapter> Edo;
  double OverlapLength = 0;
};
using TIntersectEdoArray = std::vector<TIntersectEdo>;

class TVPQBaseReasonAnalyzeStrategy {
 public:
  // condition may be empty; offset moves an A element into B's coordinates.
  TVPQBaseReasonAnalyzeStrategy(std::shared_ptr<TVPQPropertyCompareCondition> condition,
                                const geom::THVNVector2d& offset)
      : FCondition(std::move(condition)), FOffset(offset) {}
  virtual ~TVPQBaseReasonAnalyzeStrategy() = default;

  // Position when a side is empty; else the pairing, then (with no flag yet) the plan
  // lengths and areas.
  void Analyze(const IORVAPQEDOCompareItem& a, const IORVAPQEDOCompareItem& b, std::uint8_t& flags);

  // Sums of the rounded axis lengths of line elements, and of the outline areas of all
  // elements when one side has a face element.
  static void CompareLengths(const TVPQAdapterList& a, const TVPQAdapterList& b,
                             std::uint8_t& flags);
  static void CompareAreas(const TVPQAdapterList& a, const TVPQAdapterList& b, std::uint8_t& flags);

 protected:
  virtual void PairItems(const IORVAPQEDOCompareItem&, const IORVAPQEDOCompareItem&,
                         std::uint8_t&) {}

  std::shared_ptr<TVPQPropertyCompareCondition> FCondition;
  geom::THVNVector2d FOffset;
};

class TVPQExtReasonAnalyzeStrategy : public TVPQBaseReasonAnalyzeStrategy {
 public:
  using TVPQBaseReasonAnalyzeStrategy::TVPQBaseReasonAnalyzeStrategy;

  // Units first (a different count or unit is a property difference), then the props
  // adapters under the condition.
  void CompareProps(IORVAPQEdoAdapter& a, IORVAPQEdoAdapter& b, std::uint8_t& flags);
  bool SameSubUnits(IORVAPQEdoAdapter& a, IORVAPQEdoAdapter& b);
  // Replaces each A line's related adapters with the best run of the B lines along it.
  void PairLines(const TVPQAdapterList& a, const TVPQAdapterList& b);
  // The best run of sorted candidates for a line of the given length; empty when no run
  // scores above 0.
  static TIntersectEdoArray BestRun(const TIntersectEdoArray& sorted, double lineLength,
                                    const std::vector<double>& candidateLengths);

 protected:
  void PairItems(const IORVAPQEDOCompareItem& a, const IORVAPQEDOCompareItem& b,
                 std::uint8_t& flags) override;

 private:
  mxt::TMXTElementDrawObj* FCurrentEdo = nullptr;
};

// Runs one strategy, owned elsewhere.
class TVPQReasonAnalyzeContext {
 public:
  explicit TVPQReasonAnalyzeContext(TVPQBaseReasonAnalyzeStrategy* strategy)
      : FStrategy(strategy) {}
  void Analyze(const IORVAPQEDOCompareItem& a, const IORVAPQEDOCompareItem& b,
               std::uint8_t& flags) {
    FStrategy->Analyze(a, b, flags);
  }

 private:
  TVPQBaseReasonAnalyzeStrategy* FStrategy;
};

}  // namespace vpq
