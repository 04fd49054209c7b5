/*
 * Answers whether an item takes part in the comparison, from the NeedCompare ticks in the model's
 * tables. The project info, setting and floor conditions differ only in their table name and read
 * it on each question. The property condition instead loads its table into a cache once and keeps
 * that current through a database subscription, with a lock around lookups and updates. An unknown
 * code raises in the table conditions but counts as not compared in the property condition.
 */
#include "compare/need_compare.h"

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/xir_literal.h"

namespace vpq {

namespace {

constexpr char kPropertyTable[] = "ElementPropertyCompareCondition";

// Type 12 with code Width gives 12,Width; loading, change events and lookups must all form the key
// here to meet the same entry.
std::string PropertyKey(std::int32_t elementTypeId, std::string_view code) {
  return base::IntToStr(elementTypeId) + "," + std::string(code);
}

}  // namespace

TVPQTableCompareCondition::TVPQTableCompareCondition(std::shared_ptr<zeb::IZEBModel> model,
                                                     std::string tableName)
    : FModel(std::move(model)), FTableName(std::move(tableName)) {}

bool TVPQTableCompareCondition::NeedCompare(std::string_view code) const {
  auto table = FModel->FindTable(FTableName);
  // The code is quoted, so a code with "'" is found rather than breaking the filter.
  auto rows =
      table ? table->Select(base::Format("%s = %s", {"Code", zeb::QuoteText(code)})) : nullptr;
  // A missing table and a missing row raise alike; if several rows carry the code, the first one
  // answers.
  if (!rows || rows->Count() == 0) throw base::Exception("没有对应的对比项，检查输入参数。");
  return rows->Item(0)->GetAsBoolean("NeedCompare");
}

TVPQProjectInfoCompareCondition::TVPQProjectInfoCompareCondition(
    std::shared_ptr<zeb::IZEBModel> model)
    : TVPQTableCompareCondition(std::move(model), "ProjInfoCompareCondition") {}
TVPQProjectSettingCompareCondition::TVPQProjectSettingCompareCondition(
    std::shared_ptr<zeb::IZEBModel> model)
    : TVPQTableCompareCondition(std::move(model), "ProjSettingCompareCondition") {}
TVPQFloorCompareCondition::TVPQFloorCompareCondition(std::shared_ptr<zeb::IZEBModel> model)
    : TVPQTableCompareCondition(std::move(model), "FloorCompareCondition") {}

TVPQPropertyCompareCondition::TVPQPropertyCompareCondition(std::shared_ptr<zeb::IZEBModel> model)
    : FModel(model) {
  auto table = model->FindTable("Business", kPropertyTable);
  // Without the table the cache stays empty, so each lookup answers false, and no subscription is
  // made for the destructor to undo.
  if (!table) return;
  for (int i = 0; i < table->Count(); ++i) {
    const auto row = table->Item(i);
    FCache[PropertyKey(row->GetAsInteger("ElementTypeID"), row->GetAsString("Code"))] =
        row->GetAsBoolean("NeedCompare");
  }
  auto database = model->DatabaseByName("Business");
  FSubscription = database->Subscribe(
      [this](zeb::TZEBDatabaseEvent event, zeb::IZEBRecord& record, const std::string& name) {
        if (event != zeb::TZEBDatabaseEvent::FieldChanged || !base::SameText(name, kPropertyTable))
          return;
        const std::string key =
            PropertyKey(record.GetAsInteger("ElementTypeID"), record.GetAsString("Code"));
        const bool value = record.GetAsBoolean("NeedCompare");
        {
          std::lock_guard lock(FLock);
          auto it = FCache.find(key);
          // Only a change of the tick counts; edits of other fields leave the entry.
          if (it != FCache.end() && it->second == value) return;
          // Also reached for a key not cached yet, so a new row is entered and reported even when
          // its tick is false.
          FCache[key] = value;
        }
        // The lock is released by now, so the handler can call NeedCompare, which takes the same
        // lock.
        if (FOnChanged) FOnChanged(nullptr);
      });
  FSubscribed = true;
}

// The callback captures this, so it must be withdrawn before the object goes. The model is held
// weakly: if it is already gone, there is nothing left to unsubscribe from.
TVPQPropertyCompareCondition::~TVPQPropertyCompareCondition() {
  if (!FSubscribed) return;
  if (auto model = FModel.lock())
    if (auto database = model->DatabaseByName("Business")) database->Unsubscribe(FSubscription);
}

bool TVPQPropertyCompareCondition::NeedCompare(std::int32_t elementTypeId,
                                               std::string_view code) const {
  // SectionInfo has no tick of its own here; it follows the SectionTypeID row of the same element
  // type.
  const std::string_view property = code == "SectionInfo" ? "SectionTypeID" : code;
  std::lock_guard lock(FLock);
  const auto it = FCache.find(PropertyKey(elementTypeId, property));
  return it != FCache.end() && it->second;
}

TORVAPQCompareConditions::TORVAPQCompareConditions(std::shared_ptr<zeb::IZEBModel> model)
    : FProjInfo(model),
      FProjSetting(model),
      FFloor(model),
      FProperty(std::make_shared<TVPQPropertyCompareCondition>(model)) {}

}  // namespace vpq
