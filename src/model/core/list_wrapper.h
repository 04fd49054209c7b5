#pragma once

// A shared list of pointer-sized integers (element ids, pointers): what the box queries
// answer with.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mxt {

// The set operations of IMXTList::Assign (the list is Self, source the argument):
//   Copy        Self := source
//   And         keeps the items of Self that source holds
//   Or          adds the items of source that Self lacks
//   Xor         removes the items both hold and adds those only source holds
//   SrcUnbind   removes the items source holds
//   DestUnbind  Self := the items of source that Self lacks
enum class TMXTListAssignOp : std::uint8_t { Copy, And, Or, Xor, SrcUnbind, DestUnbind };

class IMXTList {
 public:
  using TItem = std::intptr_t;
  using TCompare = std::function<int(TItem a, TItem b)>;

  virtual ~IMXTList() = default;
  // Indexes outside the list raise EMXTException.
  virtual TItem Get(int index) const = 0;
  virtual int Count() const = 0;
  virtual void Put(int index, TItem item) = 0;
  // Grows with zeros or cuts.
  virtual void SetCount(int count) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Sort(const TCompare& compare) = 0;
  // With a second source, Self first becomes a copy of source and the operation is then
  // applied with the second source.
  virtual void Assign(const IMXTList& source, TMXTListAssignOp op = TMXTListAssignOp::Copy,
                      const IMXTList* secondSource = nullptr) = 0;
  virtual int IndexOf(TItem item) const = 0;
  virtual int Add(TItem item) = 0;
  virtual void Insert(int index, TItem item) = 0;
  // Removes the first occurrence; answers its former index, -1 when absent.
  virtual int Remove(TItem item) = 0;
};

class TMXTListWrapper : public IMXTList {
 public:
  TMXTListWrapper() = default;
  explicit TMXTListWrapper(std::vector<TItem> items) : FItems(std::move(items)) {}

  TItem Get(int index) const override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  void Put(int index, TItem item) override;
  void SetCount(int count) override;
  void Clear() override { FItems.clear(); }
  void Delete(int index) override;
  void Sort(const TCompare& compare) override;
  void Assign(const IMXTList& source, TMXTListAssignOp op = TMXTListAssignOp::Copy,
              const IMXTList* secondSource = nullptr) override;
  int IndexOf(TItem item) const override;
  int Add(TItem item) override;
  void Insert(int index, TItem item) override;
  int Remove(TItem item) override;

  // A new wrapper over a copy of the items.
  std::shared_ptr<TMXTListWrapper> Clone() const;
  const std::vector<TItem>& Items() const { return FItems; }

 private:
  void Check(int index) const;
  std::vector<TItem> FItems;
};

}  // namespace mxt
