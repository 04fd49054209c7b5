/*
 * Keeps a vector of integers behind the IMXTList interface, with checked indexes and set
 * operations between lists. Get, Put and Delete pass through Check before they touch the vector.
 * Assign first copies its source through ItemsOf, so any IMXTList will do, including the list
 * itself, and tests membership with Holds. Those tests are linear scans, so the set operations
 * cost about the product of both lengths.
 */
#include "model/core/list_wrapper.h"

#include <algorithm>

#include "model/core/model_exception.h"

namespace mxt {

namespace {

std::vector<IMXTList::TItem> ItemsOf(const IMXTList& list) {
  std::vector<IMXTList::TItem> items(list.Count());
  for (int i = 0; i < list.Count(); ++i) items[i] = list.Get(i);
  return items;
}

bool Holds(const std::vector<IMXTList::TItem>& items, IMXTList::TItem item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

void TMXTListWrapper::Check(int index) const {
  if (index < 0 || index >= Count())
    MXTException::RaiseMXTErrorFmt("列表下标越界 (%d)", {index}, -1);
}

IMXTList::TItem TMXTListWrapper::Get(int index) const {
  Check(index);
  return FItems[index];
}

void TMXTListWrapper::Put(int index, TItem item) {
  Check(index);
  FItems[index] = item;
}

void TMXTListWrapper::SetCount(int count) {
  // A negative count must stop here, since resize would take it as a huge unsigned size.
  if (count < 0) MXTException::RaiseMXTErrorFmt("列表数目非法 (%d)", {count}, -1);
  FItems.resize(count, 0);
}

void TMXTListWrapper::Delete(int index) {
  Check(index);
  FItems.erase(FItems.begin() + index);
}

void TMXTListWrapper::Sort(const TCompare& compare) {
  // Items that compare equal keep their order. compare answers negative, zero or positive and must
  // be consistent, as std::stable_sort requires.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&](TItem a, TItem b) { return compare(a, b) < 0; });
}

void TMXTListWrapper::Assign(const IMXTList& source, TMXTListAssignOp op,
                             const IMXTList* secondSource) {
  std::vector<TItem> src = ItemsOf(source);
  if (secondSource) {
    FItems = std::move(src);
    src = ItemsOf(*secondSource);
  }
  switch (op) {
    case TMXTListAssignOp::Copy:
      FItems = std::move(src);
      break;
    case TMXTListAssignOp::And:
      std::erase_if(FItems, [&](TItem item) { return !Holds(src, item); });
      break;
    case TMXTListAssignOp::Or:
      // The test sees items already appended, so a repeated source item is added once: {1,2} with
      // {3,3,2} gives {1,2,3}.
      for (TItem item : src)
        if (!Holds(FItems, item)) FItems.push_back(item);
      break;
    case TMXTListAssignOp::Xor: {
      // Gathered before the erase below; afterwards the shared items would look like source-only
      // ones and come back. {1,2} with {2,3} collects {3}, erases 2 and ends as {1,3}.
      std::vector<TItem> onlySource;
      for (TItem item : src)
        if (!Holds(FItems, item)) onlySource.push_back(item);
      std::erase_if(FItems, [&](TItem item) { return Holds(src, item); });
      FItems.insert(FItems.end(), onlySource.begin(), onlySource.end());
      break;
    }
    case TMXTListAssignOp::SrcUnbind:
      std::erase_if(FItems, [&](TItem item) { return Holds(src, item); });
      break;
    case TMXTListAssignOp::DestUnbind: {
      std::vector<TItem> result;
      for (TItem item : src)
        if (!Holds(FItems, item)) result.push_back(item);
      FItems = std::move(result);
      break;
    }
  }
}

int TMXTListWrapper::IndexOf(TItem item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TMXTListWrapper::Add(TItem item) {
  FItems.push_back(item);
  return Count() - 1;
}

void TMXTListWrapper::Insert(int index, TItem item) {
  // Check does not fit here, because index == Count() is allowed and appends.
  if (index < 0 || index > Count())
    MXTException::RaiseMXTErrorFmt("列表下标越界 (%d)", {index}, -1);
  FItems.insert(FItems.begin() + index, item);
}

int TMXTListWrapper::Remove(TItem item) {
  int index = IndexOf(item);
  if (index >= 0) FItems.erase(FItems.begin() + index);
  return index;
}

std::shared_ptr<TMXTListWrapper> TMXTListWrapper::Clone() const {
  // Only the integers are copied; where they are pointers, both lists refer to the same objects.
  return std::make_shared<TMXTListWrapper>(FItems);
}

}  // namespace mxt
