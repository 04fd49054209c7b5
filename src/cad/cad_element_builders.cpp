#include "cad/cad_element_builders.h"

#include <stdexcept>

// Placeholder bodies: the builders are being written; a call fails loudly until then.

namespace mxt {

namespace {
[[noreturn]] void NotYet(const char* what) { throw std::logic_error(std::string(what) + ": not built yet"); }
}  // namespace

bool TMXTCADComplexElemBuilder::LabelMatches(const zeb::IZEBRecord&, std::string_view, bool) const { return true; }
TRecordPtr TMXTCADComplexElemBuilder::Build(const TMXTCADComplexElemBuilder&, zeb::IZEBModel&, const geom::THVNPolygon2d&, bool, std::string_view, TMXTCADEdoContainer&, TRecordPtr&, TMXTComplexElemInfo&, std::int32_t, std::int32_t, std::string_view) { NotYet("Build"); }
bool TMXTCADComplexElemBuilder::TryType(const TMXTCADComplexElemBuilder&, const TRecordPtr&, const geom::THVNPolygon2d&, bool, std::string_view, TMXTCADEdoContainer&, TRecordPtr&, TMXTComplexElemInfo&) { NotYet("TryType"); }
bool TMXTCADComplexElemBuilder::SectionTypeFits(int, const TRecordPtr&) { NotYet("SectionTypeFits"); }
bool TMXTCADComplexElemBuilder::CreateType(zeb::IZEBModel&, std::int32_t, TElementRecords&, TElementRecords&, std::string_view, std::int32_t, std::int32_t) { NotYet("CreateType"); }
bool TMXTCADPileCapBuilder::LabelMatches(const zeb::IZEBRecord&, std::string_view, bool) const { NotYet("LabelMatches"); }
bool TMXTCADIsolatedFDBuilder::LabelMatches(const zeb::IZEBRecord&, std::string_view, bool) const { NotYet("LabelMatches"); }
TRecordPtr TMXTCADPileElemBuilder::Build(zeb::IZEBModel&, const geom::THVNPolygon2d&, bool, std::string_view, TMXTPileInfo&, const TMXTAxisInts*, std::int32_t, std::int32_t, std::string_view) { NotYet("Build"); }
bool TMXTCADPileElemBuilder::TryType(const TRecordPtr&, const geom::THVNPolygon2d&, bool, std::string_view, TMXTPileInfo&, const TMXTAxisInts*) { NotYet("TryType"); }
bool TMXTCADPileElemBuilder::SectionTypeFits(int, const TRecordPtr&) { NotYet("SectionTypeFits"); }
bool TMXTCADPileElemBuilder::LabelMatches(const zeb::IZEBRecord&, std::string_view, bool) { NotYet("LabelMatches"); }
bool TMXTCADPileElemBuilder::CreateType(zeb::IZEBModel&, std::int32_t, TElementRecords&, std::string_view, std::int32_t) { NotYet("CreateType"); }
TRecordPtr TMXTBeamBuilder::FindOrCreateBeamType(std::int32_t, std::int32_t, zeb::IZEBModel&, TMXTCADEdoContainer&, std::int32_t, std::int32_t, std::string_view, std::int32_t) { NotYet("FindOrCreateBeamType"); }
void TMXTBeamBuilder::BeamTypeFromName(std::string_view, std::int32_t&, TMXTCADEdoContainer&, std::int32_t&) { NotYet("BeamTypeFromName"); }
bool TMXTBeamBuilder::MatchBeamCode(std::string_view, std::int32_t&, TMXTCADEdoContainer&, std::int32_t&) { NotYet("MatchBeamCode"); }
TMXTElementDrawObj* TMXTBeamBuilder::CreateBeamEdo(const IMXTProjectModelState*, const zeb::IZEBRecord&, TMXTCADEdoContainer&, const geom::THVNCustomLine2d&) { NotYet("CreateBeamEdo"); }

namespace MXTIdentifyCADCommon {
bool FindSameSizeType(zeb::IZEBModel&, const geom::THVNPolygon2d&, std::string_view, bool, std::string_view, TMXTCADEdoContainer&, TRecordPtr&, TMXTComplexElemInfo&, std::int32_t, std::int32_t) { NotYet("FindSameSizeType"); }
bool IsNumberedVariant(std::string_view, std::string_view) { NotYet("IsNumberedVariant"); }
bool SnapToAxisIntersection(const geom::THVNVector2d&, const TMXTAxisInts*, geom::THVNVector2d&, double) { NotYet("SnapToAxisIntersection"); }
}  // namespace MXTIdentifyCADCommon

}  // namespace mxt
