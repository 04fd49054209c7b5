// Expression texts through the engine's parser into the Transact-SQL translator, and as a
// grid column's condition into the grid's query conditions: a text that does not parse, or
// that the translator or the conditions refuse, raises an exception; nothing else may happen.
// The first byte picks the mode, which names are numbers, texts or Booleans, and the column.

#include "base/exception.h"
#include "engine/xir.h"
#include "fuzz_support.h"
#include "query/yol_grid_query_cond.h"
#include "query/yol_sql_transfer.h"
#include "ui/grids/field_setting.h"

namespace {

// A table with a column of each type the conditions tell apart, and a key to itself.
std::shared_ptr<zeb::IZEBTable> FuzzSqlTable() {
  // Built on the first call and kept for the whole process, so the schema is made once and later
  // inputs find the same table.
  static std::shared_ptr<zeb::IZEBModel> model = [] {
    using zeb::TZEBDataType;
    using zeb::TZEBFieldKind;
    auto created = zeb::fuzz::Engine()->CreateModel(false);
    auto table = created->CreateDatabase("DB")->CreateTable("T");
    auto& fields = table->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    auto key = fields.Add(TZEBFieldKind::fkForeignKey, "UpID");
    // The key gets its target through its props, and the target is T itself. That gives the column
    // text "~UpID.S" a foreign key to go through without a second table.
    zeb::TZEBFieldSchemaProps props = key->Props();
    props.RefTableName = "T";
    key->SetProps(props);
    fields.Add(TZEBFieldKind::fkNormalData, "I", TZEBDataType::dtInteger);
    fields.Add(TZEBFieldKind::fkNormalData, "F", TZEBDataType::dtFloat);
    fields.Add(TZEBFieldKind::fkNormalData, "S", TZEBDataType::dtShortString);
    fields.Add(TZEBFieldKind::fkNormalData, "B", TZEBDataType::dtBoolean);
    fields.Add(TZEBFieldKind::fkNormalData, "D", TZEBDataType::dtDateTime);
    auto kind = fields.Add(TZEBFieldKind::fkEnum, "E", TZEBDataType::dtInteger);
    props = kind->Props();
    props.EnumText = "A\nB";
    kind->SetProps(props);
    created->SetState(zeb::TZEBState::Ready);
    return created;
  }();
  return model->FindTable("DB", "T");
}

// A column with nothing but a display expression, placed on table T at index 0. The text after the
// "=" is what the conditions have to deal with.
class TFuzzSqlColumn : public grids::TZEBCustomFieldSetting {
 public:
  explicit TFuzzSqlColumn(const std::string& expr) { SetDisplayExpr("=" + expr); }
  bool IsDesigning() const override { return true; }
  int GetIndex() const override { return 0; }
  int GetTableIndex() const override { return 0; }
  std::string GetTableName() const override { return "T"; }
  std::shared_ptr<zeb::IZEBTable> GetTable() const override { return FuzzSqlTable(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  if (size == 0) return 0;
  // One byte drives every choice, so the picks are not independent. For 0x25 (37) the main table
  // is set, the mode is 37 % 3 = 1 and the column is 37 % 8 = 5, "E"; bits 0x80, 0x40, 0x10 and
  // 0x08 are off.
  const std::uint8_t control = data[0];
  const std::string text(fuzz::Bytes(data + 1, size - 1));
  static const int kTypes[] = {0, 1, 2, 10, 11, 12, 13, 14, 20, 22, 3};
  try {
    auto parser = fuzz::Engine()->GetExpressionEngine()->CreateParser();
    if (control & 0x80) parser->SetFieldBrackets('[', ']');
    // The type hangs on the length of the name, so a name used twice in a text has one type
    // throughout. With control 0, a name of three bytes takes kTypes[3], which is 10.
    parser->Parse(text, [control](IXIRIdentifierNode& node, int& type) {
      type = kTypes[(node.Name().size() + control) % std::size(kTypes)];
    });
    // A parse may end without a root, and the translator takes a reference, so the pointer is
    // tested first.
    if (parser->Root()) {
      query::TYOLTransferContext context;
      context.Variables = {{"@L", 20}, {"@n", 10}, {"@s", 22}};
      context.ScriptObjects.insert("F");
      if (control & 0x20) {
        context.MainTable = FuzzSqlTable();
        context.MainTableName = "T";
        context.MainRefsAsSubqueries = (control & 0x10) != 0;
      }
      // The remainder keeps the cast within modes 0 to 2.
      query::TranslateExpr(context, *parser->Root(),
                           static_cast<query::TYOLTransferMode>(control % 3),
                           (control & 0x40) != 0);
    }
  } catch (const base::Exception&) {
  }
  static const char* const kColumns[] = {"I", "F", "S", "B", "D", "E", "~UpID.S", "I + F"};
  TFuzzSqlColumn column(kColumns[control % std::size(kColumns)]);
  // The grid's conditions get the same text even when the parser or translator has refused it.
  // Each block catches for itself, so one refusal does not keep the next block from running.
  try {
    query::TZEBDBGridQueryCondParser::CheckCondition(column, FuzzSqlTable(), text, false);
  } catch (const base::Exception&) {
  }
  try {
    query::TZEBDBGridQueryCondParser::GetFilterText(column, FuzzSqlTable(), text,
                                                    (control & 0x08) != 0);
  } catch (const base::Exception&) {
  }
  // These three calls share one block: when the first raises, the other two are not tried for this
  // input.
  try {
    std::vector<std::string> texts;
    std::vector<int> values;
    base::TDateTime from = 0;
    base::TDateTime to = 0;
    query::TZEBDBGridQueryCondParser::GetStringValues(column, FuzzSqlTable(), texts, text, false);
    query::TZEBDBGridQueryCondParser::GetEnumValues(column, FuzzSqlTable(), values, text, false);
    query::TZEBDBGridQueryCondParser::GetDateRange(column, FuzzSqlTable(), to, from, text, false);
  } catch (const base::Exception&) {
  }
  // Never raises.
  query::TZEBCalcExprTransfer::CanFilter(TFuzzSqlColumn(text), FuzzSqlTable(), false);
  return 0;
}
