#pragma once

// The classified quantities of picked drawn elements of one element type: one row per drawn
// element and quantity to show, with one text column per classification term the project
// sets for that type (floor, material, concrete grade, section, size ranges ...), in a
// temporary table of the takeoff model that a report groups and sums. The settings are read
// from the project's business database and never written; the temporary table is never saved
// and never an undo step.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {
class IZEBDatabase;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {
class TMXTEDOContainer;
class TMXTEDOQtyManager;
class TMXTElementDrawObj;
}  // namespace mxt

namespace lur {

using TQtyGroupRecords = std::vector<std::shared_ptr<zeb::IZEBRecord>>;

// The terms and quantities to show per element type, each asked of the database once.
class TQtyGroupRecordList {
 public:
  static constexpr int kTypeSlots = 125;

  // showQtyMode 1 takes the settings rows whose "ShowQtyType" is 0 (the display's), 0 those
  // whose "ShowQtyType" is 1.
  TQtyGroupRecordList(std::shared_ptr<zeb::IZEBDatabase> business, std::uint8_t showQtyMode);

  // Forgets every cached list (after the settings changed).
  void Reset();
  // The used terms of the type in table order; an element type beyond the slots has none.
  const TQtyGroupRecords& GetGroupSettings(std::int32_t elementType);
  // The used quantities of the type and kind in table order. A slab list without children
  // leaves out the norm quantities "PTTQCD" and "TYMJ", which only slabs under another
  // element have.
  const TQtyGroupRecords& GetQtySettings(std::int32_t elementType, bool isBill, bool slabChildren);
  // The quantity-dictionary row a quantity setting names (nil when it is gone).
  std::shared_ptr<zeb::IZEBRecord> QtyDictRow(const zeb::IZEBRecord& setting) const;

 private:
  using TSlots = std::array<std::optional<TQtyGroupRecords>, kTypeSlots>;
  TQtyGroupRecords Query(const char* table, std::int32_t elementType, int qtyType,
                         bool slabChildren) const;
  std::int32_t ShowQtyType() const { return FShowQtyMode == 1 ? 0 : 1; }

  std::shared_ptr<zeb::IZEBDatabase> FBusiness;
  std::uint8_t FShowQtyMode;
  TSlots FGroups, FBills, FNorms;
  bool FBillSlabChildren = true, FNormSlabChildren = true;
  TQtyGroupRecords FEmpty;
};

// The values of a drawn element's records of one code in the quantity store: its report
// quantities, or with internal its internal quantities. A row's quantity sums the report
// values, or the internal ones when there are no report values.
using TClassifiedQtyReader = std::function<std::vector<double>(
    bool isBill, std::int32_t edoID, const std::string& code, bool internal)>;
TClassifiedQtyReader ClassifiedQtyReaderOf(mxt::TMXTEDOQtyManager& store);

// The element types whose members are listed under them, and the sort key of a member row.
bool IsClassifiedUnitType(std::int32_t elementType);
// The kind a parametric column's section id names ("参数化(L-形)" ...).
std::string ClassifiedParamColumnKind(std::int32_t sectionID);
bool IsClassifiedCompositeType(std::int32_t elementType);
std::int32_t ClassifiedChildSortKey(std::int32_t elementType);

// The size-range text of a value: the first range row (in table order, rows with a null
// value or relation skipped) that holds names it ("< 3"); the value in the display unit when
// none does. unit is the property's display unit ("m" divides millimetres by 1000).
std::string ClassifiedRangeText(const TQtyGroupRecords& ranges, double value,
                                const std::string& unit);

// The display unit that the definition of a drawn element's property names ("" when none).
std::string ClassifiedPropUnit(const mxt::TMXTElementDrawObj& edo, const std::string& fieldName);

class TClassifiedEDOQtyTable {
 public:
  TClassifiedEDOQtyTable(TQtyGroupRecordList& settings, std::shared_ptr<zeb::IZEBDatabase> business,
                         TClassifiedQtyReader qty);
  ~TClassifiedEDOQtyTable();
  TClassifiedEDOQtyTable(const TClassifiedEDOQtyTable&) = delete;
  TClassifiedEDOQtyTable& operator=(const TClassifiedEDOQtyTable&) = delete;

  // The picked drawn elements (not owned) and the container that holds their members; forgets
  // which finishes lie in rooms.
  void SetEDOList(std::vector<mxt::TMXTElementDrawObj*> list, mxt::TMXTEDOContainer* container);
  // Reshapes the table for the type's terms and fills it: a row per listed element of the type
  // and quantity to show, then per member of it. showChildren off leaves out elements under
  // another element and room finishes that lie in a room (a room lists its finishes always).
  void Build(std::int32_t elementType, bool isBill, bool showChildren);

  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }
  int TermCount() const { return FTermCount; }
  int MaxQtyCount() const { return FMaxQtyCount; }
  bool SlabChildren() const { return FSlabChildren; }

  // The text of a term for the element, as its column shows it.
  std::string TermText(const zeb::IZEBRecord& term, mxt::TMXTElementDrawObj& edo);

 private:
  void RebuildTable(const TQtyGroupRecords& terms);
  void AddEDO(mxt::TMXTElementDrawObj& edo, mxt::TMXTElementDrawObj* parent, bool showChildren);
  std::vector<mxt::TMXTElementDrawObj*> ChildrenOf(mxt::TMXTElementDrawObj& edo) const;
  bool LiesInRoom(mxt::TMXTElementDrawObj& finish);
  void AddRow(mxt::TMXTElementDrawObj& x, mxt::TMXTElementDrawObj* parent,
              const zeb::IZEBRecord& setting, int index, const TQtyGroupRecords& terms);
  std::string FixedTermText(const std::string& column, mxt::TMXTElementDrawObj& edo, bool& known);

  TQtyGroupRecordList& FSettings;
  std::shared_ptr<zeb::IZEBDatabase> FBusiness;
  TClassifiedQtyReader FQty;
  std::shared_ptr<zeb::IZEBTable> FTable;
  std::vector<mxt::TMXTElementDrawObj*> FList;
  mxt::TMXTEDOContainer* FContainer = nullptr;
  std::int32_t FType = 0;
  bool FIsBill = true;
  bool FSlabChildren = true;
  int FTermCount = 0;
  int FMaxQtyCount = 0;
  bool FRoomsMarked = false;
  int FRegionCount = -1;                             // region elements of the project, counted once
  std::map<std::int32_t, TQtyGroupRecords> FRanges;  // per term id, read once per build
};

}  // namespace lur
