/*
 * Decides from the ProjInfo table of two takeoff models whether they share rules and libraries,
 * joins their bid modes into one, and opens the rule database a side reads. The combined mode from
 * GetBidMode is what GetCalcRuleDB expects; it steers both which rule id is looked up and which
 * database is taken from the loaded model. Missing values are turned into defaults by ProjInfoInt,
 * so the callers need no null checks of their own.
 */
#include "compare/bid_modes.h"


#include "base/str_utils.h"
#include "platform/engine_loader.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/calc_rule_db_info.h"

namespace vpq {

namespace {

// A ProjInfo integer of row 0; `absent` for a missing table, row, field or a null value.
std::int32_t ProjInfoInt(const zeb::IZEBModel& model, const char* field, std::int32_t absent) {
  auto table = model.FindTable("Business", "ProjInfo");
  if (!table || table->Count() == 0) return absent;
  auto row = table->Item(0);
  if (!row->HasField(field) || row->IsNull(field)) return absent;
  return row->GetAsInteger(field);
}

// Equal, or null (-1) on either side.
bool SameOrNull(const zeb::IZEBModel& a, const zeb::IZEBModel& b, const char* field) {
  // A missing id agrees with everything: 5 against a missing value passes, 5 against 7 does not.
  const std::int32_t va = ProjInfoInt(a, field, -1);
  const std::int32_t vb = ProjInfoInt(b, field, -1);
  return va == -1 || vb == -1 || va == vb;
}

}  // namespace

// Equal modes pass through as they are, so 2 and 2 give 2. Of the unequal pairs only 1 with 3
// combines, and the order matters: (1, 3) gives 4, (3, 1) gives 5, while (2, 3) gives 0.
std::int32_t CombineBidModes(std::int32_t modeA, std::int32_t modeB) {
  if (modeA == modeB) return modeA;
  if (modeA == 1 && modeB == 3) return 4;
  if (modeA == 3 && modeB == 1) return 5;
  return 0;
}

std::int32_t ReadBidMode(const zeb::IZEBModel& model) {
  return ProjInfoInt(model, "BidMode", 0);
}

std::int32_t GetBidMode(const zeb::IZEBModel& modelA, const zeb::IZEBModel& modelB) {
  return CombineBidModes(ReadBidMode(modelA), ReadBidMode(modelB));
}

std::string CalcRuleModelFile(const std::string& installDir, const std::string& fileName) {
  // Trailing separators of either kind are dropped so that exactly one joins the parts: "rules\"
  // and "a.db" give "rules/a.db". An empty folder gives "/a.db".
  std::string folder = installDir;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder + "/" + fileName;
}

TVPQCalcRuleDB GetCalcRuleDB(TVPQRuleKind kind, const zeb::IZEBModel& takeoffModel,
                             const mxt::TMXTCalcRuleDBInfoService& rules, bool isAudit,
                             std::int32_t combinedBidMode) {
  // Which rule id of the side's project, looked up in which list.
  bool bill = false;
  // In mode 4 the audited side uses its bill rule and the submitted side its norm rule; mode 5
  // swaps them. Mode 3 looks up the norm rule for both sides.
  switch (combinedBidMode) {
    case 1: bill = true; break;
    case 2:
    case 3: bill = false; break;
    case 4: bill = isAudit; break;
    case 5: bill = !isAudit; break;
    default: return {};
  }
  const std::int32_t id = ProjInfoInt(takeoffModel, bill ? "BillCalcRule" : "NormCalcRule", -1);
  auto info = (bill ? rules.GetBillRules() : rules.GetNormRules()).FindByID(id);
  if (!info) return {};

  // Chosen apart from the rule list above: modes 1 and 2 ignore kind, the others follow it. In
  // mode 4 the submitted side asked for Bill finds its model through the norm rules but takes
  // "BQCalcRule" from it.
  const char* database = combinedBidMode == 1   ? "BQCalcRule"
                         : combinedBidMode == 2 ? "NormCalcRule"
                         : kind == TVPQRuleKind::Bill ? "BQCalcRule"
                                                      : "NormCalcRule";
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  TVPQCalcRuleDB result;
  result.Model = engine->CreateModel(true);
  engine->GetLoader()->Load(CalcRuleModelFile(info->GetInstallDir(), info->GetDataBaseName()),
                            *result.Model);
  result.Model->SetState(zeb::TZEBState::Ready);
  result.Database = result.Model->DatabaseByName(database);
  // Callers get both members set or both null, never a model without its database.
  if (!result.Database) result.Model.reset();
  return result;
}

bool SameCalcRules(const zeb::IZEBModel& modelA, const zeb::IZEBModel& modelB) {
  const std::int32_t a = ReadBidMode(modelA);
  const std::int32_t b = ReadBidMode(modelB);
  // 2 against 3 fails here, before any rule id is compared. Once the modes pass, both rule ids
  // must agree, whichever mode is in use.
  if (a != b && !((a == 1 && b == 3) || (a == 3 && b == 1))) return false;
  return SameOrNull(modelA, modelB, "NormCalcRule") && SameOrNull(modelA, modelB, "BillCalcRule");
}

bool SameLibraries(const zeb::IZEBModel& modelA, const zeb::IZEBModel& modelB) {
  return SameOrNull(modelA, modelB, "NormDBID") && SameOrNull(modelA, modelB, "BQDBID");
}

}  // namespace vpq
