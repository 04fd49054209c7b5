#pragma once

// The work quantities of a set of drawn elements of one element type: the bill and norm items
// attached to their elements, each with its total and with every element's share. Everything
// is read from the takeoff project's business database and its quantity store; nothing is
// written back.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "projects/qty_records.h"

namespace zeb {
class IZEBDatabase;
class IZEBRecord;
}  // namespace zeb

namespace mxt {
class TMXTEDOQtyManager;
}

namespace lur {

// What the gathering reads of one drawn element. Children are those of a top-level drawn
// element: the units of a unit-built element, a room's finishes, the members of a composite.
struct TWorkQtyDrawnElement {
  std::int32_t EDOID = 0;  // its row in the drawn-element table; the quantity store's owner id
  std::int32_t ElementType = 0;
  bool HasProps = true;  // without property values it books nothing
  std::int32_t ElementID = 0;
  std::int32_t FloorID = 0;
  std::vector<TWorkQtyDrawnElement> Children;
};

// The quantity records the store holds for a drawn element (bill or norm).
using TWorkQtyStoreReader =
    std::function<mxt::TMXTEDOQtyRecordDynArray(bool isBill, std::int32_t edoID)>;

// One element's share of an item.
struct TEntDetail {
  std::int32_t ElementID = 0;
  std::string Description;  // of the element's row
  double Qty = 0;
};

struct TEntBQQtyItem {
  std::int32_t SeqNo = 0;  // also its index in its collection
  double Qty = 0;
  std::vector<TEntDetail> Details;
  std::string Description, Code, Unit;
  // False only for a lump-sum measure item: its quantity is there or not, so it keeps the last
  // element's own quantity instead of a sum.
  bool Summing = true;
  std::int32_t ID = 0;  // the work row's id, the item's identity
  std::int32_t EntType = 0;
};

struct TEntNormQtyItem {
  double Qty = 0;
  std::int32_t SeqNo = 0;
  std::vector<TEntDetail> Details;
  std::string Description, Code, Unit;
  std::int32_t BQSeqNo = -1;  // the bill item it belongs to, -1 when none was gathered
  std::int32_t ID = 0;
  std::int32_t EntType = 0;
};

template <class TItem>
struct TEntQtys {
  std::int32_t CurrentElementID = 0;
  std::vector<TItem> Items;
  bool WorkMode = false;
};

using TEntBQQtys = TEntQtys<TEntBQQtyItem>;
using TEntNormQtys = TEntQtys<TEntNormQtyItem>;

class TQueryWorkQtyData {
 public:
  // workMode: the project keeps work items on the elements (ProjInfo.WorkMode = 1) rather
  // than on their work quantities.
  TQueryWorkQtyData(TWorkQtyStoreReader store, bool workMode);
  // Over a takeoff project's quantity store (not owned).
  TQueryWorkQtyData(mxt::TMXTEDOQtyManager& store, bool workMode);

  // Replaces the result by the work quantities of the drawn elements of entType in elements
  // (each with its children), read from the takeoff project's business database.
  void Gather(std::int32_t entType, const std::vector<TWorkQtyDrawnElement>& elements,
              const zeb::IZEBDatabase& database);
  void Clear();

  bool WorkMode() const noexcept { return FWorkMode; }
  // Null before the first gathering.
  const TEntBQQtys* BQQtys() const noexcept { return FBQQtys.get(); }
  const TEntNormQtys* NormQtys() const noexcept { return FNormQtys.get(); }

 private:
  struct TTables;
  void AddItems(bool isBill, const TWorkQtyDrawnElement& element, bool hasParent,
                const TTables& tables);
  std::vector<std::shared_ptr<zeb::IZEBRecord>> RowsOf(const TTables& tables, bool isBill,
                                                       std::int32_t elementID) const;

  TWorkQtyStoreReader FStore;
  bool FWorkMode = false;
  std::unique_ptr<TEntBQQtys> FBQQtys;
  std::unique_ptr<TEntNormQtys> FNormQtys;
};

// The element types that are the units of a unit-built element, a room or a composite count
// their items under -1 when they are gathered on their own.
bool IsWorkQtyGroupType(std::int32_t elementType);

}  // namespace lur
