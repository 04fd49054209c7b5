/*
 * Keeps message texts in order, each with an optional info pointer, behind one mutex that the
 * public methods here take for their whole run. Add and Insert pass a null info to AddObject and
 * InsertObject and leave the locking to them, because the mutex is not recursive. Entries that
 * leave the list, one by one, by Clear or on destruction, go through DisposeInfo, which applies
 * the ownership rule. Find relies on the order that Sort leaves.
 */
#include "model/core/check_error_list.h"

#include <algorithm>

#include "base/str_utils.h"

namespace mxt {

TMXTCheckEDOErrList::~TMXTCheckEDOErrList() {
  std::lock_guard lock(FLock);
  for (auto& item : FItems) DisposeInfo(item);
}

// The caller must already hold FLock. Deleting a null info is harmless, so entries without one
// need no test.
void TMXTCheckEDOErrList::DisposeInfo(TItem& item) {
  if (FOwnsInfos) delete item.Info;
  item.Info = nullptr;
}

int TMXTCheckEDOErrList::Count() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FItems.size());
}

int TMXTCheckEDOErrList::Capacity() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FItems.capacity());
}

void TMXTCheckEDOErrList::SetCapacity(int capacity) {
  std::lock_guard lock(FLock);
  // A negative capacity fails this test too, so it never reaches reserve as a huge unsigned
  // number.
  if (capacity > static_cast<int>(FItems.size())) FItems.reserve(capacity);
}

int TMXTCheckEDOErrList::Add(const std::string& text) {
  return AddObject(text, nullptr);
}

int TMXTCheckEDOErrList::AddObject(const std::string& text, TEDOInfo* info) {
  // Holds an owned info until the entry is stored: if push_back throws, the guard deletes it.
  // Without ownership the guard stays empty and the info remains the caller's.
  std::unique_ptr<TEDOInfo> guard(FOwnsInfos ? info : nullptr);
  std::lock_guard lock(FLock);
  FItems.push_back({text, info});
  guard.release();
  return static_cast<int>(FItems.size()) - 1;
}

void TMXTCheckEDOErrList::Clear() {
  std::lock_guard lock(FLock);
  for (auto& item : FItems) DisposeInfo(item);
  FItems.clear();
}

void TMXTCheckEDOErrList::Delete(int index) {
  std::lock_guard lock(FLock);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return;
  DisposeInfo(FItems[index]);
  FItems.erase(FItems.begin() + index);
}

void TMXTCheckEDOErrList::Exchange(int i, int j) {
  std::lock_guard lock(FLock);
  const int n = static_cast<int>(FItems.size());
  if (i < 0 || j < 0 || i >= n || j >= n) return;
  std::swap(FItems[i], FItems[j]);
}

bool TMXTCheckEDOErrList::Find(const std::string& text, int& index) const {
  std::lock_guard lock(FLock);
  int low = 0;
  int high = static_cast<int>(FItems.size()) - 1;
  bool found = false;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = base::CompareText(FItems[mid].Text, text);
    if (c < 0) {
      low = mid + 1;
    } else {
      // Goes on leftwards after a match, so low ends at the first of equal texts: in a, b, b, d a
      // search for b gives index 1, and c gives false with 3.
      high = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = low;
  return found;
}

int TMXTCheckEDOErrList::IndexOf(const std::string& text) const {
  std::lock_guard lock(FLock);
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (base::SameText(FItems[i].Text, text)) return static_cast<int>(i);
  return -1;
}

void TMXTCheckEDOErrList::Insert(int index, const std::string& text) {
  InsertObject(index, text, nullptr);
}

void TMXTCheckEDOErrList::InsertObject(int index, const std::string& text, TEDOInfo* info) {
  std::unique_ptr<TEDOInfo> guard(FOwnsInfos ? info : nullptr);
  std::lock_guard lock(FLock);
  // Checked under the lock, since the count may have changed after the caller chose the index.
  if (index < 0 || index > static_cast<int>(FItems.size())) index = static_cast<int>(FItems.size());
  FItems.insert(FItems.begin() + index, TItem{text, info});
  guard.release();
}

void TMXTCheckEDOErrList::Sort() {
  std::lock_guard lock(FLock);
  std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) {
    return base::CompareText(a.Text, b.Text) < 0;
  });
}

void TMXTCheckEDOErrList::CustomSort(const TCompare& compare) {
  std::lock_guard lock(FLock);
  std::stable_sort(FItems.begin(), FItems.end(), [&](const TItem& a, const TItem& b) {
    // Runs with FLock held, so compare must not call back into this list.
    return compare(a.Text, a.Info, b.Text, b.Info) < 0;
  });
}

std::string TMXTCheckEDOErrList::GetMessage(int index) const {
  std::lock_guard lock(FLock);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return {};
  return FItems[index].Text;
}

bool TMXTCheckEDOErrList::GetInfo(int index, TEDOInfo& info) const {
  std::lock_guard lock(FLock);
  if (index < 0 || index >= static_cast<int>(FItems.size()) || !FItems[index].Info) return false;
  // Copied under the lock, so the caller's info outlives a later Delete or Clear.
  info = *FItems[index].Info;
  return true;
}

std::vector<std::string> TMXTCheckEDOErrList::GetMessages() const {
  std::lock_guard lock(FLock);
  std::vector<std::string> texts;
  texts.reserve(FItems.size());
  for (const auto& item : FItems) texts.push_back(item.Text);
  return texts;
}

std::string TMXTCheckEDOErrList::GetText() const {
  std::lock_guard lock(FLock);
  std::string text;
  for (const auto& item : FItems) {
    text += item.Text;
    // The last entry gets its break too: a and b give "a\r\nb\r\n", an empty list "".
    text += "\r\n";
  }
  return text;
}

}  // namespace mxt
