#include "cad/cad_element_types.h"

#include <stdexcept>

// Placeholder bodies: the routines are being written; a call fails loudly until then.

namespace mxt::MXTIdentifyCADCommon {

namespace {
[[noreturn]] void NotYet(const char* what) { throw std::logic_error(std::string(what) + ": not built yet"); }
}  // namespace

bool FindOrCreateElementType(zeb::IZEBModel&, const TFindTypeRequest&, TElementRecords&, bool&) { NotYet("FindOrCreateElementType"); }
std::string MakeUniqueName(std::string_view, std::int32_t, std::int32_t, zeb::IZEBTable&) { NotYet("MakeUniqueName"); }
bool FieldValueEquals(std::string_view, const zeb::IZEBField&) { NotYet("FieldValueEquals"); }
bool RecordsMatchFields(const TElementRecords&, const TFieldMatchList&) { NotYet("RecordsMatchFields"); }
bool FieldTextEquals(std::string_view, std::string_view, const zeb::IZEBRecord&) { NotYet("FieldTextEquals"); }
void ApplySectionSchema(zeb::IZEBModel&, const TRecordPtr&) { NotYet("ApplySectionSchema"); }
TFieldMatchList BeamFieldList(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { NotYet("BeamFieldList"); }
TFieldMatchList WallFieldList(std::int32_t, std::string_view, std::int32_t) { NotYet("WallFieldList"); }
bool FindOrCreateWallType(zeb::IZEBModel&, const TWallTypeRequest&, TElementRecords&) { NotYet("FindOrCreateWallType"); }
void ParseCodeGroups(std::string_view, zeb::IZEBTable&, zeb::IZEBTable*, std::vector<std::int32_t>&) { NotYet("ParseCodeGroups"); }
void ParseCodeGroup(std::string_view, std::string&, std::string&) { NotYet("ParseCodeGroup"); }
void ParseCodeList(std::string_view, std::string_view, zeb::IZEBTable&, zeb::IZEBTable*, std::vector<std::int32_t>&) { NotYet("ParseCodeList"); }
std::string ElementTypeFilter(std::int32_t) { NotYet("ElementTypeFilter"); }
bool TypeIsUnit(const TMXTElementDrawObj&) { NotYet("TypeIsUnit"); }
std::int32_t OwnerElementID(const TMXTElementDrawObj&) { NotYet("OwnerElementID"); }
std::int32_t EdoElementTypeID(const TMXTElementDrawObj&) { NotYet("EdoElementTypeID"); }
bool IsFoundationFloor(std::int32_t, const TMXTCADEdoContainer&) { NotYet("IsFoundationFloor"); }

}  // namespace mxt::MXTIdentifyCADCommon
