#pragma once

// The calculation settings of the samples: in each takeoff model's rule databases
// "BQCalcRule" and "NormCalcRule", and in the installed rule models as the library's
// standard. Categories are tables of category "计算设置" holding one record. Planted between
// the sides: a setting value (板扣柱), a wall-thickness modulus row, the form-board priorities
// reordered, and a setting only side B has; the standard leaves A and B in one setting
// (小数位数). One category (柱) agrees everywhere, one (隐藏) shows no setting.

#include <string>

namespace zeb {
class IZEBModel;
}

namespace samplegen {

enum class TSettingsOwner { SideA, SideB, Standard };

// Design state: the settings tables in the database (made when missing).
void CreateCalcSettingSchema(zeb::IZEBModel& model, const std::string& database,
                             TSettingsOwner owner);
// Ready state: one record per settings table.
void WriteCalcSettings(zeb::IZEBModel& model, const std::string& database, TSettingsOwner owner);

// The calculation rules of a side's rule database: internal quantities (InternalQty) with
// their rules (InternalQtyCalcRule: Description, CalcRule), and the quantities (Qty) with
// their expressions (QtyCalcRule: Description, CalcExpr) that use the internal quantities.
// Planted: a wall rule L*H against L*B, a wall rule l*h*b against L*H*B (the same), a beam
// rule only A has, a slab rule only B has, and a rule whose code no expression uses.
void CreateCalcRuleSchema(zeb::IZEBModel& model, const std::string& database);
void WriteCalcRules(zeb::IZEBModel& model, const std::string& database, bool sideB);

}  // namespace samplegen
