#pragma once

// The calculation settings and rules of the samples. Each side's model holds the rule
// library's databases "BQCalcRule" and "NormCalcRule" (from its template); the samples add
// the two table settings, the wall-thickness modulus ("ThicknessModulus" of
// MXTWallCalcSettings) and the form-board priority ("FormboardPriority" of
// MXTOtherCalcSetting), and an empty over-height start, and plant between the sides: the
// slab joint method, a modulus row, the priorities reordered, a setting only side B has; a
// wall rule set to another item, a wall rule whose items differ only in letter case, a beam
// rule only A keeps and a slab rule only B keeps. The installed rule models carry the same
// settings tables as the library's standard, which leaves both sides in the precision.

#include <string>
#include <vector>

#include "sample_plan.h"

namespace zeb {
class IZEBModel;
}

namespace samplegen {

enum class TSettingsOwner { SideA, SideB, Standard };

// Design state: the settings fields the samples add (for the standard: the tables too).
void CreateCalcSettingSchema(zeb::IZEBModel& model, const std::string& database,
                             TSettingsOwner owner);
// Ready state: the settings values (for the standard: its one record per table).
void WriteCalcSettings(zeb::IZEBModel& model, const std::string& database, TSettingsOwner owner);
// Ready state: the planted rule differences of a side's library database (nothing when the
// model holds no rule library).
void PlantCalcRules(zeb::IZEBModel& model, const std::string& database, bool sideB);
// The differences of project-wide settings between the written sides, as planted lines (floor
// 0): kind "setting" (name database.table, field the setting: ProjInfo's WorkMode, a
// "ThicknessModulus:<defined thickness>" row, JointMethod, FormboardPriority as the element
// type ids in order, StairDeductSlab) and kind "rule" (name database.InternalQtyCalcRule, field
// the rule's name, A and B the rule item's text); "-" where a side has none.
std::vector<TPlanted> DescribeSettingsDifferences(zeb::IZEBModel& modelA, zeb::IZEBModel& modelB);

}  // namespace samplegen
