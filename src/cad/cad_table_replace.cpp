#include "cad/cad_table_replace.h"

#include <stdexcept>

namespace mxt {

namespace {
[[noreturn]] void ReplaceNotBuilt() {
  throw std::logic_error("not built yet");
}
}  // namespace

TMXTCADTableReplaceOprt::TMXTCADTableReplaceOprt(TIdentifiedCADTextRows* rows) : FRows(rows) {}
int TMXTCADTableReplaceOprt::RowCount() const {
  ReplaceNotBuilt();
}
int TMXTCADTableReplaceOprt::ColCount() const {
  ReplaceNotBuilt();
}
TIdentifiedCADText* TMXTCADTableReplaceOprt::CellAt(int, int) const {
  ReplaceNotBuilt();
}
void TMXTCADTableReplaceOprt::Reset() {
  ReplaceNotBuilt();
}
void TMXTCADTableReplaceOprt::Notify(int, int) {
  ReplaceNotBuilt();
}
std::uint8_t TMXTCADTableReplaceOprt::Replace(const std::string&, const std::string&) {
  ReplaceNotBuilt();
}
int TMXTCADTableReplaceOprt::ReplaceAll(const std::string&, const std::string&) {
  ReplaceNotBuilt();
}
std::uint8_t TMXTCADTableReplaceOprt::SearchNext(const std::string&) {
  ReplaceNotBuilt();
}
void TMXTCADTableReplaceOprt::Finish() {
  ReplaceNotBuilt();
}
bool TMXTCADTableReplaceOprt::ScanFrom(const std::string&, int, int) {
  ReplaceNotBuilt();
}

}  // namespace mxt
