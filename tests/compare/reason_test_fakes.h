#pragma once

// Adapters for the reason and quantity analyses: the relation builder's fake adapter with
// units, room finishes, a standard-floor count and a property answer of the test's choosing.

#include <memory>
#include <stdexcept>
#include <string>

#include "relation_fakes.h"

namespace vpq::test {

// Property answers: same or not; a props adapter that must not be asked raises.
class TAnswerProps : public TFakeProps {
 public:
  enum class TAnswer { Same, Differ, MustNotAsk };
  explicit TAnswerProps(TAnswer answer) : TFakeProps(0), FAnswer(answer) {}
  bool HasSameProps(const IORVAPQPropsAdapter&,
                    std::shared_ptr<TVPQPropertyCompareCondition>) const override {
    if (FAnswer == TAnswer::MustNotAsk) throw std::logic_error("properties asked");
    return FAnswer == TAnswer::Same;
  }

 private:
  TAnswer FAnswer;
};

class TAnalysisAdapter : public TFakeAdapter {
 public:
  TVPQAdapterList Units, Children;
  std::int32_t StdFloors = 1;
  std::string TypeDescription;
  TAnswerProps::TAnswer Props = TAnswerProps::TAnswer::Same;

  const TVPQAdapterList& GetUnitAdapters() const override { return Units; }
  const TVPQAdapterList& GetChildAdapters() const override { return Children; }
  std::int32_t StdFloorCount() const override { return StdFloors; }
  std::string GetElementTypeDescription() const override { return TypeDescription; }
  std::shared_ptr<IORVAPQPropsAdapter> GetPropsAdapter() override {
    return std::make_shared<TAnswerProps>(Props);
  }
};

inline std::shared_ptr<TAnalysisAdapter> MakeAdapter(
    int edoID, int type, TAnswerProps::TAnswer props = TAnswerProps::TAnswer::Same) {
  auto a = std::make_shared<TAnalysisAdapter>();
  a->EDOID = edoID;
  a->ElementID = edoID;
  a->Type = type;
  a->Props = props;
  return a;
}

}  // namespace vpq::test
