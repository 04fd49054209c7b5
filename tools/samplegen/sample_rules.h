#pragma once

// The calculation rules the samples were "calculated" with, as an installation would
// announce them: the machine settings file <output>/config/HKEY_LOCAL_MACHINE.ini (point
// TAVELORIX_CONFIG_DIR at <output>/config/) with the bill rule 11 and the norm rule 12, and
// two small rule models in <output>/rules/: BQCalcRule.ZEB (database "BQCalcRule", table
// "InternalQtyCalcRule") and NormCalcRule.ZEB (database "NormCalcRule", table "QtyCalcRule"),
// one rule per quantity code the samples book.

#include <string>

namespace zeb {
class IZEBEngine;
}

namespace samplegen {

// The rule content version of the samples' DBInfo.Version and of the installed rules.
inline constexpr char kSampleRuleVersion[] = "9.144.1";

void WriteInstalledRules(zeb::IZEBEngine& engine, const std::string& output);

}  // namespace samplegen
