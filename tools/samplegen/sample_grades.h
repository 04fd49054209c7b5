#pragma once

// The grade settings of the sample sides as the takeoff program keeps them: the grade types
// (GradeTypeDict: GradeType, Remark), the concrete and mortar dictionaries (ConcGradeDict,
// ConcTypeDict, MortarGradeDict, MortarTypeDict: Description) and one GradeSetting row per
// floor and grade type, floor by floor in the Floor table's order, types in dictionary order.
// Mortar is set only for the types laid in mortar, concrete not for the masonry types.
//
// The planted difference, kind "grade": on one floor, the concrete grade of one grade type
// (name: its GradeType, field "ConcGradeID") differs between the sides.

#include "sample_plan.h"

namespace zeb {
class IZEBDatabase;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

// Adds the grade tables; ConcGradeDict must exist already.
void CreateGradeSchema(zeb::IZEBDatabase& db);
// Lists the grade difference: the beams' concrete on the ground floor, one grade higher in B.
void PlantGradeDifference(TSamplePlan& plan);
// Fills the grade tables of a side; concrete grades missing from ConcGradeDict are added.
void WriteGradeSettings(zeb::IZEBModel& model, const TSamplePlan& plan);

}  // namespace samplegen
