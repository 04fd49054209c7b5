#pragma once

// The work items of the sample sides and the dictionaries the result views read. Side A
// keeps them as work quantities (WorkMode 0: ElementWorkQty with ElementBQWorkQtyItem /
// ElementNormWorkQtyItem, each naming its entry of the work-quantity library WorkQty /
// BQWorkQtyItem / NormWorkQtyItem), side B as work items (WorkMode 1: ElementBQWorkItem /
// ElementNormWorkItem). Every drawn element books the bill and norm item of its quantity
// code (QtyExpr names the code). Besides: Element.Amount and ConcGradeID with ConcGradeDict,
// QtyDict (SumFlag), Trade and BQTrade, and items of elements without drawing (NMElement
// with NMElementBQWorkQtyItem / NMElementNormWorkQtyItem) on the ground floor.
//
// Planted (listed in the plan): one element whose bill item (with its norm item) side A
// books and side B books another candidate of the same unit, trade and expression operand
// instead (kind "work-item"); a "项" measure item on several elements of both sides (kind
// "measure-item", equal on both sides); a table-input item whose quantity side B types otherwise
// (kind "table-input": its QtyExpr).

#include <map>
#include <string>

#include "sample_plan.h"

namespace zeb {
class IZEBDatabase;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

// Adds the tables and the Element fields (design state).
void CreateWorkItemSchema(zeb::IZEBDatabase& business);
// Picks the planted work-item differences; call on the common plan and copy to side B.
void PlantWorkItemDifferences(TSamplePlan& plan);
// Writes the rows; idOfKey maps plan keys to Element ids. WorkMode of ProjInfo is set.
void WriteWorkItems(zeb::IZEBModel& model, const TSamplePlan& plan,
                    const std::map<int, int>& idOfKey);

}  // namespace samplegen
