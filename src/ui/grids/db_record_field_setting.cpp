/*
 * Binds one cell of a record layout to the table of one of the layout's data sources and compiles
 * the cell's condition. Position, table and owner component are asked of the layout on each call,
 * while the base class checks the names and compiles the display and save expressions. Prepare
 * builds the condition parser and Unprepare drops it.
 */
#include "ui/grids/db_record_field_setting.h"

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/table.h"
#include "platform/zeb_utils.h"
#include "ui/grids/db_grid_parsers.h"

namespace grids {

using namespace zeb::ZEBUtils;

TZEBDBRecordFieldSetting::TZEBDBRecordFieldSetting(IZEBDBRecordLayout* owner) : FOwner(owner) {}

TZEBDBRecordFieldSetting::~TZEBDBRecordFieldSetting() = default;

int TZEBDBRecordFieldSetting::GetRow() const {
  const int cols = FOwner->GetColCount();
  // The list runs row by row: with 4 columns, index 9 is row 2, column 1.
  return cols > 0 ? GetIndex() / cols : 0;
}

int TZEBDBRecordFieldSetting::GetCol() const {
  const int cols = FOwner->GetColCount();
  return cols > 0 ? GetIndex() % cols : GetIndex();
}

std::shared_ptr<zeb::IZEBTable> TZEBDBRecordFieldSetting::GetTable() const {
  return FOwner->GetSourceTable(FSourceIndex);
}

std::string TZEBDBRecordFieldSetting::GetTableName() const {
  auto table = GetTable();
  if (!table) return {};
  auto database = table->Database();
  return database ? database->Name() + "." + table->Name() : table->Name();
}

void TZEBDBRecordFieldSetting::Changed() {
  FOwner->RepaintCell(GetRow(), GetCol());
}

std::unique_ptr<TZEBGridRecordExprParser> TZEBDBRecordFieldSetting::CreateDisplayParser(
    const std::string& text, TZEBGridVarResolver resolver) {
  return TZEBDBGridSettingParser::MakeDB(
      FOwner->GetOwnerComponent(), text, GetTable(), [this] { Changed(); }, std::move(resolver));
}

void TZEBDBRecordFieldSetting::Prepare() {
  TZEBCustomFieldSetting::Prepare();
  // Dropped before compiling, so an empty or failing condition leaves no parser of the previous
  // text behind.
  FConditionParser.reset();
  FUnprepared = false;
  std::string body = base::Trim(FCondition);
  // The "=" is optional: "=Qty>0" and "Qty>0" compile alike, and a lone "=" counts as no
  // condition.
  if (!body.empty() && body[0] == '=') body.erase(0, 1);
  if (base::Trim(body).empty()) return;
  try {
    FConditionParser =
        TZEBDBGridSettingParser::MakeDB(FOwner->GetOwnerComponent(), body, GetTable(),
                                        [this] { FOwner->RefreshCell(GetRow(), GetCol()); });
  } catch (const zeb::EZEBException&) {
    // When errors are let pass, the cell counts as prepared but has no condition parser.
    if (!FOwner->IgnoreConditionErrors()) throw;
  }
}

void TZEBDBRecordFieldSetting::Unprepare() {
  FConditionParser.reset();
  FUnprepared = true;
}

void TZEBDBRecordFieldSetting::SaveToStream(base::TStream& stream) const {
  TZEBCustomFieldSetting::SaveToStream(stream);
  // Follows the base record; LoadFromStream must read in the same order.
  WriteInteger(stream, FSourceIndex);
  WriteByte(stream, FFlag ? 1 : 0);
}

void TZEBDBRecordFieldSetting::LoadFromStream(base::TStream& stream) {
  TZEBCustomFieldSetting::LoadFromStream(stream);
  FSourceIndex = ReadInteger(stream);
  FFlag = ReadByte(stream) != 0;
}

}  // namespace grids
