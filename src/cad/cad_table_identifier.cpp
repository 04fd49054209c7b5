#include "cad/cad_table_identifier.h"

#include <stdexcept>

#include "cad/cad_table_replace.h"
#include "model/core/project_model_state.h"

namespace mxt {

namespace {
[[noreturn]] void TableNotBuilt() {
  throw std::logic_error("not built yet");
}
}  // namespace

void TIdentifiedCADText::SetText(const std::string&) {
  TableNotBuilt();
}

namespace MXTIdentifyCADTable {
void SetMappingDialogMaker(TMXTTableMappingDialogMaker) {
  TableNotBuilt();
}
const TMXTTableMappingDialogMaker& GetMappingDialogMaker() {
  TableNotBuilt();
}
bool ParseSizePair(const std::string&, const std::string&, int&, int&) {
  TableNotBuilt();
}
void SplitNames(const std::string&, std::vector<std::string>&) {
  TableNotBuilt();
}
int WideTextLength(const std::string&) {
  TableNotBuilt();
}
}  // namespace MXTIdentifyCADTable

TMXTCADTableIdentifier::TMXTCADTableIdentifier(view::scene::IMXTEdoEditorService* editor,
                                               TMXT2008Project* project,
                                               TMXTCADEdoContainer* drawing,
                                               std::shared_ptr<IMXTProjectModelState> modelState)
    : TMXTCadIdentifier(editor, project, drawing), TableModelState(std::move(modelState)) {}
TMXTCADTableIdentifier::~TMXTCADTableIdentifier() = default;

bool TMXTCADTableIdentifier::RangeIdentify(const geom::THVNVector2d&, const geom::THVNVector2d&,
                                           const std::string&, std::int32_t) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::Tabulate() {
  TableNotBuilt();
}
bool TMXTCADTableIdentifier::FillRegionList(std::vector<std::string>&) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::AppendColumnCopy(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::AppendRowCopy(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::CreateAllElements() {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::DeleteCellColumn(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::DeleteTextColumn(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::DeleteTextRow(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::DeleteCellRow(int) {
  TableNotBuilt();
}
int TMXTCADTableIdentifier::GetColumnCount() {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::InsertEmptyColumn(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::InsertEmptyRow(int, int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::RemapFields(const std::vector<int>&, std::vector<int>&) {
  TableNotBuilt();
}
TIdentifiedCADText* TMXTCADTableIdentifier::GetText(int, int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::GetCellText(int, int, std::string&) {
  TableNotBuilt();
}
std::string TMXTCADTableIdentifier::GetCellText(int, int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::SetCellText(int, int, const std::string&) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::CopyColumn(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::CopyRow(int, bool) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::MergeColumnIntoPrevious(int) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::MergeRowIntoPrevious(int, bool) {
  TableNotBuilt();
}
int TMXTCADTableIdentifier::FindColumnOfField(int) const {
  TableNotBuilt();
}
int TMXTCADTableIdentifier::GetRegionElementID() {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::SetResultMessage(const std::string&) {
  TableNotBuilt();
}
TCADTableCell* TMXTCADTableIdentifier::GetCell(int, int) {
  TableNotBuilt();
}
bool TMXTCADTableIdentifier::IsFieldSelectable(const std::vector<int>&, int, int) {
  TableNotBuilt();
}
const std::shared_ptr<IMXTSearchAndReplaceOprt>& TMXTCADTableIdentifier::GetReplaceOprt() const {
  return ReplaceOprt;
}
TMXTCADTableReplaceOprt* TMXTCADTableIdentifier::GetTableReplaceOprt() const {
  return FTableReplaceOprt;
}
std::shared_ptr<zeb::IZEBModel> TMXTCADTableIdentifier::GetSysModel() const {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::CollectObjects(std::vector<TMXTCADTextEDO*>&) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::RemoveContainedLines(TTableLineList&, bool) {
  TableNotBuilt();
}
double TMXTCADTableIdentifier::LinePosition(const geom::THVNCustomLine2d&, bool) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::SortLines() {
  TableNotBuilt();
}
std::unique_ptr<TCADTableCell> TMXTCADTableIdentifier::MakeCell(const std::string&, double,
                                                                const geom::THVNVector2d&) const {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::AddCellToRow(TCADTableCell*) {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::SortCells() {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::JoinCellTexts() {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::AlignColumns() {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::BuildTextGrid() {
  TableNotBuilt();
}
void TMXTCADTableIdentifier::InitRowFloors() {
  TableNotBuilt();
}
bool TMXTCADTableIdentifier::RunMappingDialog() {
  TableNotBuilt();
}
int TMXTCADTableIdentifier::GetRowTolerance() const {
  TableNotBuilt();
}

}  // namespace mxt
