#pragma once

// The calculated results of a sample side: the eight quantity part files "ProjData_ N.Qty"
// (report, internal and work quantities of every drawn element in both the bill and the norm
// set, and the per-element sums) and the pricing interface model PCWIntf.ZEB with the bill
// items the work quantities book (12-digit codes). Quantities follow from the plan's shapes
// (a count for points, the length in m for lines, the area in m² for faces) and the elements'
// sizes, so equal elements have equal quantities on both sides wherever they are drawn; each
// report quantity carries its unit.

#include <cstddef>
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
// The further report quantities an element's properties decide, from its shape's quantity
// main (so a quantity computed with another expression carries into them): a wall's volume
// ("TJ") and area ("MJ") up to its top less the doors, windows and openings in it, a beam's,
// column's and slab's volume and formwork area ("MB"), an opening's area ("DKMJ"), a tiled
// floor finish's block area ("KLMJ"), a wall finish's and a skirting's area less the part of
// its wall's openings that lies in its face. Each deduction shows in the expression text
// ("(4.200*3.600-1.000*2.100)*0.240"). The type's bill item books one of them.
std::vector<TSampleQuantity> PropertyQuantitiesOf(const TSampleElement& element,
                                                  const TSamplePlan& plan,
                                                  const TSampleQuantity& main);
// Every quantity of an element type as its quantity dictionary lists it (whether or not an
// element gives it): its shape's quantity first.
struct TSampleQtyName {
  int TypeID;
  std::string Code;
  std::string Name;
  std::string Unit;
};
std::vector<TSampleQtyName> QuantityNamesOf(int typeID, const std::string& mainCode);
// The name and unit of a quantity of a type.
TSampleQtyName QuantityNameOf(int typeID, const std::string& code);

// The bill item, and the norm item under it, the elements of a type book; a type without one
// (rooms) books none. Elements of one type share the item: the features name the item, and
// the concrete grade where the element has one.
struct TSampleItem {
  int TypeID;
  const char* Code;  // bill, 12 digits
  const char* Description;
  const char* Unit;
  const char* QtyExpr;  // the quantity code it books
  const char* NormCode;
  const char* NormDescription;
};
const TSampleItem* SampleItemOf(int typeID);

// A family's tables: the items its types book and the names of its types' quantities.
struct TSampleQtyNameRow {
  int TypeID;
  const char* Code;
  const char* Name;
  const char* Unit;
};
template <std::size_t N>
const TSampleItem* FindSampleItem(const TSampleItem (&items)[N], int typeID) {
  for (const auto& item : items)
    if (item.TypeID == typeID) return &item;
  return nullptr;
}
template <std::size_t N>
bool FindSampleQtyName(const TSampleQtyNameRow (&rows)[N], int typeID, const std::string& code,
                       TSampleQtyName& name) {
  for (const auto& row : rows)
    if (row.TypeID == typeID && code == row.Code) {
      name = {typeID, code, row.Name, row.Unit};
      return true;
    }
  return false;
}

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
