#pragma once

// What the quantity calculators share across the process: the switch that turns recording
// of deduction details on, the list that receives them, the element whole-length details
// name, and one record of calculator data per calculating thread (the texts a detail
// carries). Nothing in this program turns recording on, so by default no detail is made;
// whoever turns it on provides the list, the element and the calling thread's record.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBRecord;
}

namespace mxt {

class TMXTDeductDetail;

// Whatever a detail names as its deducting element (an element, an expression's side).
class IMXTDeductElement {
 public:
  virtual ~IMXTDeductElement() = default;
};

// The details of one computation, in the order recorded; owns them.
class TMXTDeductDetailList {
 public:
  TMXTDeductDetailList();
  ~TMXTDeductDetailList();
  void Add(std::unique_ptr<TMXTDeductDetail> detail);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMXTDeductDetail& Item(int i) const { return *FItems.at(i); }
  void Clear();

 private:
  std::vector<std::unique_ptr<TMXTDeductDetail>> FItems;
};

// One calculating thread's texts; details copy the second and fourth fields.
struct TMXTCalculatorData {
  std::int32_t Kind = 0;
  std::string Text1;
  std::int32_t Flags = 0;
  std::string Text2;
};

namespace MXTCalculatorCommonData {

bool GetRecordDetails();
void SetRecordDetails(bool value);
// The list that receives details (not owned); nil when none.
TMXTDeductDetailList* GetCurrentDetailList();
void SetCurrentDetailList(TMXTDeductDetailList* list);
std::shared_ptr<IMXTDeductElement> GetCurrentInterface();
void SetCurrentInterface(std::shared_ptr<IMXTDeductElement> element);
// While set, the views' model input actions decline to act.
bool GetInputActionsOff();
void SetInputActionsOff(bool value);

// The calling thread's record, a copy; false when the thread has none. The map takes a
// lock, so threads may register while others calculate.
bool ThreadData(TMXTCalculatorData& data);
void SetThreadData(const TMXTCalculatorData& data);
void ClearThreadData();

// Forgets the current detail list (the list itself is its owner's).
void ReleaseCommonData();

}  // namespace MXTCalculatorCommonData

// The report lines of one drawn element, for the quantity-expression view.
class TShowExprEDOReportList {
 public:
  std::shared_ptr<zeb::IZEBRecord> EDORecord;
  // Made on the first call and shared afterwards.
  std::shared_ptr<std::vector<std::string>> GetLines();

 private:
  std::shared_ptr<std::vector<std::string>> FLines;
};

}  // namespace mxt
