/*
 * Holds one process-wide set of calculation settings and hands it out through free functions. The
 * switches and the list pointer are atomics read without a lock, while the shared element and the
 * per-thread records go through one mutex. A thread stores its own record, reads it back as a copy
 * and erases it, always under its own thread id.
 */
#include "model/geometry/calculator_common_data.h"

#include <mutex>
#include <thread>
#include <unordered_map>

#include "model/geometry/deduct_detail.h"

namespace mxt {

TMXTDeductDetailList::TMXTDeductDetailList() = default;
TMXTDeductDetailList::~TMXTDeductDetailList() = default;

void TMXTDeductDetailList::Add(std::unique_ptr<TMXTDeductDetail> detail) {
  // Null details are dropped, which lets Item dereference any entry.
  if (detail) FItems.push_back(std::move(detail));
}

void TMXTDeductDetailList::Clear() {
  FItems.clear();
}

namespace MXTCalculatorCommonData {

namespace {

struct TCommon {
  std::atomic<bool> RecordDetails{false};
  std::atomic<TMXTDeductDetailList*> CurrentList{nullptr};
  std::atomic<bool> InputActionsOff{false};
  std::mutex Lock;  // guards the two members below
  std::shared_ptr<IMXTDeductElement> CurrentInterface;
  std::unordered_map<std::thread::id, TMXTCalculatorData> Threads;
};

TCommon& Common() {
  // Built on first use, which the language makes safe between threads.
  static TCommon common;
  return common;
}

}  // namespace

bool GetRecordDetails() {
  return Common().RecordDetails;
}
void SetRecordDetails(bool value) {
  Common().RecordDetails = value;
}
TMXTDeductDetailList* GetCurrentDetailList() {
  return Common().CurrentList;
}
void SetCurrentDetailList(TMXTDeductDetailList* list) {
  // The atomic covers the pointer alone; the caller must keep the list alive until it is replaced
  // or released.
  Common().CurrentList = list;
}

std::shared_ptr<IMXTDeductElement> GetCurrentInterface() {
  std::lock_guard lock(Common().Lock);
  // The copy is made under the lock and shares ownership, so the element outlives a later
  // replacement.
  return Common().CurrentInterface;
}

void SetCurrentInterface(std::shared_ptr<IMXTDeductElement> element) {
  std::lock_guard lock(Common().Lock);
  Common().CurrentInterface = std::move(element);
}

bool GetInputActionsOff() {
  return Common().InputActionsOff;
}
void SetInputActionsOff(bool value) {
  Common().InputActionsOff = value;
}

bool ThreadData(TMXTCalculatorData& data) {
  std::lock_guard lock(Common().Lock);
  auto it = Common().Threads.find(std::this_thread::get_id());
  if (it == Common().Threads.end()) return false;
  data = it->second;
  return true;
}

void SetThreadData(const TMXTCalculatorData& data) {
  std::lock_guard lock(Common().Lock);
  Common().Threads[std::this_thread::get_id()] = data;
}

void ClearThreadData() {
  std::lock_guard lock(Common().Lock);
  // Thread ids can be reused once a thread ends, so a record left behind could be found by a later
  // thread.
  Common().Threads.erase(std::this_thread::get_id());
}

void ReleaseCommonData() {
  Common().CurrentList = nullptr;
}

}  // namespace MXTCalculatorCommonData

std::shared_ptr<std::vector<std::string>> TShowExprEDOReportList::GetLines() {
  if (!FLines) FLines = std::make_shared<std::vector<std::string>>();
  return FLines;
}

}  // namespace mxt
