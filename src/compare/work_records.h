#pragma once

// The bill and norm items an element's quantities are assigned to, read from one takeoff
// project into records the comparison keys and compares, and the bill-code rules every
// place that sorts or shows bill items shares.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {
class TMXT2008Project4VPQ;
}

namespace vpq {

// One project feature of a bill item.
struct TBQSpecItem {
  std::int32_t BQSpecID = -1;  // -1: entered by hand
  std::string Name;
  std::string Value;
  bool Output = false;
};

// A model (ready state) with the table "BQSpec" that a bill item's features are stored as:
// the current layout with ManualInputFlag, or the oldest layout (short texts, no flag).
std::shared_ptr<zeb::IZEBModel> CreateBQSpecModel(bool withManualFlag);

// The project features of one bill item.
class TBQSpec {
 public:
  std::vector<TBQSpecItem> Items;
  bool Numbered = true;
  // Set when the stored features could not be read (they are dropped, the item stays).
  std::string Error;

  // "\r\n  n、name: value" per feature (unnumbered: "name: value", or just the name when the
  // value is empty); with outputOnly only the features marked for output, counted as written.
  std::string GetText(bool outputOnly) const;
  // The text without characters below code 32.
  static std::string RemoveControlChars(std::string_view text);
  // Reads the features stored in the row's "BQSpecInfo"; a stream that does not read is
  // reported in Error and leaves the features read so far.
  void Load(const zeb::IZEBRecord& billRow);
};

struct TBaseRecord {
  std::string Code;
  std::int32_t DBID = -1;
  std::int32_t DBItemID = -1;
  bool FromModel = false;
  std::int32_t WorkQtyItemID = 0;
  std::string Description;
  std::int32_t SequenceNo = 0;
  std::int32_t ID = -1;
  std::string Unit;
  std::int32_t TradeID = -1;
  std::string TradeName;
};

struct TBillRecord : TBaseRecord {
  std::uint8_t Kind = 0;
  std::string QtyExpr;
  TBQSpec Spec;
  bool MeasureItem = false;
  std::int32_t OwnerBQID = -1;
};

struct TNormRecord : TBaseRecord {
  std::int32_t OwnerBillID = -1;
  std::uint8_t Kind = 0;
  std::string QtyExpr;
  bool MeasureItem = false;
  std::string OverHighFilterTypeID;
};

// Bill records of one takeoff model. layout is the project's work-item layout (0: the
// "…WorkQtyItem" tables, 1: "ElementBQWorkItem"/"ElementNormWorkItem").
class TBillList {
 public:
  TBillList(std::shared_ptr<zeb::IZEBModel> model, std::uint8_t layout);
  virtual ~TBillList() = default;

  // A record of a row of "ElementBQWorkQtyItem", "ElementBQWorkItem" or
  // "NMElementBQWorkQtyItem"; rows of other tables raise.
  virtual std::unique_ptr<TBillRecord> CreateRecord(const zeb::IZEBRecord& row,
                                                    std::int32_t sequenceNo);
  std::string GetTradeName(std::int32_t tradeId) const;
  // Trade names are looked up once each from now on (for a list that lives while the
  // trade tables do not change); false: each time again, the names kept so far let go.
  void KeepTradeNames(bool keep = true) {
    FKeepTradeNames = keep;
    if (!keep) FTradeNames.clear();
  }
  std::int32_t GetBQDBID() const { return FBQDBID; }
  // A row's code as the list keeps it (a trade item's without its trade prefix), and its kind,
  // by the row's "BQItemType".
  static std::string CodeOf(std::string code, std::int32_t itemType);
  static std::uint8_t ItemKindOf(std::int32_t itemType);

 protected:
  std::unique_ptr<TBillRecord> ReadItem(const zeb::IZEBRecord& row, bool fromModel);
  struct TFields;
  // The row's features; the rows of one bill item repeat one stored stream, read once here.
  TBQSpec ReadSpec(const zeb::IZEBRecord& row, const TFields& fields);

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::uint8_t FLayout;
  std::int32_t FBQDBID = -1;
  // The fields a row is read by, by index (-1: the table lacks it). A run reads thousands of
  // rows of one table, each field by name: while trade names are kept (the tables do not
  // change) they are looked up once per table layout, else at every row.
  struct TFields {
    const void* Schema = nullptr;
    int Count = -1;
    int ItemID = -1, Code = -1, BQItemType = -1, Description = -1, DBUnit = -1, Unit = -1, ID = -1,
        DBID = -1, DBItemID = -1, MeasureItem = -1, QtyExpr = -1, OwnerBQID = -1, TradeID = -1,
        BQSpecInfo = -1, SpecImportExcelFlag = -1;
  };
  const TFields& FieldsOf(const zeb::IZEBRecord& row);
  TFields FFields;
  // Features read without error, by their stored stream and numbering flag.
  std::unordered_map<std::string, TBQSpec> FSpecs;
  // Trade names by id, once KeepTradeNames was called.
  bool FKeepTradeNames = false;
  mutable std::unordered_map<std::int32_t, std::string> FTradeNames;
};

// The bill list of side A (audit) or B of a comparison: sequence numbers come from the
// side's pricing interface ("PCWIntf.ZEB", table "BQItem").
class TBillGenerator : public TBillList {
 public:
  TBillGenerator(mxt::TMXT2008Project4VPQ& project, bool isAudit);

  std::unique_ptr<TBillRecord> CreateRecord(const zeb::IZEBRecord& row,
                                            std::int32_t sequenceNo) override;
  // The priced code's tail after the row's code, or empty.
  std::string GetSequenceText(const zeb::IZEBRecord* row);
  // The same against a given pricing interface model (nullptr: none).
  static std::string SequenceTextIn(const zeb::IZEBModel* pricing, const zeb::IZEBRecord* row);
  bool IsAudit() const { return FIsAudit; }

 private:
  // The same against the pricing interface's bill table (nullptr: none).
  static std::string SequenceTextOf(zeb::IZEBTable* pricedBills, const zeb::IZEBRecord* row);

  mxt::TMXT2008Project4VPQ& FProject;
  bool FIsAudit;
  // The pricing interface's bill table, looked up once while lookups are kept (see
  // KeepTradeNames): a run's readers ask for it at every bill row.
  bool FPricedBillsRead = false;
  std::shared_ptr<zeb::IZEBTable> FPricedBills;
};

class TNormList {
 public:
  TNormList(std::shared_ptr<zeb::IZEBModel> model, std::uint8_t layout);

  // A record of a row of "ElementNormWorkQtyItem", "ElementNormWorkItem" or
  // "NMElementNormWorkQtyItem"; nullptr for rows of other tables.
  std::unique_ptr<TNormRecord> CreateRecord(const zeb::IZEBRecord& row);
  std::string GetTradeName(std::int32_t tradeId) const;
  // As TBillList::KeepTradeNames.
  void KeepTradeNames(bool keep = true) {
    FKeepTradeNames = keep;
    if (!keep) FTradeNames.clear();
  }
  std::int32_t GetNormDBID() const { return FNormDBID; }
  // 1 → 1; 3 or 5 → 2; anything else 0.
  static std::uint8_t ItemKindOf(std::int32_t normItemType);
  static std::int32_t OwnerBillID(const zeb::IZEBRecord& row);

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::uint8_t FLayout;
  std::int32_t FNormDBID = -1;
  // Trade names by id, once KeepTradeNames was called.
  bool FKeepTradeNames = false;
  mutable std::unordered_map<std::int32_t, std::string> FTradeNames;
};

// Where CheckBillCode's prompts go: shown through the dialog service (interface thread), or
// collected when the check runs on a worker thread and shown after it with ShowPrompts.
struct TBillCodePrompts {
  bool Collect = false;
  std::vector<std::string> Texts;
  void Show(const std::string& text);
  void ShowCollected();
};

class TWorkCommon {
 public:
  // "[12]0101" → "[12]" and "0101"; without a leading "[…]" the prefix is empty.
  static void SplitTradePrefix(std::string_view code, std::string& prefix, std::string& rest);
  // Splits a bill code into prefix, main code and sequence code; prompts about a bad sequence
  // code go to prompts. False (message set) only when the check itself fails.
  static bool CheckBillCode(std::string_view code, int mainLength, std::string& mainCode,
                            std::string& message, std::string& sequenceCode, std::string& prefix,
                            TBillCodePrompts& prompts);
  static int CodeLength(std::int32_t dbId);
  static std::int32_t SequenceNumber(std::int32_t dbId, std::string_view baseCode,
                                     std::string_view code, TBillCodePrompts& prompts);
};

namespace MXTWorkCommon {
// The number before the first non-digit; 1 when there is none or the code is all digits.
std::int32_t LeadingNumber(std::string_view code);
void StripLeadingDigits(std::string& text);
bool IsAllDigits(std::string_view text);
bool SameTrimmedText(std::string_view a, std::string_view b);
}  // namespace MXTWorkCommon

}  // namespace vpq
