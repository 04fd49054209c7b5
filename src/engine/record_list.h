#pragma once

// A plain ordered list of record handles: what selections, detail lookups and SQL hand out,
// and what callers build with CreateRecordList. Records are compared by the row they name
// (IZEBRecord::IsSame). The implementation is header-only so that code which reaches the
// engine only through the loaded library can create lists too.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/engine_types.h"
#include "engine/record.h"
#include "platform/zeb_exception.h"

namespace zeb {

class IZEBRecordList {
 public:
  virtual ~IZEBRecordList() = default;

  virtual void Add(std::shared_ptr<IZEBRecord> record) = 0;
  // -1 (or any index past the end) appends.
  virtual void Insert(int index, std::shared_ptr<IZEBRecord> record) = 0;
  virtual void Delete(int index) = 0;
  // Removes the first entry naming the same row; nothing when there is none.
  virtual void Remove(const IZEBRecord& record) = 0;
  virtual void Move(int from, int to) = 0;
  virtual void Clear() = 0;
  // -1 when absent.
  virtual int IndexOf(const IZEBRecord& record) const = 0;
  virtual std::vector<std::shared_ptr<IZEBRecord>> ToArray() const = 0;
  virtual int Count() const = 0;
  virtual std::shared_ptr<IZEBRecord> Item(int index) const = 0;
};

class TZEBRecordList : public IZEBRecordList {
 public:
  TZEBRecordList() = default;
  explicit TZEBRecordList(std::vector<std::shared_ptr<IZEBRecord>> items)
      : FItems(std::move(items)) {}

  void Add(std::shared_ptr<IZEBRecord> record) override { FItems.push_back(std::move(record)); }
  void Insert(int index, std::shared_ptr<IZEBRecord> record) override {
    if (index < 0 || index >= Count()) {
      FItems.push_back(std::move(record));
    } else {
      FItems.insert(FItems.begin() + index, std::move(record));
    }
  }
  void Delete(int index) override {
    Check(index);
    FItems.erase(FItems.begin() + index);
  }
  void Remove(const IZEBRecord& record) override {
    int index = IndexOf(record);
    if (index >= 0) FItems.erase(FItems.begin() + index);
  }
  void Move(int from, int to) override {
    Check(from);
    Check(to);
    if (from == to) return;
    auto item = std::move(FItems[from]);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
  }
  void Clear() override { FItems.clear(); }
  int IndexOf(const IZEBRecord& record) const override {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      if (FItems[i] && FItems[i]->IsSame(record)) return static_cast<int>(i);
    }
    return -1;
  }
  std::vector<std::shared_ptr<IZEBRecord>> ToArray() const override { return FItems; }
  int Count() const override { return static_cast<int>(FItems.size()); }
  std::shared_ptr<IZEBRecord> Item(int index) const override {
    Check(index);
    return FItems[index];
  }

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) throw EZEBException("下标访问越界", -1);
  }

  std::vector<std::shared_ptr<IZEBRecord>> FItems;
};

inline std::shared_ptr<IZEBRecordList> CreateRecordList() {
  return std::make_shared<TZEBRecordList>();
}

}  // namespace zeb
