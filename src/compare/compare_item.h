#pragma once

// One side of a compare result: the element, or the group of elements, of one project that
// the relation builder put opposite the other side; possibly empty (no partner there).
// Ordinary elements are described one by one (floor, name, id, axis position); openings and
// slab holes are counted per section, so their items describe the section and the count.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "compare/edo_adapter_intf.h"

namespace vpq {

inline constexpr char kEmptyItemText[] = "(%d) %s";
inline constexpr char kEmptyItemMark[] = "<>";
inline constexpr char kItemJoin[] = "  +  ";
inline constexpr char kMsgNoSameOpeningTest[] = "没有可用的洞口对比";

class IORVAPQCompareItem {
 public:
  virtual ~IORVAPQCompareItem() = default;
  // 0 for element items.
  virtual int GetItemKind() const = 0;
  // Whether the other item may be joined with this one.
  virtual bool IsSameAs(const IORVAPQCompareItem* other) const = 0;
  // Takes the other's elements that are not here yet; they get this item's index.
  virtual bool Join(const IORVAPQCompareItem& other) = 0;
  virtual bool IsEmpty() const = 0;
  // Writes the key into every element's relation index.
  virtual void SetIndex(std::int32_t key) = 0;
  // The first element's relation index; -1 when empty.
  virtual std::int32_t GetIndex() const = 0;
  virtual std::string GetText() const = 0;
  virtual void PassToAdapters(double value) = 0;
};

class IORVAPQEDOCompareItem : public IORVAPQCompareItem {
 public:
  // In the order of joining.
  virtual const TVPQAdapterList& GetAdapters() const = 0;
  virtual std::string GetNameText() const = 0;
  virtual std::string GetDetailText() const = 0;
};

class TVPQEdoCompareItem : public IORVAPQEDOCompareItem {
 public:
  // Holds the adapter; none for nil.
  explicit TVPQEdoCompareItem(std::shared_ptr<IORVAPQEdoAdapter> adapter);

  int GetItemKind() const override { return 0; }
  // True when either is empty; else the first elements share their element definition.
  bool IsSameAs(const IORVAPQCompareItem* other) const override;
  bool Join(const IORVAPQCompareItem& other) override;
  bool IsEmpty() const override { return FAdapters.empty(); }
  void SetIndex(std::int32_t key) override;
  std::int32_t GetIndex() const override;
  // Each element as "floor name (EDO id) axis", joined by "  +  ".
  std::string GetText() const override;
  void PassToAdapters(double value) override;
  const TVPQAdapterList& GetAdapters() const override { return FAdapters; }
  std::string GetNameText() const override;
  std::string GetDetailText() const override;

 protected:
  // The first adapter of an element item; nil when empty or not an element item.
  static IORVAPQEdoAdapter* FirstOf(const IORVAPQCompareItem* item);

  TVPQAdapterList FAdapters;
};

// Openings and slab holes: one item counts the elements of one section.
class TVPQSpecEdoCompareItem : public TVPQEdoCompareItem {
 public:
  using TVPQEdoCompareItem::TVPQEdoCompareItem;

  bool IsSameAs(const IORVAPQCompareItem* other) const override;
  // "floor section * count".
  std::string GetText() const override;
  // The element type's description with the section in brackets.
  std::string GetNameText() const override;
  std::string GetDetailText() const override { return GetNameText(); }
};

namespace TVPQEdoCompareItemFactory {
// Openings (types 4 to 9) and slab holes (24) get the counting item.
std::shared_ptr<IORVAPQEDOCompareItem> CreateItem(std::shared_ptr<IORVAPQEdoAdapter> adapter);
}  // namespace TVPQEdoCompareItemFactory

// Whether two openings of walls count as the same opening; the relation builder installs it.
// Without one, comparing two opening items raises.
using TVPQSameOpeningTest = std::function<bool(IORVAPQEdoAdapter& a, IORVAPQEdoAdapter& b)>;
void SetSameOpeningTest(TVPQSameOpeningTest test);

namespace VPQCompareItems {
// The section text of an opening or slab hole (empty for other types).
std::string SectionText(IORVAPQEdoAdapter& adapter);
// The edge lengths of a polygon text, rounded to 3 decimals, written shortest and joined by
// ",".
std::string EdgeLengthsText(const std::string& polygonText);
}  // namespace VPQCompareItems

}  // namespace vpq
