/*
 * Turns the comparison model's condition rows into display rows, reading each side's value from
 * the first row of its ProjInfo table. Ids in rule and library rows become names through lookup
 * functions the caller passes in; FromMachine supplies the ones that ask the installed services.
 * The difference check runs last, on the finished texts. A missing side model, ProjInfo table, row
 * or field reads as empty text, while a missing condition table gives no rows.
 */
#include "ui/results/proj_info_rows.h"

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/calc_rule_db_info.h"
#include "projects/work_db_info.h"

namespace vpq {

namespace {

constexpr char kInfoBusiness[] = "Business";

// Gives null for a missing model, a missing table and an empty table alike; ProjInfoTextOf accepts
// that null, so callers pass the result on unchecked.
std::shared_ptr<zeb::IZEBRecord> FirstRow(const zeb::IZEBModel* model, const char* table) {
  if (model == nullptr) return nullptr;
  auto found = model->FindTable(kInfoBusiness, table);
  return found && found->Count() > 0 ? found->Item(0) : nullptr;
}

std::string ProjInfoTextOf(const std::shared_ptr<zeb::IZEBRecord>& row, const std::string& field) {
  return row && row->HasField(field) ? row->GetAsString(field) : std::string();
}

bool IsNameCaption(const std::string& caption) {
  return caption == kCaptionBillRule || caption == kCaptionBillLibrary ||
         caption == kCaptionNormRule || caption == kCaptionNormLibrary;
}

// A rule or library id that names nothing: no value, or 0.
bool Unused(const std::string& text) {
  std::int32_t id = 0;
  // "" and " 0 " count as unused; "12" does not, and neither does text that fails to parse.
  return base::Trim(text).empty() || (base::TryStrToInt(base::Trim(text), id) && id == 0);
}

// The name a side's rule or library id stands for.
std::string NameOf(const std::string& field, const std::string& text, const zeb::IZEBModel* model,
                   const TVPQInstalledNames& names) {
  std::int32_t id = 0;
  base::TryStrToInt(base::Trim(text), id);
  const bool billRule = field == "BillCalcRule";
  const bool normRule = field == "NormCalcRule";
  const bool normLibrary = field == "NormDBID";
  // The kind is chosen by field code, whereas IsNameCaption chose the row by its caption; a code
  // other than the three tested is handled as the bill library.
  if (id == 0)
    return billRule      ? kNoBillRule
           : normRule    ? kNoNormRule
           : normLibrary ? kNoNormLibrary
                         : kNoBillLibrary;
  const auto& lookup = billRule      ? names.BillRule
                       : normRule    ? names.NormRule
                       : normLibrary ? names.NormLibrary
                                     : names.BillLibrary;
  // Calling an empty std::function throws, so a lookup left unset is treated like an id that was
  // not found.
  if (lookup) {
    if (auto name = lookup(id)) return *name;
  }
  // Libraries stop here because only rules have a stored name to fall back on.
  if (!billRule && !normRule) return kLibraryNotInstalled;
  // A rule missing here is named by the project's own settings when they keep its name.
  const std::string stored = base::Trim(ProjInfoTextOf(
      FirstRow(model, "ProjSetting"), billRule ? "BQCalcRuleName" : "NormCalcRuleName"));
  return stored.empty() ? kRuleNotInstalled : stored;
}

TVPQInstalledNames::TLookup RuleLookup(bool bill) {
  // The service is fetched on each call, not when the lookup is made, so a lookup created before
  // the service exists can still find names later.
  return [bill](std::int32_t id) -> std::optional<std::string> {
    const auto service = mxt::TMXTCalcRuleDBInfoService::Instance();
    if (!service) return std::nullopt;
    const auto info = (bill ? service->GetBillRules() : service->GetNormRules()).FindByID(id);
    if (!info) return std::nullopt;
    return info->GetName();
  };
}

TVPQInstalledNames::TLookup LibraryLookup(bool bill) {
  return [bill](std::int32_t id) -> std::optional<std::string> {
    const auto service = mxt::TMXTWorkDBInfoService::Instance();
    if (!service) return std::nullopt;
    try {
      const auto* info = (bill ? service->GetBQDBList() : service->GetNormDBList()).FindByID(id);
      if (info) return info->Name;
    } catch (const std::exception&) {
      // No libraries announced: the library shows as not installed.
    }
    return std::nullopt;
  };
}

}  // namespace

TVPQInstalledNames TVPQInstalledNames::FromMachine() {
  TVPQInstalledNames names;
  names.BillRule = RuleLookup(true);
  names.NormRule = RuleLookup(false);
  names.BillLibrary = LibraryLookup(true);
  names.NormLibrary = LibraryLookup(false);
  return names;
}

std::vector<TVPQProjInfoRow> BuildProjInfoRows(const zeb::IZEBModel& compareModel,
                                               const zeb::IZEBModel* modelA,
                                               const zeb::IZEBModel* modelB,
                                               const TVPQInstalledNames& names) {
  std::vector<TVPQProjInfoRow> rows;
  auto conditions = compareModel.FindTable(kInfoBusiness, "ProjInfoCompareCondition");
  if (!conditions) return rows;
  const auto infoA = FirstRow(modelA, "ProjInfo");
  const auto infoB = FirstRow(modelB, "ProjInfo");
  // Both flag columns are optional: without VisibleFlag every condition is shown, and without
  // NeedCompare every shown row is compared.
  const bool hasVisible = conditions->HasField("VisibleFlag");
  const bool hasNeed = conditions->HasField("NeedCompare");
  for (int i = 0; i < conditions->Count(); ++i) {
    const auto condition = conditions->Item(i);
    const std::string field = condition->GetAsString("Code");
    const std::string caption = ProjInfoTextOf(condition, "Description");
    // Headings are added before the visibility check, so a hidden first condition or a hidden
    // "Owner" still opens its part.
    if (i == 0) rows.push_back({kProjInfoHeading, "", "", true, false});
    if (field == kCompilerField) rows.push_back({kCompilerHeading, "", "", true, false});
    if (hasVisible && !condition->GetAsBoolean("VisibleFlag")) continue;
    TVPQProjInfoRow row{caption, ProjInfoTextOf(infoA, field), ProjInfoTextOf(infoB, field), false,
                        false};
    if (IsNameCaption(caption)) {
      // The row goes only when both sides are unused. With "0" and "12" it stays, and side A shows
      // the "not used" text for its kind.
      if (Unused(row.ValueA) && Unused(row.ValueB)) continue;
      row.ValueA = NameOf(field, row.ValueA, modelA, names);
      row.ValueB = NameOf(field, row.ValueB, modelB, names);
    }
    const bool needCompare = !hasNeed || condition->GetAsBoolean("NeedCompare");
    // This must follow the naming step: names are compared, not ids, so two ids with one name
    // count as the same.
    row.Differs = needCompare && !base::SameText(row.ValueA, row.ValueB);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vpq
