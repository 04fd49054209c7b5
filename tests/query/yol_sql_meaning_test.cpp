// The translated conditions select the same rows in SQL as the conditions do in our engine.
// A handful of hand-made rows (nulls, Chinese text, quotes, a float sum that is not exact),
// and the random models of the engine's differential test, live in an engine model and in an
// SQLite mirror; each condition filters the model and its translation filters the mirror.
// Only the dialect's core is compared here: comparisons, parentheses, Boolean conversions,
// typed nulls, lists and COALESCE.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "query/yol_sql_transfer.h"
#include "shared/random_sql_model.h"

namespace query {
namespace {

struct TMeaningRow {
  int Id;
  std::optional<std::int64_t> I, J;
  std::optional<double> F;
  std::optional<std::string> S;
  std::optional<bool> B;
};

const std::vector<TMeaningRow>& MeaningRows() {
  static const std::vector<TMeaningRow> rows = {
      {1, 1, 2, 1.5, "O'Neil", true},
      {2, std::nullopt, 0, std::nullopt, "钢筋", false},
      {3, -3, std::nullopt, 0.1 + 0.2, std::nullopt, std::nullopt},
      {4, 7, 7, 2.0, "a", true},
      {5, 0, 5, -1.25, "", false},
  };
  return rows;
}

base::Variant MeaningVar(const auto& value) {
  return value ? base::Variant(*value) : base::Variant::Null();
}

// The condition as SQL text, its plain names being fields of table.
std::string MeaningTranslate(const std::shared_ptr<zeb::IZEBTable>& table,
                             const std::string& condition) {
  static std::shared_ptr<zeb::IXIREngine> engine =
      zeb::ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
  std::shared_ptr<zeb::IXIRParser> parser = engine->CreateParser();
  parser->Parse(condition, [](zeb::IXIRIdentifierNode& node, int& type) {
    static const std::map<std::string, int, TYOLTextLess> kTypes = {
        {"ID", 10}, {"MID", 10}, {"I", 10}, {"J", 10}, {"F", 11}, {"S", 12}, {"B", 13}};
    auto it = kTypes.find(node.Name());
    type = it == kTypes.end() ? 0 : it->second;
  });
  TYOLTransferContext context;
  context.MainTable = table;
  return TranslateExpr(context, *parser->Root(), TYOLTransferMode::Condition);
}

class YOLSqlMeaning : public ::testing::Test {
 protected:
  void SetUp() override {
    std::shared_ptr<zeb::IZEBEngine> engine;
    ::ZEBCreateEngine(&engine);
    FModel = engine->CreateModel(false);
    auto schema = FModel->CreateDatabase("DB")->CreateTable("T")->Schema();
    schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "I", zeb::TZEBDataType::dtInteger);
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "J", zeb::TZEBDataType::dtInteger);
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "F", zeb::TZEBDataType::dtFloat);
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "S", zeb::TZEBDataType::dtShortString);
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "B", zeb::TZEBDataType::dtBoolean);
    FModel->SetState(zeb::TZEBState::Load);
    auto table = FModel->FindTable("DB", "T");
    ASSERT_EQ(sqlite3_open(":memory:", &FSqlite), SQLITE_OK);
    Exec("create table T(ID integer, I integer, J integer, F real, S text, B integer)");
    for (const TMeaningRow& row : MeaningRows()) {
      auto record = table->NewRecord();
      record->SetValue("ID", row.Id);
      record->SetValue("I", MeaningVar(row.I));
      record->SetValue("J", MeaningVar(row.J));
      record->SetValue("F", MeaningVar(row.F));
      record->SetValue("S", MeaningVar(row.S));
      record->SetValue("B", MeaningVar(row.B));
      table->Append(record);
      sqlite3_stmt* insert = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(FSqlite, "insert into T values (?, ?, ?, ?, ?, ?)", -1, &insert,
                                   nullptr),
                SQLITE_OK);
      sqlite3_bind_int(insert, 1, row.Id);
      if (row.I) sqlite3_bind_int64(insert, 2, *row.I);
      if (row.J) sqlite3_bind_int64(insert, 3, *row.J);
      if (row.F) sqlite3_bind_double(insert, 4, *row.F);
      if (row.S) sqlite3_bind_text(insert, 5, row.S->c_str(), -1, SQLITE_TRANSIENT);
      if (row.B) sqlite3_bind_int(insert, 6, *row.B ? 1 : 0);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_finalize(insert);
    }
    FModel->SetState(zeb::TZEBState::Ready);
  }
  void TearDown() override { sqlite3_close(FSqlite); }

  void Exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(FSqlite, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

  std::vector<int> EngineIds(const std::string& condition) {
    std::vector<int> ids;
    auto result = FModel->ExecuteSQL("select ID from T where " + condition);
    for (int r = 0; r < result->Count(); ++r)
      ids.push_back(static_cast<int>(result->Item(r)->Field(0)->GetAsInt64()));
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::vector<int> SqliteIds(const std::string& condition) {
    std::vector<int> ids;
    std::string sql = "select ID from T where " + condition + " order by ID";
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(FSqlite, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(FSqlite);
      return ids;
    }
    while (sqlite3_step(query) == SQLITE_ROW) ids.push_back(sqlite3_column_int(query, 0));
    sqlite3_finalize(query);
    return ids;
  }

  std::string Translate(const std::string& condition) const {
    return MeaningTranslate(FModel->FindTable("DB", "T"), condition);
  }

  std::shared_ptr<zeb::IZEBModel> FModel;
  sqlite3* FSqlite = nullptr;
};

TEST_F(YOLSqlMeaning, TranslatedConditionsSelectTheSameRows) {
  const char* conditions[] = {
      "I > 0",
      "F > 1 or S = ''",
      "I + J > 5 and B",
      "B or I < 0",
      "B = (I > 0)",
      "(I and J) = 0",
      "I - (J - I) > 0",
      "S = 'O''Neil'",
      "S = '钢筋'",
      "S in ['a', 'O''Neil', NullString]",
      "I in [1, 7]",
      "I is Null",
      "F is not Null",
      "I = NullInteger",
      "Coalesce(I, 0) = 0",
      "IIF(B, I, J) > 1",
  };
  for (const char* condition : conditions) {
    std::string sql = Translate(condition);
    EXPECT_EQ(EngineIds(condition), SqliteIds(sql)) << condition << " -> " << sql;
  }
}

// Known differences of the translation, kept so that a change on either side shows:
// - our engine reads a comparison with a null, and a null Boolean, as false, so NOT over it
//   is true, while SQL's unknown stays unknown under NOT;
// - floats are compared in SQL to 12 decimals, in our engine exactly (0.1 + 0.2 <> 0.3).
TEST_F(YOLSqlMeaning, KnownDifferences) {
  const struct {
    const char* Condition;
    std::vector<int> Engine;
    std::vector<int> Sql;
  } cases[] = {
      {"not (I > 0)", {2, 3, 5}, {3, 5}},
      {"not B", {2, 3, 5}, {2, 5}},
      {"F = 0.3", {}, {3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EngineIds(c.Condition), c.Engine) << c.Condition;
    EXPECT_EQ(SqliteIds(Translate(c.Condition)), c.Sql) << c.Condition;
  }
}

// ---- the random models of the engine's differential test

// Rows of T the engine selects with condition against those SQLite selects with sql: empty when
// they agree, else both sides' extra rows in full.
std::string MeaningRandomMismatch(zeb::test::TRandomSqlModel& model, const std::string& condition,
                                  const std::string& sql) {
  std::vector<std::int64_t> engine, sqlite;
  auto result = model.Model()->ExecuteSQL("select ID from T where " + condition);
  for (int r = 0; r < result->Count(); ++r)
    engine.push_back(result->Item(r)->Field(0)->GetAsInt64());
  std::sort(engine.begin(), engine.end());
  for (auto& row : model.Sql().Query("select ID from T where " + sql + " order by ID")) {
    sqlite.push_back(row[0].I);
  }
  if (engine == sqlite) return {};
  auto only = [&model](const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    std::string text;
    for (std::int64_t id : a) {
      if (std::find(b.begin(), b.end(), id) != b.end()) continue;
      const auto* row = model.FindRowT(id);
      text += " (" + (row ? zeb::test::TRandomSqlModel::ShowRow(*row) : std::to_string(id)) + ")";
    }
    return text.empty() ? std::string(" -") : text;
  };
  return "engine only" + only(engine, sqlite) + "; sqlite only" + only(sqlite, engine);
}

// Conditions over the fields of the random model's table T (ID, MID, I, J integers, F float,
// S text, B Boolean), where the engine and the translation must agree on every row.
const std::vector<std::string>& MeaningRandomConditions() {
  static const std::vector<std::string> conditions = {
      "I > 0",
      "I >= -2147483648 and J <= 2147483647",
      "I + J > 5 and B",
      "I - (J - I) > 0",
      "I * 2 < J",
      "F > 1 or S = ''",
      "F * 2 >= I",
      "F = 0.5 or F = 1e10",
      "B",
      "B or I < 0",
      "B = (I > 0)",
      "B <> True",
      "(I and J) = 0",
      "S = 'O''Neil'",
      "S = '墙体 C30' or S = '中文''引号'",
      "S < 'b'",
      "S >= '墙'",
      "S <> ''",
      "S in ['a', 'O''Neil', '混凝土', NullString]",
      "I in [1, 7, 2147483647]",
      "I is Null",
      "F is not Null",
      "I = NullInteger",
      "S = NullString",
      "MID is Null and ID > 3",
      "Coalesce(I, 0) = 0",
      "Coalesce(I, J, 7) > 2",
      "IIF(B, I, J) > 1",
      "IIF(I > J, S, 'x') = 'x'",
  };
  return conditions;
}

// The model's rows differ by seed; each seed builds a series of models of one to ten rows.
// Besides the table's conditions, random and/or combinations of them check the parentheses.
TEST(YOLSqlMeaningRandom, TranslatedConditionsSelectTheSameRows) {
  const auto& atoms = MeaningRandomConditions();
  for (std::uint64_t seed : {20u, 1u, 2u, 3u, 7u}) {
    zeb::test::TRandomSqlModel model(seed);
    std::mt19937_64 random(seed);
    auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    int failures = 0;
    for (int round = 0; round < 30 && failures < 20; ++round) {
      model.BuildModel();
      std::vector<std::string> conditions = atoms;
      for (int n = 0; n < 10; ++n) {
        std::string a = atoms[pick(atoms.size())], b = atoms[pick(atoms.size())],
                    c = atoms[pick(atoms.size())];
        const char* op1 = pick(2) ? " and " : " or ";
        const char* op2 = pick(2) ? " and " : " or ";
        conditions.push_back(pick(2) ? "(" + a + ")" + op1 + "(" + b + ")" + op2 + "(" + c + ")"
                                     : "(" + a + ")" + op1 + "((" + b + ")" + op2 + "(" + c + "))");
      }
      for (const std::string& condition : conditions) {
        std::string sql = MeaningTranslate(model.Model()->FindTable("DB", "T"), condition);
        std::string mismatch = MeaningRandomMismatch(model, condition, sql);
        if (!mismatch.empty()) {
          ++failures;
          ADD_FAILURE() << "seed " << seed << ", model " << round << ": " << condition << " -> "
                        << sql << ": " << mismatch;
        }
      }
    }
  }
}

// The known differences on the random rows: the engine selects the translation's rows and
// exactly those the difference names besides.
TEST(YOLSqlMeaningRandom, KnownDifferencesAreTheOnlyOnes) {
  const struct {
    const char* Condition;
    const char* EngineAlsoWhere;  // in SQL over the mirror
  } cases[] = {
      {"not (I > 0)", "I is null"},
      {"not B", "B is null"},
      {"not (S = 'a' or J < 0)",
       "(S is null and (J is null or J >= 0)) or (J is null and S <> 'a')"},
  };
  for (std::uint64_t seed : {20u, 1u, 2u}) {
    zeb::test::TRandomSqlModel model(seed);
    for (int round = 0; round < 30; ++round) {
      model.BuildModel();
      for (const auto& c : cases) {
        std::string sql = MeaningTranslate(model.Model()->FindTable("DB", "T"), c.Condition);
        std::string mismatch = MeaningRandomMismatch(
            model, c.Condition, "(" + sql + ") or (" + c.EngineAlsoWhere + ")");
        EXPECT_EQ(mismatch, "") << "seed " << seed << ", model " << round << ": " << c.Condition
                                << " -> " << sql;
      }
    }
  }
}

}  // namespace
}  // namespace query
