// A printed Select or Update means what its original text means: inside the engine's own
// small SQL (one table, WHERE, GROUP BY, ORDER BY; UPDATE ... SET ... WHERE) the printed
// text and the original select the same rows, or change the same rows the same way.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"

namespace query {
namespace {

// An empty optional becomes NULL in the table, which keeps it apart from 0 and from an empty
// string.
struct TEngineTieRow {
  int Id;
  std::optional<std::int64_t> I;
  std::optional<std::string> S;
};

std::shared_ptr<zeb::IZEBModel> EngineTieModel() {
  // The rows repeat I = 4 and one string, and include NULLs, a zero, a negative number and a quote
  // character, so that sorting, grouping and comparing have ties and edge cases to work on.
  static const TEngineTieRow kRows[] = {
      {1, 4, "梁"}, {2, std::nullopt, "柱"}, {3, -2, std::nullopt}, {4, 4, "O'Neil"}, {5, 0, "柱"},
  };
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  auto model = engine->CreateModel(false);
  auto schema = model->CreateDatabase("DB")->CreateTable("T")->Schema();
  schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "I", zeb::TZEBDataType::dtInteger);
  schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "S", zeb::TZEBDataType::dtShortString);
  // The schema is complete before this point; rows are appended in the Load state, and the model
  // is switched to Ready before any query runs.
  model->SetState(zeb::TZEBState::Load);
  auto table = model->FindTable("DB", "T");
  for (const TEngineTieRow& row : kRows) {
    auto record = table->NewRecord();
    record->SetValue("ID", row.Id);
    record->SetValue("I", row.I ? base::Variant(*row.I) : base::Variant::Null());
    record->SetValue("S", row.S ? base::Variant(*row.S) : base::Variant::Null());
    table->Append(record);
  }
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// Joins values with "|" and rows with line breaks, so two dumps agree only if values, column order
// and row order agree. Column names are not part of it.
std::string EngineTieDump(const zeb::IZEBTable& table) {
  std::string dump;
  for (int r = 0; r < table.Count(); ++r) {
    const auto record = table.Item(r);
    for (int f = 0; f < record->FieldCount(); ++f) dump += record->GetAsString(f) + "|";
    dump += "\n";
  }
  return dump;
}

std::string EngineTiePrinted(const std::string& text) {
  TYOLMapInfos map;
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, &map)
      ->GetText(0);
}

TEST(YOLSelectEngineTie, PrintedSelectsAndUpdatesMeanWhatTheOriginalsMean) {
  // The first query keeps rows 1 and 4, both with I = 4, so their order rests on the second sort
  // key, ID. The second puts the keyword 'where' inside a string, which printing must not treat as
  // a clause.
  const char* selects[] = {
      "select ID, I from T where I > 0 order by I desc, ID",
      "Select S From T Where S = 'where' or I >= 0 Order By S Asc, ID Desc",
      "select S from T group by S order by S",
      "select ID, I * 2 AS Twice, S, I + ID AS Sum, ID AS Again, ID * 100 + I AS Code from T "
      "where IsNull(S) = False order by ID",
      // Long enough to print on several lines.
      "select ID AS FirstIdentifierColumn, I AS SecondIntegerColumn, S AS ThirdStringColumn, "
      "ID + I AS FourthSumColumn from T where ID > 1 order by ThirdStringColumn, ID desc",
  };
  bool multiLine = false;
  for (const char* text : selects) {
    SCOPED_TRACE(text);
    const std::string printed = EngineTiePrinted(text);
    auto model = EngineTieModel();
    const std::string expected = EngineTieDump(*model->ExecuteSQL(text));
    // Two empty results would match whatever the printed text meant, so the original has to return
    // something.
    EXPECT_FALSE(expected.empty());
    // The table returned by ExecuteSQL is a temporary that lives until the end of the full
    // expression, long enough for the dump.
    EXPECT_EQ(EngineTieDump(*model->ExecuteSQL(printed)), expected) << printed;
    multiLine = multiLine || printed.find("\r\n") != std::string::npos;
  }
  // At least one query must have printed on several lines; otherwise the engine would never have
  // been given a line break inside a statement.
  EXPECT_TRUE(multiLine);
  const char* updates[] = {
      "update T set I = I + 1, S = 'x' where ID > 2",
      "Update T Set S = S + 'where' Where I = 4",
      "update T set I = ID",
  };
  for (const char* text : updates) {
    SCOPED_TRACE(text);
    const std::string printed = EngineTiePrinted(text);
    // An update changes its data, so each text gets its own freshly built model with the same
    // rows.
    auto original = EngineTieModel();
    auto reprinted = EngineTieModel();
    const std::string before = EngineTieDump(*original->FindTable("DB", "T"));
    original->ExecuteSQL(text);
    reprinted->ExecuteSQL(printed);
    const std::string after = EngineTieDump(*original->FindTable("DB", "T"));
    // Guards against an update that matches nothing. For the first one, rows 3, 4 and 5 go from I
    // = -2, 4, 0 to -1, 5, 1.
    EXPECT_NE(after, before);
    EXPECT_EQ(EngineTieDump(*reprinted->FindTable("DB", "T")), after) << printed;
  }
}

}  // namespace
}  // namespace query
