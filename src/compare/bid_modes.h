#pragma once

// Bid modes and calculation rules of the two takeoff projects of a comparison: whether the
// pair may be compared (same rules, same item libraries), their combined bid mode, and the
// calculation-rule database each side reads its rule texts from.

#include <cstdint>
#include <memory>
#include <string>

namespace zeb {
class IZEBModel;
class IZEBDatabase;
}  // namespace zeb

namespace mxt {
class TMXTCalcRuleDBInfoService;
}

namespace vpq {

// 1 bill rules, 2 norm rules, 3 both; combined pairs add 4 (A bill, B both) and 5 (A both,
// B bill); 0 for a pair that cannot be combined.
std::int32_t CombineBidModes(std::int32_t modeA, std::int32_t modeB);
// ProjInfo.BidMode of a takeoff model, 0 when missing.
std::int32_t ReadBidMode(const zeb::IZEBModel& model);
std::int32_t GetBidMode(const zeb::IZEBModel& modelA, const zeb::IZEBModel& modelB);

// A calculation-rule model and the database taken from it (the model keeps it alive).
struct TVPQCalcRuleDB {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBDatabase> Database;
};

enum class TVPQRuleKind { Bill = 0, Norm = 1 };

// The rule database of one side; nil when the combined mode names none, no installed rule
// carries the id, or the rule model lacks the database.
TVPQCalcRuleDB GetCalcRuleDB(TVPQRuleKind kind, const zeb::IZEBModel& takeoffModel,
                             const mxt::TMXTCalcRuleDBInfoService& rules, bool isAudit,
                             std::int32_t combinedBidMode);
// The file of an installed rule model: its install folder and database file name.
std::string CalcRuleModelFile(const std::string& installDir, const std::string& fileName);

bool SameCalcRules(const zeb::IZEBModel& modelA, const zeb::IZEBModel& modelB);
bool SameLibraries(const zeb::IZEBModel& modelA, const zeb::IZEBModel& modelB);

}  // namespace vpq
