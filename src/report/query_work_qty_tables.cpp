/*
 * Copies the gathered bill items, norm items and element shares into three temporary tables that
 * report expressions can filter and join. Fill creates the tables on its first call, then empties
 * and refills the same ones. Norm rows point to their bill item through BQID, and element rows
 * carry either NormID or BQID, depending on where the share belongs. Every quantity passes through
 * WorkQtyUnitFactor on its way in, so item and share stay in the same unit.
 */
#include "report/query_work_qty_tables.h"

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "report/query_work_qty_data.h"

namespace lur {

// Counts the leading digits, then converts them: "100m2" has three and gives 100, "m2" has none
// and gives 1.
std::int32_t WorkQtyUnitFactor(std::string_view unit) {
  std::size_t digits = 0;
  while (digits < unit.size() && unit[digits] >= '0' && unit[digits] <= '9') ++digits;
  // Digits alone, such as "100", name no unit to be counted, so they give 1 too.
  if (digits == 0 || digits == unit.size()) return 1;
  std::int64_t factor = 0;
  // The loop stops as soon as the value passes INT32_MAX, so a long run of digits cannot overflow
  // the 64-bit factor. "3000000000m" ends above the limit and gives 1.
  for (std::size_t i = 0; i < digits && factor <= INT32_MAX; ++i)
    factor = factor * 10 + (unit[i] - '0');
  return factor < 1 || factor > INT32_MAX ? 1 : static_cast<std::int32_t>(factor);
}

namespace {

using zeb::TZEBDataType;

struct TWorkQtyTableField {
  const char* Name;
  TZEBDataType Type;
};

// Fields are added in the Design state, and the table goes to Ready before it is returned, so
// callers can append rows at once.
std::shared_ptr<zeb::IZEBTable> WorkQtyTempTable(const char* name,
                                                 const std::vector<TWorkQtyTableField>& fields,
                                                 const std::shared_ptr<zeb::IZEBModel>& model) {
  auto table = zeb::ZEBEngineUtils::GetEngine("")->CreateTempTable(name, model);
  table->SetState(zeb::TZEBState::Design);
  auto schema = table->Schema();
  // Each table has its own integer key, separate from BQID and NormID, which hold the sequence
  // numbers of the gathered items.
  schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger);
  for (const auto& field : fields)
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, field.Name, field.Type);
  table->SetState(zeb::TZEBState::Ready);
  return table;
}

// Fields not listed in values are left as NewRecord made them. Fill relies on this to write
// element rows that have only one of NormID and BQID.
void AppendWorkQtyRow(zeb::IZEBTable& table,
                      const std::vector<std::pair<const char*, base::Variant>>& values) {
  auto row = table.NewRecord();
  for (const auto& [name, value] : values) row->SetValue(name, value);
  table.Append(row);
}

}  // namespace

void TQueryWorkQtyTables::Fill(const TQueryWorkQtyData& data, bool details,
                               const std::shared_ptr<zeb::IZEBModel>& model) {
  constexpr auto kInt = TZEBDataType::dtInteger;
  constexpr auto kText = TZEBDataType::dtShortString;
  constexpr auto kLongText = TZEBDataType::dtString;
  constexpr auto kFloat = TZEBDataType::dtFloat;
  // Tables are made only while the pointer is null, so the model passed on later calls has no
  // effect on tables that already exist.
  if (!BQ)
    BQ = WorkQtyTempTable("BQTempTable",
                          {{"SortIndex", kInt},
                           {"BQID", kInt},
                           {"Code", kText},
                           {"Description", kLongText},
                           {"EntUnit", kText},
                           {"Qty", kFloat}},
                          model);
  if (!Norm)
    Norm = WorkQtyTempTable("NormTempTable",
                            {{"NormID", kInt},
                             {"SortIndex", kInt},
                             {"BQID", kInt},
                             {"Code", kText},
                             {"Description", kLongText},
                             {"EntUnit", kText},
                             {"Qty", kFloat}},
                            model);
  if (!Ent)
    Ent = WorkQtyTempTable("EntTempTable",
                           {{"BQID", kInt},
                            {"NormID", kInt},
                            {"Description", kText},
                            {"EntUnit", kText},
                            {"Qty", kFloat}},
                           model);
  // Clearing comes before the check for missing item lists, so rows of an earlier fill never
  // outlive a call that has nothing to write.
  BQ->DeleteAll();
  Norm->DeleteAll();
  Ent->DeleteAll();
  const auto* bills = data.BQQtys();
  const auto* norms = data.NormQtys();
  if (!bills || !norms) return;

  // SeqNo becomes BQID, the value norm rows refer to with their BQSeqNo. A quantity of 300 with
  // the unit "100m2" is stored as 3.
  for (const auto& item : bills->Items)
    AppendWorkQtyRow(*BQ, {{"BQID", item.SeqNo},
                           {"Code", item.Code},
                           {"Description", item.Description},
                           {"EntUnit", item.Unit},
                           {"Qty", item.Qty / WorkQtyUnitFactor(item.Unit)},
                           {"SortIndex", item.EntType}});
  // Sorting waits until all rows are in. SortIndex holds the item's EntType and is what the
  // template's "[|SortIndex]" names.
  BQ->SortBy("Description");
  for (const auto& item : norms->Items)
    AppendWorkQtyRow(*Norm, {{"BQID", item.BQSeqNo},
                             {"NormID", item.SeqNo},
                             {"Code", item.Code},
                             {"Description", item.Description},
                             {"EntUnit", item.Unit},
                             {"SortIndex", item.EntType},
                             {"Qty", item.Qty / WorkQtyUnitFactor(item.Unit)}});
  Norm->SortBy("Description");
  if (!details) return;

  // Element rows hang under the norm items of a bill item when those have shares, else
  // directly under the bill item.
  std::set<std::int32_t> billsWithNormShares;
  for (const auto& item : norms->Items) {
    // A share is scaled by the unit of its item, so it can be compared with the item's quantity.
    for (const auto& detail : item.Details)
      AppendWorkQtyRow(*Ent, {{"NormID", item.SeqNo},
                              {"Description", detail.Description},
                              {"EntUnit", item.Unit},
                              {"Qty", detail.Qty / WorkQtyUnitFactor(item.Unit)}});
    if (!item.Details.empty()) billsWithNormShares.insert(item.BQSeqNo);
  }
  for (const auto& item : bills->Items) {
    // Without this skip the bill item's own shares would be added to those already written under
    // its norm items.
    if (billsWithNormShares.count(item.SeqNo)) continue;
    for (const auto& detail : item.Details)
      AppendWorkQtyRow(*Ent, {{"BQID", item.SeqNo},
                              {"Description", detail.Description},
                              {"EntUnit", item.Unit},
                              {"Qty", detail.Qty / WorkQtyUnitFactor(item.Unit)}});
  }
}

}  // namespace lur
