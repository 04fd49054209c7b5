#include "cad/cad_line_identifier.h"

#include <stdexcept>

namespace mxt {

namespace {
[[noreturn]] void LineIdentifierNotBuilt() {
  throw std::logic_error("not built yet");
}
}  // namespace

TMXTCADLineIdentifier::~TMXTCADLineIdentifier() = default;

void TMXTCADLineIdentifier::Identify(bool, const std::string&, std::int32_t) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::PointIdentify(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::CollectParallelLines(const geom::THVNCustomLine2d&, double, TSpanInfos&,
                                                 std::uint8_t) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::ParseSectionText(const std::string&, std::string& sectionText,
                                             std::uint8_t&, std::string&, double&, double&) {
  sectionText.clear();
}
bool TMXTCADLineIdentifier::CanJoin(TMXTElementDrawObj&, TMXTElementDrawObj&) {
  LineIdentifierNotBuilt();
}
std::unique_ptr<geom::THVNCustomLine2d> TMXTCADLineIdentifier::GetJoinLine(TMXTElementDrawObj&) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::NeedsJoin(const geom::THVNCustomLine2d&,
                                      const geom::THVNCustomLine2d&) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::AcceptPartnerDistance(double maxWidth, double distance) {
  return distance < maxWidth;
}
void TMXTCADLineIdentifier::PrepareLines() {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::ParseTypeIds(const std::string&) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::CollectSpans(const geom::THVNCustomLine2d&, double, TSpanInfos&,
                                         std::uint8_t) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::MarkUsed(std::int32_t, std::int32_t) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::Unselect(TMXTCADElementDrawObj*) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::LoadColumnShapes() {
  LineIdentifierNotBuilt();
}
std::vector<TCustomAxisEDO*> TMXTCADLineIdentifier::CollectAxisLines() {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::SnapAxisOffset(TMXTElementDrawObj&,
                                           const std::vector<TCustomAxisEDO*>&) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::FitToColumns(TMXTElementDrawObj&) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::SplitAndValidate(TMXTElementDrawObj*&, double) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::MergeOverlappingLines(TMXTCADLayer&) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::JoinElementEnds(const TMXTCadElementTypeSet&) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::JoinLines(TMXTElementDrawObj*&, TMXTElementDrawObj*&) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::JoinMixed(TMXTElementDrawObj*&, TMXTElementDrawObj*&) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::ExtendElementTo(TMXTElementDrawObj&, const geom::THVNCustomLine2d&,
                                            const geom::THVNVector2d&, bool) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::ExtendToIntersection(geom::THVNCustomLine2d&,
                                                 const geom::THVNCustomLine2d&,
                                                 const geom::THVNVector2d&, bool) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::MatchesExisting(const geom::THVNCustomLine2d&) {
  LineIdentifierNotBuilt();
}
const geom::THVNCustomLine2d* TMXTCADLineIdentifier::ElementLine(const TMXTElementDrawObj&) {
  LineIdentifierNotBuilt();
}
void TMXTCADLineIdentifier::SetElementLine(TMXTElementDrawObj&, const geom::THVNCustomLine2d&) {
  LineIdentifierNotBuilt();
}
double TMXTCADLineIdentifier::ElementWidth(const TMXTElementDrawObj&) {
  LineIdentifierNotBuilt();
}
bool TMXTCADLineIdentifier::ExtendToTarget(TMXTElementDrawObj&, const geom::THVNCustomLine2d&,
                                           const geom::THVNCustomLine2d&, double,
                                           const geom::THVNVector2d&) {
  LineIdentifierNotBuilt();
}

}  // namespace mxt
