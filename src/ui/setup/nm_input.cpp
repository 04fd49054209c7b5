/*
 * Turns the table-input elements of a takeoff model into text rows and ties each row to a remark
 * kept in the comparison model. ReadNMInputMode picks the mode, ReadNMInputRecords builds the rows
 * with their keys, and ReadNMInputRemarks then looks the remarks up by key, so it needs rows that
 * already have one. SaveNMInputRemark writes through the result store under the same key. Reading
 * and saving share RemarkFilter, and the key text is what links them, so a change to its format
 * would leave remarks already stored without a match.
 */
#include "ui/setup/nm_input.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/results/result_store.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/xir_literal.h"

namespace setup {

namespace {

// Accepts a null record and a missing field, giving "" for both, so lookups that find nothing can
// be passed in directly.
std::string Text(const std::shared_ptr<zeb::IZEBRecord>& record, const char* name) {
  auto field = record ? record->Field(name) : nullptr;
  return field ? field->GetAsString() : std::string();
}

std::shared_ptr<zeb::IZEBRecord> ByID(const zeb::IZEBModel& model, const char* table,
                                      std::int32_t id) {
  auto t = model.FindTable("Business", table);
  return t ? t->ByID(id) : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> FirstOf(const zeb::IZEBModel& model, const char* table,
                                         const std::string& filter) {
  auto t = model.FindTable("Business", table);
  auto rows = t ? t->Select(filter) : nullptr;
  return rows && rows->Count() > 0 ? rows->Item(0) : nullptr;
}

// One item of a comma-delimited list, quoted when it holds a comma, a blank, a control
// character or a double quote.
std::string DelimitedItem(const std::string& text) {
  bool quote = false;
  // The unsigned type keeps the bytes of non-ASCII text above the blank; as signed values they
  // would pass for control characters and force quotes.
  for (unsigned char c : text) quote = quote || c <= ' ' || c == ',' || c == '"';
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    // An inner quote is doubled: 5" pipe becomes "5"" pipe".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string RemarkFilter(const std::string& key) {
  return base::Format("%s = %s", {std::string("RemarkKey"), zeb::QuoteText(key)});
}

}  // namespace

bool ReadNMInputMode(const zeb::IZEBModel& model, std::uint8_t& mode) {
  auto info = model.FindTable("Business", "ProjInfo");
  auto row = info && info->Count() > 0 ? info->Item(0) : nullptr;
  // A rule made of blanks only counts as not set.
  const bool bill = !base::Trim(Text(row, "BillCalcRule")).empty();
  const bool norm = !base::Trim(Text(row, "NormCalcRule")).empty();
  if (!bill && !norm) return false;
  mode = bill && norm ? 2 : (bill ? 0 : 1);
  return true;
}

std::vector<TNMInputRecord> ReadNMInputRecords(const zeb::IZEBModel& model, std::uint8_t mode,
                                               bool sideA) {
  std::vector<TNMInputRecord> records;
  auto elements = model.FindTable("Business", "NMElement");
  // Mode 2 has both rules but lists the bill items; the norm table is read for mode 1 alone.
  const bool bill = mode != 1;
  auto items =
      model.FindTable("Business", bill ? "NMElementBQWorkQtyItem" : "NMElementNormWorkQtyItem");
  if (!elements || !items) return records;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  for (int i = 0; i < elements->Count(); ++i) rows.push_back(elements->Item(i));
  // Orders by floor id, not floor name. The stable sort keeps elements of one floor in table
  // order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a->Field("FloorID")->GetAsInteger() < b->Field("FloorID")->GetAsInteger();
  });
  for (const auto& element : rows) {
    const std::int32_t id = element->Field("ElementID")->GetAsInteger();
    auto list = items->Select(base::Format("%s = %d", {std::string("ElementID"), id}));
    // An element whose selection is null or empty adds no row.
    for (int i = 0; list && i < list->Count(); ++i) {
      auto item = list->Item(i);
      TNMInputRecord r;
      auto floorID = element->Field("FloorID");
      auto typeID = element->Field("ElementTypeID");
      r[nmFloor] =
          Text(floorID ? ByID(model, "Floor", floorID->GetAsInteger()) : nullptr, "Description");
      r[nmType] = Text(typeID ? ByID(model, "ElementTypeDict", typeID->GetAsInteger()) : nullptr,
                       "Description");
      r[nmAmount] = Text(element, "Amount");
      r[nmElement] = Text(element, "Description");
      r[nmCode] = Text(item, "Code");
      r[nmKind] = Text(item, bill ? "BQItemType" : "NormItemType");
      r[nmItem] = Text(item, "Description");
      r[nmUnit] = Text(item, "Unit");
      if (auto expr = item->Field("QtyExpr")) {
        // A field holding an expression shows its source text but supplies its computed value.
        // Plain text is parsed, and text that is no number counts as 0.
        const std::string text = expr->IsExpr() ? expr->GetExprText() : expr->GetAsString();
        // With a blank expression the quantity and total columns stay empty instead of showing 0.
        if (!base::Trim(text).empty()) {
          const double value =
              expr->IsExpr() ? expr->GetAsFloat() : base::StrToFloatDef(base::Trim(text), 0);
          const double amount =
              element->Field("Amount") ? element->Field("Amount")->GetAsFloat() : 0;
          r[nmExpr] = text;
          r[nmQty] = base::FloatToStr(value);
          // An element amount of 3 and an item value of 2.5 give a total of 7.5.
          r[nmTotal] = base::FloatToStr(amount * value);
        }
      }
      // An item without a TradeID field is looked up with -1.
      const std::string trade = base::Format(
          "%s = %d", {std::string("TradeID"),
                      item->Field("TradeID") ? item->Field("TradeID")->GetAsInteger() : -1});
      r[nmTrade] = bill ? Text(FirstOf(model, "BQTrade", trade), "Description")
                        : Text(FirstOf(model, "Trade", trade), "Abbr");
      // Must follow the columns above, since the key is made from them. Amount, unit, expression
      // and quantity are not part of it, so changing those keeps the remark, while renaming the
      // element or floor leads to another key.
      r[nmKey] = NMInputRemarkKey(r, sideA, bill);
      records.push_back(std::move(r));
    }
  }
  return records;
}

std::string NMInputRemarkKey(const TNMInputRecord& record, bool sideA, bool bill) {
  std::string key;
  // The order of the parts belongs to the key. Item "Wall", code "01", type "W", floor "F1" and
  // element "Q1" on the audited side with a bill item give "Wall,01,W,F1,Q1,-1,-1".
  for (const std::string& part :
       {record[nmItem], record[nmCode], record[nmType], record[nmFloor], record[nmElement],
        std::string(sideA ? "-1" : "0"), std::string(bill ? "-1" : "0")}) {
    if (!key.empty()) key += ',';
    key += DelimitedItem(part);
  }
  return base::StringReplace(key, "'", "^$", true, false);
}

void ReadNMInputRemarks(const zeb::IZEBModel& comparison, std::vector<TNMInputRecord>& records) {
  auto table = comparison.FindTable(vpq::kResultDatabase, kNMInputRemarkTable);
  if (!table) return;
  for (auto& record : records) {
    auto rows = table->Select(RemarkFilter(record[nmKey]));
    // Requires exactly one match; with none or several the remark the record came with is left as
    // it is.
    if (rows && rows->Count() == 1) record[nmRemark] = Text(rows->Item(0), "RemarkValue");
  }
}

void SaveNMInputRemark(vpq::TVPQResultStore& store, TNMInputRecord& record,
                       const std::string& text) {
  // Taken before the record is overwritten below, as the log entry needs the previous text.
  const std::string oldText = vpq::VPQCommon::ShortenText(record[nmRemark]);
  store.LogPendingQuietly();
  record[nmRemark] = text;
  auto table = store.Table(kNMInputRemarkTable);
  auto rows = table->Select(RemarkFilter(record[nmKey]));
  const int count = rows ? rows->Count() : 0;
  // Two or more rows under one key are left untouched, since the key cannot tell which of them is
  // meant.
  if (count == 1) {
    rows->Item(0)->SetAsString("RemarkValue", text);
  } else if (count == 0) {
    auto row = table->NewRecord();
    row->SetAsString("RemarkKey", record[nmKey]);
    row->SetAsString("RemarkValue", text);
    table->Append(row);
  }
  store.LogChange(kNMInputRemarkField, oldText, vpq::VPQCommon::ShortenText(text));
  store.SetModified();
}

}  // namespace setup
