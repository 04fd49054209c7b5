/*
 * Supplies the analyses with elements and quantities that a test sets by plain assignment. An
 * adapter answers from its public fields and hands out a property object that gives one fixed
 * reply, while the source looks its rows up by id in maps. Tests fill fields and maps first and
 * run the analysis afterwards, because each answer is read at the moment of the call.
 */
#pragma once

// Adapters for the reason and quantity analyses: the relation builder's fake adapter with
// units, room finishes, a standard-floor count and a property answer of the test's choosing.

#include <memory>
#include <stdexcept>
#include <string>

#include <map>
#include <optional>

#include "compare/edo_analyzer.h"
#include "relation_fakes.h"

namespace vpq::test {

// Property answers: same or not; a props adapter that must not be asked raises.
class TAnswerProps : public TFakeProps {
 public:
  enum class TAnswer { Same, Differ, MustNotAsk };
  explicit TAnswerProps(TAnswer answer) : TFakeProps(0), FAnswer(answer) {}
  bool HasSameProps(const IORVAPQPropsAdapter&,
                    std::shared_ptr<TVPQPropertyCompareCondition>) const override {
    // Raising makes an unwanted comparison stop the test; a plain false would look like an
    // ordinary difference.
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
  // Each call builds a new object from the current Props, so a later change reaches only later
  // calls. The inherited Shape is not passed on: here the property "Shape" reads 0 whatever the
  // field holds.
  std::shared_ptr<IORVAPQPropsAdapter> GetPropsAdapter() override {
    return std::make_shared<TAnswerProps>(Props);
  }
};

// One number serves as both ids: 7 gives EDOID 7, ElementID 7 and the name "e7". Set ElementID
// afterwards where several adapters belong to one element.
inline std::shared_ptr<TAnalysisAdapter> MakeAdapter(
    int edoID, int type, TAnswerProps::TAnswer props = TAnswerProps::TAnswer::Same) {
  auto a = std::make_shared<TAnalysisAdapter>();
  a->EDOID = edoID;
  a->ElementID = edoID;
  a->Type = type;
  a->Props = props;
  return a;
}

// Quantities, dictionary rows and work items of one side, as the test fills them.
class TFakeSource : public IVPQEDOQtySource {
 public:
  std::map<int, mxt::TMXTReportQtyRecordDynArray> Reports;
  std::map<int, mxt::TMXTEDOQtyRecordDynArray> Work;
  std::map<std::pair<int, std::string>, TVPQQtyDictEntry> Dict;
  std::map<int, TBillRecord> Bills;
  std::map<int, TNormRecord> Norms;

  mxt::TMXTReportQtyRecordDynArray GetReportQty(bool, std::int32_t id) override {
    // An unknown id yields an empty list, and the subscript also inserts that empty entry into the
    // map.
    return Reports[id];
  }
  mxt::TMXTEDOQtyRecordDynArray GetEDOQty(bool, std::int32_t id) override { return Work[id]; }
  std::optional<TVPQQtyDictEntry> QtyDictRow(std::int32_t type, const std::string& code) override {
    auto it = Dict.find({type, code});
    return it == Dict.end() ? std::nullopt : std::optional(it->second);
  }
  std::unique_ptr<TBillRecord> BillOf(std::int32_t id, std::int32_t) override {
    auto it = Bills.find(id);
    if (it == Bills.end()) return nullptr;
    auto r = std::make_unique<TBillRecord>();
    // The bill is copied piecewise: the base part, then the fields named below. Anything else a
    // test sets on the stored bill does not reach the caller, and the id asked for replaces the
    // stored WorkQtyItemID.
    static_cast<TBaseRecord&>(*r) = it->second;
    r->QtyExpr = it->second.QtyExpr;
    r->MeasureItem = it->second.MeasureItem;
    r->Kind = it->second.Kind;
    r->Spec.Items = it->second.Spec.Items;
    r->WorkQtyItemID = id;
    return r;
  }
  std::unique_ptr<TNormRecord> NormOf(std::int32_t id, std::int32_t& type) override {
    auto it = Norms.find(id);
    if (it == Norms.end()) return nullptr;
    // Written only when the norm is found; on a miss the caller's variable keeps its value.
    type = 1;
    return std::make_unique<TNormRecord>(it->second);
  }

  // Rows are appended, not summed: two calls with the same edo and code leave two records.
  void Report(int edo, const std::string& code, double qty) {
    mxt::TMXTReportQtyRecord r;
    r.Code = code;
    r.Quantity = qty;
    r.Text2 = "m3";
    Reports[edo].push_back(r);
  }
  // The bill is found through workItem, so Bills needs an entry under that number for BillOf to
  // answer.
  void Booking(int edo, int workItem, double qty) {
    mxt::TMXTEDOQtyRecord r;
    r.WorkQtyItemId = workItem;
    r.Quantity = qty;
    Work[edo].push_back(r);
  }
};

}  // namespace vpq::test
