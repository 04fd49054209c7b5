/*
 * Turns bill and norm rows of a takeoff model into flat records that can be compared, and holds
 * the rules for taking bill codes apart. A row's table decides whether the record counts as coming
 * from the model or as entered by hand, then each field is read with a fallback for null or
 * missing ones. TBillGenerator runs the plain bill reading first and then replaces the sequence
 * number with one derived from the pricing interface. Caches for trade names, field positions and
 * the priced table are used only while KeepTradeNames is on, so it must be off whenever the tables
 * may change.
 */
#include "compare/work_records.h"

#include <cctype>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "projects/bill_feature_stream.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// Compares against ASCII digits only, so the result does not depend on the locale, and the bytes
// of Chinese characters in a code do not count as digits.
bool WorkIsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Older takeoff files lack some of the fields read here: a missing field reads as null
// (integers -1, texts empty, flags false).
std::int32_t IntOrMinusOne(const zeb::IZEBRecord& row, std::string_view field) {
  // The conditional binds looser than ||, so both tests guard the read. A stored -1 cannot be told
  // apart from a null or missing value afterwards.
  return !row.HasField(field) || row.IsNull(field) ? -1 : row.GetAsInteger(field);
}

// Only a missing field gives 0 here. A null in a field that exists is left to GetAsInteger, unlike
// in IntOrMinusOne.
std::int32_t IntOrZero(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) ? row.GetAsInteger(field) : 0;
}

std::string WorkText(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) ? row.GetAsString(field) : std::string();
}

bool WorkFlag(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) && row.GetAsBoolean(field);
}

// The same by field index, -1 for a field the table lacks.
std::int32_t IntOrMinusOne(const zeb::IZEBRecord& row, int field) {
  return field < 0 || row.IsNull(field) ? -1 : row.GetAsInteger(field);
}

std::int32_t IntOrZero(const zeb::IZEBRecord& row, int field) {
  return field < 0 ? 0 : row.GetAsInteger(field);
}

std::string WorkText(const zeb::IZEBRecord& row, int field) {
  return field < 0 ? std::string() : row.GetAsString(field);
}

bool WorkFlag(const zeb::IZEBRecord& row, int field) {
  return field >= 0 && row.GetAsBoolean(field);
}

// The shared unit and measure-item rules look the value up on the library row the work row
// refers to; a project without those references (or without "DBUnit") keeps them on the row.
template <typename T, typename F>
T SharedRuleOr(F rule, T rowValue) {
  // The fallback is an argument, so it is read from the row before the rule runs, even when the
  // rule succeeds. Only exceptions derived from std::exception lead to it.
  try {
    return rule();
  } catch (const std::exception&) {
    return rowValue;
  }
}

bool IsTableNamed(const zeb::IZEBRecord& row, std::string_view name) {
  auto table = row.Table();
  return table && base::SameText(table->Name(), name);
}

// Gives nullptr when the table is missing or empty; the list constructors then leave their
// database id at -1.
std::shared_ptr<zeb::IZEBRecord> FirstProjInfo(const zeb::IZEBModel& model) {
  auto table = model.FindTable("Business", "ProjInfo");
  return table && table->Count() > 0 ? table->Item(0) : nullptr;
}

std::string TradeNameIn(const zeb::IZEBModel& model, std::string_view tableName,
                        std::int32_t tradeId) {
  // -1 is what IntOrMinusOne gives for an unset trade, so no search is made for it.
  if (tradeId == -1) return {};
  auto table = model.FindTable("Business", tableName);
  if (!table) return {};
  auto row = table->Locate("TradeID", base::Variant(tradeId));
  return row ? WorkText(*row, "Description") : std::string();
}

}  // namespace

// ---- Project features ----

std::shared_ptr<zeb::IZEBModel> CreateBQSpecModel(bool withManualFlag) {
  return withManualFlag ? mxt::BuildBQSpecModel2(true) : mxt::BuildBQSpecModel(false);
}

std::string TBQSpec::GetText(bool outputOnly) const {
  // Appended in place: every bill row of a comparison asks for its item's text.
  std::string text;
  int n = 0;
  for (const auto& item : Items) {
    // Skipped before n is raised, so numbers stay consecutive: with A not marked for output and B
    // marked, B with value C30 is written as "1、B: C30".
    if (outputOnly && !item.Output) continue;
    ++n;
    text += "\r\n  ";
    if (Numbered) {
      text += base::IntToStr(n);
      text += "、";
    }
    text += item.Name;
    // Numbered features keep the colon even when the value is empty; unnumbered ones then show the
    // bare name.
    if (Numbered || !item.Value.empty()) {
      text += ": ";
      text += item.Value;
    }
  }
  return text;
}

std::string TBQSpec::RemoveControlChars(std::string_view text) {
  std::string out;
  // The cast matters where char is signed: bytes from 128 up would be negative there, compare
  // below 32, and multibyte text would lose its characters.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

void TBQSpec::Load(const zeb::IZEBRecord& billRow) {
  // Items is appended to and Error is not reset, so Load expects a freshly made TBQSpec.
  try {
    // Set before the early returns, so a row without stored features still gets the right
    // numbering.
    Numbered = !WorkFlag(billRow, "SpecImportExcelFlag");
    if (!billRow.HasField("BQSpecInfo") || billRow.IsNull("BQSpecInfo")) return;
    const std::string bytes = billRow.GetValue("BQSpecInfo").AsBytes();
    if (bytes.empty()) return;
    // Older layouts are converted as the project upgrade would convert them.
    const auto model = mxt::ReadBQSpecAnyLayout(bytes);
    const auto table = model->FindTable("DB", "BQSpec");
    for (int i = 0; i < table->Count(); ++i) {
      const auto row = table->Item(i);
      TBQSpecItem item;
      item.Name = base::Trim(row->GetAsString("Description"));
      item.Value = base::Trim(row->GetAsString("BQSpecValID"));
      item.Output = row->GetAsBoolean("OutputFlag");
      // The stored id is not read for a feature entered by hand; -1 marks it, as in the default of
      // TBQSpecItem.
      item.BQSpecID = row->GetAsBoolean("ManualInputFlag") ? -1 : row->GetAsInteger("BQSpecID");
      Items.push_back(std::move(item));
    }
  } catch (const std::exception& e) {
    Error = base::Format("编码为 %s 的项目特征数据错误，请检查", {WorkText(billRow, "Code")});
    Error += "：";
    Error += e.what();
  }
}

// ---- Bill lists ----

TBillList::TBillList(std::shared_ptr<zeb::IZEBModel> model, std::uint8_t layout)
    : FModel(std::move(model)), FLayout(layout) {
  if (auto info = FirstProjInfo(*FModel)) FBQDBID = IntOrMinusOne(*info, "BQDBID");
}

// With type 2, "[12]0101" becomes "0101"; with other types the code stays as it is. The split
// writes to separate strings because its input is a view into code.
std::string TBillList::CodeOf(std::string code, std::int32_t itemType) {
  if (itemType == 2) {
    std::string prefix;
    std::string rest;
    TWorkCommon::SplitTradePrefix(code, prefix, rest);
    code = rest;
  }
  return code;
}

std::uint8_t TBillList::ItemKindOf(std::int32_t itemType) {
  // Types other than 0 and 1, negative ones included, fall into kind 2. A row without "BQItemType"
  // is read as type 0 and so gets kind 0.
  return itemType == 0 ? 0 : itemType == 1 ? 1 : 2;
}

std::string TBillList::GetTradeName(std::int32_t tradeId) const {
  if (!FKeepTradeNames) return TradeNameIn(*FModel, "BQTrade", tradeId);
  // An empty name is cached as well, so an id without a trade row is searched for only once.
  auto it = FTradeNames.find(tradeId);
  if (it == FTradeNames.end())
    it = FTradeNames.emplace(tradeId, TradeNameIn(*FModel, "BQTrade", tradeId)).first;
  return it->second;
}

std::unique_ptr<TBillRecord> TBillList::CreateRecord(const zeb::IZEBRecord& row,
                                                     std::int32_t sequenceNo) {
  std::unique_ptr<TBillRecord> record;
  if (IsTableNamed(row, "ElementBQWorkQtyItem") || IsTableNamed(row, "ElementBQWorkItem"))
    record = ReadItem(row, true);
  else if (IsTableNamed(row, "NMElementBQWorkQtyItem"))
    record = ReadItem(row, false);
  else
    throw base::Exception("不是清单工作项目行");
  // Replaces the 1 that ReadItem puts there.
  record->SequenceNo = sequenceNo;
  return record;
}

auto TBillList::FieldsOf(const zeb::IZEBRecord& row) -> const TFields& {
  const zeb::IZEBTableSchema& schema = row.Schema();
  const int count = row.FieldCount();
  // Both the schema address and the field count must match. Only one layout is held, so rows
  // alternating between two tables rebuild it each time, and the returned reference shows the new
  // table's positions after the next rebuild.
  if (FKeepTradeNames && FFields.Schema == &schema && FFields.Count == count) return FFields;
  TFields& f = FFields;
  f.Schema = &schema;
  f.Count = count;
  f.ItemID = row.FieldIndex("ElementBQWorkQtyItemID");
  f.Code = row.FieldIndex("Code");
  f.BQItemType = row.FieldIndex("BQItemType");
  f.Description = row.FieldIndex("Description");
  f.DBUnit = row.FieldIndex("DBUnit");
  f.Unit = row.FieldIndex("Unit");
  f.ID = row.FieldIndex("ID");
  f.DBID = row.FieldIndex("DBID");
  f.DBItemID = row.FieldIndex("DBItemID");
  f.MeasureItem = row.FieldIndex("MeasureItem");
  f.QtyExpr = row.FieldIndex("QtyExpr");
  f.OwnerBQID = row.FieldIndex("OwnerBQID");
  f.TradeID = row.FieldIndex("TradeID");
  f.BQSpecInfo = row.FieldIndex("BQSpecInfo");
  f.SpecImportExcelFlag = row.FieldIndex("SpecImportExcelFlag");
  return f;
}

std::unique_ptr<TBillRecord> TBillList::ReadItem(const zeb::IZEBRecord& row, bool fromModel) {
  const TFields& f = FieldsOf(row);
  auto r = std::make_unique<TBillRecord>();
  r->WorkQtyItemID = IntOrMinusOne(row, f.ItemID);
  // Read once because it decides both how the code is stripped and which kind the record gets.
  const std::int32_t itemType = IntOrZero(row, f.BQItemType);
  r->Code = CodeOf(WorkText(row, f.Code), itemType);
  r->Description = WorkText(row, f.Description);
  r->Spec = ReadSpec(row, f);
  // Without "DBUnit" the shared rule can only fail (its first step reads it): the row's own
  // unit, without the cost of the failure.
  r->Unit = f.DBUnit >= 0
                ? SharedRuleOr([&] { return mxt::MXTCommonUtils::GetBQItemUnit(row, FLayout); },
                               WorkText(row, f.Unit))
                : WorkText(row, f.Unit);
  r->ID = IntOrMinusOne(row, f.ID);
  r->FromModel = fromModel;
  r->SequenceNo = 1;
  r->DBID = IntOrMinusOne(row, f.DBID);
  r->DBItemID = IntOrMinusOne(row, f.DBItemID);
  // Rows entered by hand use their own flag; only model rows go through the shared rule, with the
  // row's flag as the fallback.
  r->MeasureItem =
      fromModel
          ? SharedRuleOr([&] { return mxt::MXTCommonUtils::IsBQMeasureItem(row, FLayout != 0); },
                         WorkFlag(row, f.MeasureItem))
          : WorkFlag(row, f.MeasureItem);
  r->Kind = ItemKindOf(itemType);
  r->QtyExpr = WorkText(row, f.QtyExpr);
  r->OwnerBQID = IntOrMinusOne(row, f.OwnerBQID);
  r->TradeID = IntOrMinusOne(row, f.TradeID);
  r->TradeName = GetTradeName(r->TradeID);
  return r;
}

TBQSpec TBillList::ReadSpec(const zeb::IZEBRecord& row, const TFields& f) {
  std::string key;
  if (f.BQSpecInfo >= 0 && !row.IsNull(f.BQSpecInfo)) key = row.GetValue(f.BQSpecInfo).AsBytes();
  TBQSpec spec;
  // Load is still called without a stream, because it sets Numbered from the row's import flag.
  if (key.empty()) {
    spec.Load(row);
    return spec;
  }
  // The flag is part of the key because it decides Numbered: the same stream with and without it
  // must give two entries. As the key is the content and not the row, an entry stays right when a
  // row's stream changes.
  key.push_back(WorkFlag(row, f.SpecImportExcelFlag) ? '1' : '0');
  if (auto known = FSpecs.find(key); known != FSpecs.end()) return known->second;
  spec.Load(row);
  // An error names the row's code: such rows are read each time.
  if (spec.Error.empty()) FSpecs.emplace(std::move(key), spec);
  return spec;
}

// The project is kept by reference and asked for its pricing interface later, so it must outlive
// the generator.
TBillGenerator::TBillGenerator(mxt::TMXT2008Project4VPQ& project, bool isAudit)
    : TBillList(project.GetModel(), project.GetWorkMode()), FProject(project), FIsAudit(isAudit) {}

std::unique_ptr<TBillRecord> TBillGenerator::CreateRecord(const zeb::IZEBRecord& row,
                                                          std::int32_t sequenceNo) {
  auto record = TBillList::CreateRecord(row, sequenceNo);
  // The sequenceNo passed in does not survive: a priced tail "002" gives 2, while an empty or
  // non-numeric tail gives 0.
  record->SequenceNo = base::StrToIntDef(GetSequenceText(&row), 0);
  return record;
}

std::string TBillGenerator::GetSequenceText(const zeb::IZEBRecord* row) {
  if (!row) return {};
  if (!FKeepTradeNames) {
    // Forgetting the table here makes the first call after lookups are kept again fetch it anew,
    // instead of using one from before the change.
    FPricedBillsRead = false;
    FPricedBills.reset();
    return SequenceTextIn(FProject.GetInterfaceModel().get(), row);
  }
  if (!FPricedBillsRead) {
    // The side is read-only while lookups are kept: its pricing interface keeps its tables.
    const auto pricing = FProject.GetInterfaceModel();
    FPricedBills = pricing ? pricing->FindTable("PCW", "BQItem") : nullptr;
    // A flag of its own, since a null FPricedBills is also a valid answer: without it a side with
    // no priced table would be searched at every row.
    FPricedBillsRead = true;
  }
  return SequenceTextOf(FPricedBills.get(), row);
}

std::string TBillGenerator::SequenceTextIn(const zeb::IZEBModel* pricing,
                                           const zeb::IZEBRecord* row) {
  if (!row || !pricing) return {};
  // The table pointer returned by FindTable is a temporary that lives until the call has returned,
  // so passing its raw pointer is enough.
  return SequenceTextOf(pricing->FindTable("PCW", "BQItem").get(), row);
}

// Finds the priced row by the bill's ID and returns what its code adds to the row's code. For a
// type 0 row, "010101001" against the priced "010101001002" gives "002". Equal codes, a code that
// does not start with the row's, or no priced row give an empty text.
std::string TBillGenerator::SequenceTextOf(zeb::IZEBTable* pricedBills,
                                           const zeb::IZEBRecord* row) {
  if (!row || !pricedBills) return {};
  const std::int32_t type = IntOrZero(*row, "BQItemType");
  // Type 1 rows get no sequence text, so the generator numbers them 0.
  if (type == 1) return {};
  const std::int32_t id = IntOrMinusOne(*row, "ID");
  const std::string code = WorkText(*row, "Code");
  auto priced = pricedBills->Locate("ID", base::Variant(id));
  if (!priced) return {};
  std::string pricedCode = priced->GetAsString("Code");
  if (type == 2) {
    std::string prefix;
    // The copy is needed because pricedCode is also the output: a view into it would be read while
    // the string is being overwritten.
    TWorkCommon::SplitTradePrefix(std::string(pricedCode), prefix, pricedCode);
  }
  if (!pricedCode.starts_with(code)) return {};
  return pricedCode.substr(code.size());
}

// ---- Norm lists ----

TNormList::TNormList(std::shared_ptr<zeb::IZEBModel> model, std::uint8_t layout)
    : FModel(std::move(model)), FLayout(layout) {
  if (auto info = FirstProjInfo(*FModel)) FNormDBID = IntOrMinusOne(*info, "NormDBID");
}

std::uint8_t TNormList::ItemKindOf(std::int32_t normItemType) {
  if (normItemType == 1) return 1;
  if (normItemType == 3 || normItemType == 5) return 2;
  return 0;
}

// Returns the bill row's "ID", not the "ElementBQWorkQtyItemID" the norm row holds. That value is
// the key of the bill row, which has to be found first; -1 means that no bill is referred to or
// that none was found.
std::int32_t TNormList::OwnerBillID(const zeb::IZEBRecord& row) {
  if (IntOrMinusOne(row, "ElementBQWorkQtyItemID") == -1) return -1;
  // A reference field leads to the bill row; a plain id names the bill row of the same kind
  // of table by its key.
  std::shared_ptr<zeb::IZEBRecord> bill = SharedRuleOr(
      [&] { return row.Ref("~ElementBQWorkQtyItemID"); }, std::shared_ptr<zeb::IZEBRecord>());
  // Reached both when the reference raised and when it led to no row.
  if (!bill) {
    auto table = row.Table();
    const std::string name = table ? table->Name() : std::string();
    // Norm and bill tables pair up by layout: "ElementNormWorkItem" rows belong to
    // "ElementBQWorkItem", and names other than the two tested go to the hand-entered bill table.
    // A row without a table also gets that name, but then has no model to search, so the result is
    // -1.
    const char* billTable = base::SameText(name, "ElementNormWorkQtyItem") ? "ElementBQWorkQtyItem"
                            : base::SameText(name, "ElementNormWorkItem")
                                ? "ElementBQWorkItem"
                                : "NMElementBQWorkQtyItem";
    auto model = table ? table->Model() : nullptr;
    auto bills = model ? model->FindTable("Business", billTable) : nullptr;
    if (bills) bill = bills->ByID(row.GetAsInteger("ElementBQWorkQtyItemID"));
  }
  return bill ? IntOrMinusOne(*bill, "ID") : -1;
}

std::string TNormList::GetTradeName(std::int32_t tradeId) const {
  // Norm trades are looked up in "Trade", bill trades in "BQTrade", so the same id may give
  // different names in the two lists.
  if (!FKeepTradeNames) return TradeNameIn(*FModel, "Trade", tradeId);
  auto it = FTradeNames.find(tradeId);
  if (it == FTradeNames.end())
    it = FTradeNames.emplace(tradeId, TradeNameIn(*FModel, "Trade", tradeId)).first;
  return it->second;
}

// Unlike the bill list, which raises, this returns nullptr for a row of a foreign table, so
// callers must test the result.
std::unique_ptr<TNormRecord> TNormList::CreateRecord(const zeb::IZEBRecord& row) {
  bool fromModel = true;
  if (IsTableNamed(row, "NMElementNormWorkQtyItem"))
    fromModel = false;
  else if (!IsTableNamed(row, "ElementNormWorkQtyItem") &&
           !IsTableNamed(row, "ElementNormWorkItem"))
    return nullptr;
  auto r = std::make_unique<TNormRecord>();
  r->WorkQtyItemID = IntOrMinusOne(row, "ElementNormWorkQtyItemID");
  r->OwnerBillID = OwnerBillID(row);
  // Hand-entered norm rows of some projects keep the code in "Code".
  r->Code = row.HasField("_Code") ? row.GetAsString("_Code") : WorkText(row, "Code");
  r->Description = WorkText(row, "Description");
  // Model rows ask the shared rule only if "DBUnit" exists, otherwise they use their own "Unit".
  // Rows entered by hand take their own "DBUnit" first and turn to "Unit" when it is missing or
  // null.
  if (fromModel && row.HasField("DBUnit"))
    r->Unit = SharedRuleOr([&] { return mxt::MXTCommonUtils::GetNormItemUnit(row, FLayout != 0); },
                           WorkText(row, "Unit"));
  else if (fromModel)
    r->Unit = WorkText(row, "Unit");
  else
    r->Unit = row.HasField("DBUnit") && !row.IsNull("DBUnit") ? row.GetAsString("DBUnit")
                                                              : WorkText(row, "Unit");
  r->OverHighFilterTypeID = WorkText(row, "OverHighFilterTypeID");
  r->ID = IntOrMinusOne(row, "ID");
  r->FromModel = fromModel;
  r->DBID = IntOrMinusOne(row, "DBID");
  r->DBItemID = IntOrMinusOne(row, "DBItemID");
  r->Kind = ItemKindOf(IntOrZero(row, "NormItemType"));
  r->QtyExpr = WorkText(row, "QtyExpr");
  r->TradeID = IntOrMinusOne(row, "TradeID");
  r->TradeName = GetTradeName(r->TradeID);
  r->MeasureItem =
      fromModel
          ? SharedRuleOr([&] { return mxt::MXTCommonUtils::IsNormMeasureItem(row, FLayout != 0); },
                         WorkFlag(row, "MeasureItem"))
          : WorkFlag(row, "MeasureItem");
  // SequenceNo is not set for norms and keeps its default of 0.
  return r;
}

// ---- Bill codes ----

void TBillCodePrompts::Show(const std::string& text) {
  if (Collect)
    Texts.push_back(text);
  else
    base::ShowPrompt(text);
}

// Shows the texts in the order they came in and empties the list, so a second call shows nothing.
// Texts has no lock: call this once the worker has stopped adding to it.
void TBillCodePrompts::ShowCollected() {
  for (const auto& text : Texts) base::ShowPrompt(text);
  Texts.clear();
}

void TWorkCommon::SplitTradePrefix(std::string_view code, std::string& prefix, std::string& rest) {
  // Both results are set before the tests, so an early return leaves the whole code in rest: "[12"
  // without a closing bracket gives an empty prefix and "[12". The view must not point into prefix
  // or rest, which are overwritten while it is still needed.
  prefix.clear();
  rest = std::string(code);
  if (code.empty() || code.front() != '[') return;
  const auto p = code.find(']');
  if (p == std::string_view::npos) return;
  prefix = std::string(code.substr(0, p + 1));
  rest = std::string(code.substr(p + 1));
}

// Cuts the code at its first digit and then after the main length. "010101001002" with length 9
// gives an empty prefix, main code "010101001" and sequence "002". A bad sequence code only
// prompts and still returns true.
bool TWorkCommon::CheckBillCode(std::string_view code, int mainLength, std::string& mainCode,
                                std::string& message, std::string& sequenceCode,
                                std::string& prefix, TBillCodePrompts& prompts) {
  try {
    prefix.clear();
    std::string numeric;
    // Without a digit the loop ends with prefix and numeric both empty, so a code made of letters
    // alone comes back with all three parts empty.
    for (std::size_t i = 0; i < code.size(); ++i)
      if (WorkIsDigit(code[i])) {
        prefix = std::string(code.substr(0, i));
        numeric = std::string(code.substr(i));
        break;
      }
    // Main and sequence code together make twelve digits: length 9 leaves three, length 10 leaves
    // two. The two prefixes below replace both numbers with their own split, so "沪措0101010102"
    // gives "01010101" and "02".
    int digits = 12 - mainLength;
    if (prefix == "沪措") {
      mainLength = 8;
      digits = 2;
    } else if (prefix == "陕补") {
      mainLength = 3;
      digits = 3;
    }
    // A negative length is raised to 0 before the cast, which would otherwise make it huge. Taking
    // the smaller size leaves a short code whole as the main code, with an empty sequence.
    const auto cut = std::min(numeric.size(), static_cast<std::size_t>(std::max(mainLength, 0)));
    sequenceCode = numeric.substr(cut);
    mainCode = numeric.substr(0, cut);
    if (!sequenceCode.empty() && !MXTWorkCommon::IsAllDigits(sequenceCode))
      prompts.Show("顺序码必须是数字");
    // Filled in on success too, so a non-empty message does not mean failure; only the return
    // value tells.
    message = digits == 2 ? "请输入两位顺序码" : "请输入三位顺序码";
    std::int64_t value = 0;
    if (!base::TryStrToInt64(sequenceCode, value)) value = 0;
    // Rewritten from the number, so "2" becomes "002" and "0012" becomes "012". Zero and text that
    // is no number become empty. With three digits the length prompt below therefore comes for
    // numbers such as 1234, not for short entries.
    sequenceCode =
        value == 0 ? std::string() : base::Format(digits == 2 ? "%.2d" : "%.3d", {value});
    if (!sequenceCode.empty() && sequenceCode.size() != static_cast<std::size_t>(digits))
      prompts.Show(message);
    return true;
  } catch (const std::exception& e) {
    message = e.what();
    return false;
  }
}

// The main length passed to CheckBillCode; 10 leaves a two-digit sequence code and 9 a three-digit
// one.
int TWorkCommon::CodeLength(std::int32_t dbId) {
  return dbId == 91 || dbId == 1177 ? 10 : 9;
}

// First takes what code adds to baseCode under the same trade prefix: "[12]010101001" and
// "[12]010101001003" give 3. Differing prefixes, equal codes or a tail that is no number give 0.
std::int32_t TWorkCommon::SequenceNumber(std::int32_t dbId, std::string_view baseCode,
                                         std::string_view code, TBillCodePrompts& prompts) {
  std::string basePrefix, baseRest, prefix, rest;
  SplitTradePrefix(baseCode, basePrefix, baseRest);
  SplitTradePrefix(code, prefix, rest);
  std::int32_t result = 0;
  if (base::SameText(basePrefix, prefix) && rest.starts_with(baseRest))
    result = base::StrToIntDef(std::string_view(rest).substr(baseRest.size()), 0);
  // A base code of twelve characters may already contain its sequence code: "010101001002"
  // compared with itself gives 0 above, and the split at 9 then gives 2. This step can raise
  // prompts; it is skipped when the database id is unknown (-1).
  if (result == 0 && dbId != -1 && baseRest.size() == 12) {
    std::string mainCode, message, sequence, codePrefix;
    CheckBillCode(baseRest, CodeLength(dbId), mainCode, message, sequence, codePrefix, prompts);
    result = base::StrToIntDef(sequence, 0);
  }
  return result;
}

namespace MXTWorkCommon {

// "12-3" gives 12, while "12" and "A1" give 1, as does a run of digits that StrToIntDef cannot
// convert.
std::int32_t LeadingNumber(std::string_view code) {
  std::size_t n = 0;
  while (n < code.size() && WorkIsDigit(code[n])) ++n;
  if (n == 0 || n == code.size()) return 1;
  return base::StrToIntDef(code.substr(0, n), 1);
}

// Here a text of digits only is removed entirely: "12-3" leaves "-3" and "12" leaves an empty
// text.
void StripLeadingDigits(std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && WorkIsDigit(text[n])) ++n;
  text.erase(0, n);
}

// True for an empty text as well; a caller that needs at least one digit must test for that
// itself.
bool IsAllDigits(std::string_view text) {
  for (const char c : text)
    if (!WorkIsDigit(c)) return false;
  return true;
}

// Only the ends are trimmed, so differing spaces inside the texts still make them differ.
bool SameTrimmedText(std::string_view a, std::string_view b) {
  return base::SameText(base::Trim(a), base::Trim(b));
}

}  // namespace MXTWorkCommon

}  // namespace vpq
