#include "cad/cad_span_infos.h"

#include <stdexcept>

namespace mxt {

namespace {
[[noreturn]] void SpanInfosNotBuilt() {
  throw std::logic_error("not built yet");
}
}  // namespace

void TLineSerializer::Add(const geom::THVNCustomLine2d&, void*) {
  SpanInfosNotBuilt();
}
void TLineSerializer::Add(const geom::THVNCustomLine2d&, void*, double, double) {
  SpanInfosNotBuilt();
}
void TLineSerializer::Clear() {
  FItems.clear();
}
void TLineSerializer::Delete(int) {
  SpanInfosNotBuilt();
}
void TLineSerializer::Serialize(double) {
  SpanInfosNotBuilt();
}
bool TLineSerializer::ItemLess(const TLineSerializerItem&, const TLineSerializerItem&) {
  SpanInfosNotBuilt();
}
void TLineSerializer::ArcPositions(const geom::THVNArc2d&, double, double, double&, double&) {
  SpanInfosNotBuilt();
}
void TLineSerializer::SerializeLines() {
  SpanInfosNotBuilt();
}
void TLineSerializer::SerializeArcs(double) {
  SpanInfosNotBuilt();
}
void TLineSerializer::SortItems() {
  SpanInfosNotBuilt();
}

TSpanInfo::TSpanInfo(const TSpanInfo&) {
  SpanInfosNotBuilt();
}
TSpanInfo& TSpanInfo::operator=(const TSpanInfo&) {
  SpanInfosNotBuilt();
}

TSpanInfos::TSpanInfos(TSpanPairFormed onPairFormed, double maxWidth)
    : FMaxWidth(maxWidth), FOnPairFormed(std::move(onPairFormed)) {}
TSpanInfos::~TSpanInfos() = default;
void TSpanInfos::Add(const TSpanInfo&) {
  SpanInfosNotBuilt();
}
void TSpanInfos::AddAll(const TSpanInfos&) {
  SpanInfosNotBuilt();
}
void TSpanInfos::Clear() {
  SpanInfosNotBuilt();
}
void TSpanInfos::Delete(int) {
  SpanInfosNotBuilt();
}
TSpanInfo& TSpanInfos::Items(int) const {
  SpanInfosNotBuilt();
}
int TSpanInfos::IndexOfEdo(std::int32_t) const {
  SpanInfosNotBuilt();
}
void TSpanInfos::Serialize() {
  SpanInfosNotBuilt();
}
void TSpanInfos::SyncLines() {
  SpanInfosNotBuilt();
}
void TSpanInfos::Compact(bool) {
  SpanInfosNotBuilt();
}
void TSpanInfos::Normalize() {
  SpanInfosNotBuilt();
}
double TSpanInfos::AlongSpan(const TSpanInfo&, double) const {
  SpanInfosNotBuilt();
}
void TSpanInfos::CutStart(TSpanInfo&, double) const {
  SpanInfosNotBuilt();
}
void TSpanInfos::SetEndAt(TSpanInfo&, double) const {
  SpanInfosNotBuilt();
}
void TSpanInfos::OffsetTowards(TSpanInfo&, double, const geom::THVNVector2d&) {
  SpanInfosNotBuilt();
}
void TSpanInfos::NotifyPair(std::int32_t, std::int32_t) const {
  SpanInfosNotBuilt();
}

void TBeamSpanInfos::Pair() {
  SpanInfosNotBuilt();
}
void TWallSpanInfos::Pair() {
  SpanInfosNotBuilt();
}

}  // namespace mxt
