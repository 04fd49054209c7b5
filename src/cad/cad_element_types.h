#pragma once

// Finding or creating the element type ("构件") an identified object gets: a type of the
// floor is reused when its fields (and, when asked, its stored section) agree with what the
// drawing shows, else a new one is created under a name that does not clash. Also the
// comparisons of stored field values with texts, the "-N" naming rule, the completion of a
// new type's section and the code lists of schedule-table cells. Free routines without
// state; every change they make happens inside the caller's model change.
//
// Names placed into filters are quoted (a name holding "'" is found). Records of a type are
// [Element, <Code>_GEO, <Code>_MXT] as MXTModelDBUtils::GetElementPropRecords gives them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geom/polygon.h"
#include "model/core/model_db_utils.h"

namespace zeb {
class IZEBField;
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTCADEdoContainer;
class TMXTElementDrawObj;

namespace MXTIdentifyCADCommon {

// Field-match list: the field named Names[i] must hold the text Values[i].
struct TFieldMatchList {
  std::vector<std::string> Names;
  std::vector<std::string> Values;
};

// What FindOrCreateElementType is asked for.
struct TFindTypeRequest {
  std::int32_t FloorID = 0;
  std::int32_t ElementTypeID = 0;
  std::string Name;
  TFieldMatchList Fields;
  bool MatchFields = true;
  // Compare the type's stored section with Polygon (when given) as well.
  bool ComparePolygon = false;
  const geom::THVNPolygon2d* Polygon = nullptr;
  // Name the type after the element type's CNCode made unique instead of Name.
  bool NameFromTypeCode = false;
  // A new type becomes a unit of this EDO's owner when its type is a unit type.
  const TMXTElementDrawObj* SourceEdo = nullptr;
  // An unnamed column (types 25, 26) reuses the floor's first type whose fields agree.
  bool SearchUnnamedColumns = false;
};

// True when records hold a usable type, reused (reused true) or new. With MatchFields off
// and a type of that name present: false, records = that type's, nothing changed.
bool FindOrCreateElementType(zeb::IZEBModel& projectModel, const TFindTypeRequest& request,
                             TElementRecords& records, bool& reused);

// prefix + "-" + the smallest positive N no non-unit type of the floor and element type
// uses as prefix + "-" + N (N without leading zero).
std::string MakeUniqueName(std::string_view prefix, std::int32_t elementTypeID,
                           std::int32_t floorID, zeb::IZEBTable& elementTable);

// Whether the stored value of field equals text, by the field's data type.
bool FieldValueEquals(std::string_view text, const zeb::IZEBField& field);
// Every name of the list found (case-insensitive) in one of the records with a value equal
// to its text; an empty list matches.
bool RecordsMatchFields(const TElementRecords& records, const TFieldMatchList& fields);
// True when the record has no such field or text is empty; else the field's integer value
// as text equals text.
bool FieldTextEquals(std::string_view fieldName, std::string_view text,
                     const zeb::IZEBRecord& record);
// Builds the element's section geometry from the system's section-field schema when it has
// none yet.
void ApplySectionSchema(zeb::IZEBModel& projectModel, const TRecordPtr& elementRecord);

// The field-match lists per kind.
TFieldMatchList BeamFieldList(std::int32_t elementTypeID, std::int32_t width,
                              std::int32_t height, std::int32_t typeIndex);
TFieldMatchList WallFieldList(std::int32_t wallType, std::string_view material,
                              std::int32_t thickness);

struct TWallTypeRequest {
  std::int32_t ElementTypeID = 0;  // 0 wall, 1 insulating wall
  std::int32_t WallType = 0;
  std::int32_t Thickness = 0;
  std::string Material;
  std::string Name;
  bool ForceNew = false;
  bool WriteInnerOuter = false;
  std::int32_t InnerOuterFlag = 0;
  std::int32_t FloorID = 0;
};
bool FindOrCreateWallType(zeb::IZEBModel& projectModel, const TWallTypeRequest& request,
                          TElementRecords& records);

// Code lists of schedule cells ("A[1,2];B[3]", "1,2,3") to the IDs of codeTable's records;
// regionTable names the prefixes. An empty text leaves ids unchanged.
void ParseCodeGroups(std::string_view text, zeb::IZEBTable& codeTable,
                     zeb::IZEBTable* regionTable, std::vector<std::int32_t>& ids);
void ParseCodeGroup(std::string_view group, std::string& prefix, std::string& codes);
void ParseCodeList(std::string_view prefix, std::string_view codes, zeb::IZEBTable& codeTable,
                   zeb::IZEBTable* regionTable, std::vector<std::int32_t>& ids);

// "ElementTypeID in [n]".
std::string ElementTypeFilter(std::int32_t elementTypeID);
bool TypeIsUnit(const TMXTElementDrawObj& edo);
std::int32_t OwnerElementID(const TMXTElementDrawObj& edo);
std::int32_t EdoElementTypeID(const TMXTElementDrawObj& edo);
// The floor's StartFloorNo is 0; false for a missing floor.
bool IsFoundationFloor(std::int32_t floorID, const TMXTCADEdoContainer& cadContainer);

}  // namespace MXTIdentifyCADCommon

}  // namespace mxt
