#pragma once

// The calculated results of a sample side: the eight quantity part files "ProjData_ N.Qty"
// (report, internal and work quantities of every drawn element in both the bill and the norm
// set, and the per-element sums) and the pricing interface model PCWIntf.ZEB with the bill
// items the work quantities book (12-digit codes). Quantities follow from the plan's shapes
// (a count for points, the length in m for lines, the area in m² for faces), so equal
// elements have equal quantities on both sides wherever they are drawn.

#include <string>
#include <vector>

#include "sample_plan.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

// The version the sample's HelpInfo names; its reader is the one the files are written for.
inline constexpr char kSampleSoftwareVersion[] = "9.1.0.3100";

// The quantity an element's shape gives: code ("SL" count, "CD" length, "MJ" area), value and
// expression text.
struct TSampleQuantity {
  std::string Code;
  double Value = 0;
  std::string Expression;
};
TSampleQuantity QuantityOf(const TSampleElement& element);
// The further report quantities an element's properties decide: a wall's volume ("TJ", with
// its thickness and the storey height), a tiled floor finish's block area ("KLMJ"). They
// book no work item.
std::vector<TSampleQuantity> PropertyQuantitiesOf(const TSampleElement& element,
                                                  const TSamplePlan& plan);
// The quantities of an element type that its properties decide, as its quantity dictionary
// lists them (whether or not an element gives them).
struct TSampleQtyName {
  int TypeID;
  const char* Code;
  const char* Name;
  const char* Unit;
};
std::vector<TSampleQtyName> PropertyQuantityNamesOf(int typeID);

// The bill and norm item each quantity code books.
struct TSampleItem {
  const char* QtyCode;
  const char* QtyName;
  const char* Code;  // bill, 12 digits
  const char* Description;
  const char* Unit;
  const char* NormCode;
  const char* NormDescription;
};
const TSampleItem& SampleItemOf(const std::string& qtyCode);

// Plants on the common plan one line element whose quantity side B computes with another
// expression (kind "expression": field the quantity code, A and B the expressions).
void PlantQuantityDifferences(TSamplePlan& plan);
// Writes the quantity part files of model (written from plan) into folder; sideB applies
// the planted expressions.
void WriteQuantities(const zeb::IZEBModel& model, const TSamplePlan& plan, bool sideB,
                     const std::string& folder);
// Writes folder/PCWIntf.ZEB with the bill items the takeoff model books.
void WriteInterfaceModel(zeb::IZEBEngine& engine, const zeb::IZEBModel& takeoff,
                         const std::string& folder);

}  // namespace samplegen
