#pragma once

// Routines over the model database of a takeoff model. They know its layout: database
// "Business" with the tables "Element" (one row per element, key "ElementID"),
// "ElementTypeDict" (ElementTypeID, Code, CNCode, Description, SectionWidthFieldName,
// SectionHeightFieldName), "Floor" (StructuralElevation and Height in metres), "ProjInfo"
// (GroundElev), "NMElement", and per element type the property tables "<Code>_GEO" and
// "<Code>_MXT", each with an "ElementID" field referring to the Element row.
//
// Missing data gives false, nil, 0 or the default names stated per routine; engine
// failures propagate. Rows are chosen with predicates, never with filter texts built from
// names, so no name has to be quoted.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBRecordList;
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace mxt {

using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;
// An element's rows: Element, <Code>_GEO, <Code>_MXT (each may be nil).
using TElementRecords = std::array<TRecordPtr, 3>;

namespace MXTModelDBUtils {

// The record the reference path "~" + fieldName leads to; nil for a nil record.
TRecordPtr GetReferencedRecord(const zeb::IZEBRecord* record, std::string_view fieldName);
std::string GeoTableName(std::string_view code);
std::string MxtTableName(std::string_view code);
// Field data type to expression data type: 1 -> 13, 2..6 -> 10, 7, 8 -> 11, 9 -> 14,
// 0 and 10 -> 12, above 10 -> 0; only the low 7 bits count.
std::uint8_t MapKindCode(std::uint8_t fieldType);

// Ground elevation (metres) of the model holding record: ProjInfo's first row.
bool GetGroundElevation(const zeb::IZEBRecord* record, double& elevation);
// StructuralElevation (twice) and Height, in metres as stored, of the floor.
bool GetFloorElevations(const zeb::IZEBRecord* record, std::int32_t floorID, double& a, double& b,
                        double& height);
bool GetFloorElevationsOf(const zeb::IZEBRecord* record, double& a, double& b, double& height);
// Bottom and top in millimetres; without a floor row 0 and 3000 and false.
bool GetFloorBottomTop(const zeb::IZEBRecord* floorRecord, double& bottom, double& top);
// Around a bulk change of the tables (the polygon import): on puts every table in the
// engine's bulk-load state (rows taken without checks, nothing derived written), off puts
// them back in ready state, which checks their foreign keys.
void SetTablesFlag(const std::vector<std::shared_ptr<zeb::IZEBTable>>& tables, bool flag);

// Adds an element with its rows to the model's Business.Element (see CreateElementRecords).
bool AddElement(std::int32_t floorID, std::int32_t typeID, zeb::IZEBModel& model,
                bool makeUniqueName, bool unitFlag, std::int32_t elementPID,
                TElementRecords& records);
// A new Element row (appended to the view, a unit placed before its first sibling) and
// its <Code>_GEO and <Code>_MXT rows where those tables exist. False for a negative type,
// no view, elementPID below -1, or a type the dictionary lacks.
bool CreateElementRecords(std::int32_t floorID, std::int32_t typeID, zeb::IZEBView* elementView,
                          bool makeUniqueName, bool unitFlag, std::int32_t elementPID,
                          TElementRecords& records);
// The ElementID of the first row (in table order) of the view with that type under the
// parent; 0 when none.
std::int32_t FirstUnitSibling(std::int32_t typeID, const zeb::IZEBView& view,
                              std::int32_t parentID);
// Makes the text of record's field nameField unique among the view's rows of the same type
// (and, in table Element, the same floor): "KL" becomes "KL-1", "KL-2" ...; a name that
// already ends in separator and a number is kept when free. The record itself never
// counts as taking its name. view nil: every row of the record's table.
void MakeUniqueName(std::int32_t floorID, zeb::IZEBRecord& record, std::string_view nameField,
                    zeb::IZEBView* view, std::string_view separator);

// [element, geo, mxt]; geo and mxt stay nil for a nil, detached or deleted element row.
TElementRecords GetElementPropRecords(const TRecordPtr& elementRecord, bool flag = false);
TRecordPtr GetElementGeoRecord(const TRecordPtr& elementRecord);
TRecordPtr GetGeoRecordOfElement(const TRecordPtr& elementRecord);

// Width and height field names of a type's section: "SectionWidth" and "SectionHeight"
// unless the type dictionary row says otherwise.
std::pair<std::string, std::string> GetSectionFieldNames(std::int32_t typeID,
                                                         const zeb::IZEBTable* typeDictTable);
std::pair<std::string, std::string> GetSectionFieldNamesOf(const zeb::IZEBRecord& propRecord,
                                                           const zeb::IZEBTable* typeDictTable);

// The suffix (separator + number) of the next free number among the rows whose Description
// continues prefix with separator and a number without leading zero.
std::string NextNumberedName(const std::vector<TRecordPtr>& records, std::string_view prefix,
                             std::string_view separator);
std::string NextNumberedNameOfView(const zeb::IZEBView& view, std::string_view prefix,
                                   std::string_view separator);
std::string NextNumberedNameOfList(const zeb::IZEBRecordList& list, std::string_view prefix,
                                   std::string_view separator);
// The smallest positive integer missing from an ascending list after its first gap: 1 for
// an empty list or one starting above 1.
std::int32_t SmallestFreeNumber(const std::vector<std::int32_t>& sorted);

// name unchanged when no other row of the view on that floor bears it; otherwise name + "-"
// + the smallest number that no row of the type on that floor uses as name + "-" + number.
// floorID -1 means rows without floor.
std::string NextElementName(std::string_view name, std::int32_t typeID, std::int32_t floorID,
                            std::int32_t elementID, const zeb::IZEBView& elementView);

// A live view of the unit rows under the element; nil for nil.
std::shared_ptr<zeb::IZEBView> GetUnitElements(const TRecordPtr& elementRecord);
// 0..37: the identification kinds of CAD identification.
bool IsCodeInRange(int code);

}  // namespace MXTModelDBUtils

}  // namespace mxt

// TMXTParamElementUtils::HasParamSubElements lives with the parametric elements.
#include "model/param/param_sub_rows.h"
