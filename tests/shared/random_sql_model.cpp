/*
 * Fills a model and an in-memory SQLite database with the same random rows, so that a test can put
 * one question to both. BuildModel comes first, because the functions that add rows look up their
 * tables in FModel. Each added row goes to the model and to FMirror, and SyncSqlite then rewrites
 * the SQLite tables from the mirror. LoadMirrorFromSqlite goes the other way, for T only. Random
 * choices come from one seeded generator, so adding or reordering draws changes what a given seed
 * produces.
 */
#include "shared/random_sql_model.h"

#include <climits>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"

namespace zeb::test {
namespace {

// The key has to be added first: BuildModel later finds the reference field of T and D at index 1,
// right after it.
void RandomModelKeyed(IZEBTableSchema& schema) {
  schema.Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
}

void RandomModelRef(IZEBTableSchema& schema, const std::string& name, const std::string& master) {
  auto field = schema.Fields().Add(TZEBFieldKind::fkForeignKey, name);
  auto props = field->Props();
  props.RefTableName = master;
  field->SetProps(props);
}

void RandomModelData(IZEBTableSchema& schema, const std::string& name, TZEBDataType type) {
  schema.Fields().Add(TZEBFieldKind::fkNormalData, name, type);
}

}  // namespace

// ---- cells

bool TRandomSqlModel::TCell::operator==(const TCell& o) const {
  // Kinds must match before values do, so integer 1 and real 1.0 are different cells. Two nulls
  // are equal here, unlike in SQL.
  if (Kind != o.Kind) return false;
  switch (Kind) {
    case 1:
      return I == o.I;
    case 2:
      // Reals are compared exactly, with no tolerance.
      return F == o.F;
    case 3:
      return S == o.S;
    default:
      return true;
  }
}

std::string TRandomSqlModel::TCell::Show() const {
  switch (Kind) {
    case 1:
      return std::to_string(I);
    case 2: {
      char buf[40];
      // Seventeen significant digits tell any two doubles apart; 0.1 shows as 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", F);
      return buf;
    }
    case 3:
      // Inner quotes are not doubled, so this text is for reading; Quote makes the form that SQL
      // accepts.
      return "'" + S + "'";
    default:
      return "null";
  }
}

std::string TRandomSqlModel::ShowRows(const TRows& rows) {
  std::string text;
  for (const auto& row : rows) {
    text += "(";
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + row[i].Show();
    text += ") ";
  }
  return text;
}

// ---- SQLite

TRandomSqlModel::TSqlite::TSqlite() {
  if (sqlite3_open(":memory:", &FDb) != SQLITE_OK) throw std::runtime_error("sqlite open");
  // SyncSqlite inserts without naming columns, so the column order here must match the order of
  // its values. No references are declared, so SQLite accepts rows in any order and does not clear
  // MID or TID by itself when a master row is deleted.
  Exec(
      "create table M(ID integer primary key, MA integer, MS text);"
      "create table T(ID integer primary key, MID integer, I integer, J integer, F real, "
      "S text, B integer);"
      "create table D(ID integer primary key, TID integer, V integer);");
}

TRandomSqlModel::TSqlite::~TSqlite() {
  sqlite3_close(FDb);
}

void TRandomSqlModel::TSqlite::Exec(const std::string& sql) {
  char* error = nullptr;
  // One call may carry several statements. SQLite stops at the first that fails, and those before
  // it have already taken effect.
  if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The message is copied before sqlite3_free releases SQLite's buffer.
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message + " in " + sql);
  }
}

TRandomSqlModel::TRows TRandomSqlModel::TSqlite::Query(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(FDb) + " in " + sql);
  }
  TRows rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<TCell> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      TCell cell;
      // The type belongs to the value in this row and not to the column, so one column may give
      // different kinds in different rows.
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          cell.Kind = 1;
          cell.I = sqlite3_column_int64(stmt, c);
          break;
        case SQLITE_FLOAT:
          cell.Kind = 2;
          cell.F = sqlite3_column_double(stmt, c);
          break;
        case SQLITE_TEXT:
          cell.Kind = 3;
          // The copy is needed because SQLite's pointer is no longer valid after the next step.
          cell.S = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          break;
        default:
          break;
      }
      row.push_back(cell);
    }
    rows.push_back(std::move(row));
  }
  // An open statement would keep sqlite3_close in the destructor from closing the database.
  sqlite3_finalize(stmt);
  return rows;
}

// ---- SQL texts

std::string TRandomSqlModel::Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    // O'Neil becomes 'O''Neil', and a text of two quotes becomes six quotes in a row. Working by
    // bytes is fine in UTF-8, where no byte of a longer character equals a quote.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string TRandomSqlModel::SqlOf(const Int& v) {
  return v ? std::to_string(*v) : "NULL";
}

std::string TRandomSqlModel::SqlOf(const Real& v) {
  if (!v) return "NULL";
  char buf[40];
  // SQLite keeps an integral real as an integer and so loses the sign of -0.0.
  std::snprintf(buf, sizeof buf, "%.17g", *v == 0 ? 0.0 : *v);
  // A whole number comes out without a point, so 7.0 is written as 7. The real column F turns it
  // back into a real, but inside an expression SQLite would treat it as an integer.
  return buf;
}

std::string TRandomSqlModel::SqlOf(const Text& v) {
  return v ? Quote(*v) : "NULL";
}

std::string TRandomSqlModel::ShowRow(const TRowT& row) {
  auto show = [](const auto& v) { return v ? SqlOf(v) : std::string("null"); };
  return std::to_string(row.Id) + ":" + show(row.MID) + "," + show(row.I) + "," + show(row.J) +
         "," + show(row.F) + "," + show(row.S) + "," + show(row.B);
}

// ---- values

TRandomSqlModel::TRandomSqlModel(std::uint64_t seed) : FRandom(seed) {}

TRandomSqlModel::Int TRandomSqlModel::RandomInt() {
  static const std::int64_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -100,     -1, 0, 1, 2, 3, 7,
                                        100,       INT32_MAX - 1, INT32_MAX};
  // About 20 percent are null, 40 percent come from the edges, and 40 percent lie in -10 to 10,
  // since Pick(21) gives 0 to 20.
  if (Chance(20)) return std::nullopt;
  if (Chance(50)) return kEdges[Pick(std::size(kEdges))];
  return Pick(21) - 10;
}

TRandomSqlModel::Int TRandomSqlModel::RandomIntNotNull() {
  // A null is drawn again until a value comes, so the number of draws taken from the generator
  // varies.
  Int v;
  while (!(v = RandomInt())) {
  }
  return v;
}

TRandomSqlModel::Real TRandomSqlModel::RandomReal() {
  // These values are all exact in binary, so sums over a few rows do not depend on the order of
  // adding.
  static const double kValues[] = {0, 0.5, -0.5, 1.25, 3.75, -2.25, 100.5, 1e10, 7};
  if (Chance(20)) return std::nullopt;
  return kValues[Pick(std::size(kValues))];
}

std::string TRandomSqlModel::RandomString() {
  static const char* const kTexts[] = {"",         "a",      "A",         "ab",          "b",
                                       "墙",       "混凝土", "O'Neil",    "''",          "a'b",
                                       "墙体 C30", "Z",      "中文'引号", "C30混凝土柱", "z z"};
  return kTexts[Pick(std::size(kTexts))];
}

TRandomSqlModel::Text TRandomSqlModel::RandomText() {
  // Null and the empty text are separate cases: null is decided here, while the empty text is one
  // of RandomString's values.
  if (Chance(20)) return std::nullopt;
  return RandomString();
}

TRandomSqlModel::Int TRandomSqlModel::RandomBool() {
  if (Chance(25)) return std::nullopt;
  return Pick(2);
}

TRandomSqlModel::Int TRandomSqlModel::RandomRef(bool toT) {
  if (Chance(25)) return std::nullopt;
  const auto& ids = toT ? IdsT() : IdsM();
  // References are drawn from rows already in the mirror, so masters must be added before the rows
  // that point to them. With no master row the reference is null.
  if (ids.empty()) return std::nullopt;
  return ids[Pick(static_cast<int>(ids.size()))];
}

std::vector<std::int32_t> TRandomSqlModel::IdsT() const {
  std::vector<std::int32_t> ids;
  for (auto& r : FMirror.T) ids.push_back(r.Id);
  return ids;
}

std::vector<std::int32_t> TRandomSqlModel::IdsM() const {
  std::vector<std::int32_t> ids;
  for (auto& r : FMirror.M) ids.push_back(r.Id);
  return ids;
}

const TRandomSqlModel::TRowT* TRandomSqlModel::FindRowT(std::int64_t id) const {
  for (const TRowT& row : FMirror.T) {
    // The pointer goes into the mirror's vector and must not be kept across AddT or
    // LoadMirrorFromSqlite.
    if (row.Id == id) return &row;
  }
  return nullptr;
}

// ---- model

void TRandomSqlModel::BuildModel() {
  std::shared_ptr<IZEBEngine> engine;
  ZEBCreateEngine(&engine);
  FModel = engine->CreateModel(true);
  auto db = FModel->CreateDatabase("DB");
  auto m = db->CreateTable("M")->Schema();
  RandomModelKeyed(*m);
  RandomModelData(*m, "MA", TZEBDataType::dtInteger);
  RandomModelData(*m, "MS", TZEBDataType::dtShortString);
  auto t = db->CreateTable("T")->Schema();
  RandomModelKeyed(*t);
  RandomModelRef(*t, "MID", "M");
  RandomModelData(*t, "I", TZEBDataType::dtInteger);
  RandomModelData(*t, "J", TZEBDataType::dtInteger);
  RandomModelData(*t, "F", TZEBDataType::dtFloat);
  RandomModelData(*t, "S", TZEBDataType::dtShortString);
  RandomModelData(*t, "B", TZEBDataType::dtBoolean);
  auto d = db->CreateTable("D")->Schema();
  RandomModelKeyed(*d);
  RandomModelRef(*d, "TID", "T");
  RandomModelData(*d, "V", TZEBDataType::dtInteger);
  for (auto* schema : {t.get(), d.get()}) {
    // Index 1 is MID in T and TID in D.
    auto field = schema->Fields().Item(1);
    auto props = field->Props();
    props.DeleteAction = TZEBDeleteAction::SetNull;
    field->SetProps(props);
  }
  FModel->SetState(TZEBState::Load);
  FMirror = {};
  // The three tables share one counter. With two rows in M and three in T, M gets ids 1 and 2, T
  // gets 3 to 5, and D starts at 6, so an id from the wrong table does not match by chance.
  FNextId = 1;
  // This gives 0 to 4 rows in M, 1 to 10 in T and 0 to 7 in D.
  int mRows = Pick(5), tRows = 1 + Pick(10), dRows = Pick(8);
  for (int i = 0; i < mRows; ++i) AddM();
  for (int i = 0; i < tRows; ++i) AddT();
  for (int i = 0; i < dRows; ++i) AddD();
  FModel->SetState(TZEBState::Ready);
  // Takes whatever command is pending after the load, so that a test starts with none.
  FModel->TakePendingCommand();
  SyncSqlite();
}

base::Variant TRandomSqlModel::VarOf(const Int& v) {
  return v ? base::Variant(*v) : base::Variant::Null();
}
base::Variant TRandomSqlModel::VarOf(const Real& v) {
  return v ? base::Variant(*v) : base::Variant::Null();
}
base::Variant TRandomSqlModel::VarOf(const Text& v) {
  return v ? base::Variant(*v) : base::Variant::Null();
}
base::Variant TRandomSqlModel::BoolOf(const Int& v) {
  // The mirror keeps 0 or 1 as SQLite does, while the model is given a real Boolean.
  return v ? base::Variant(*v != 0) : base::Variant::Null();
}

void TRandomSqlModel::AddM() {
  TRowM row{FNextId++, RandomInt(), RandomText()};
  auto table = FModel->FindTable("DB", "M");
  auto record = table->NewRecord();
  record->SetValue("ID", row.Id);
  record->SetValue("MA", VarOf(row.MA));
  record->SetValue("MS", VarOf(row.MS));
  table->Append(record);
  FMirror.M.push_back(row);
}

void TRandomSqlModel::AddT() {
  // Values in braces are evaluated from left to right, which keeps the order of the draws fixed
  // for a seed.
  TRowT row{FNextId++,    RandomRef(false), RandomInt(), RandomInt(),
            RandomReal(), RandomText(),     RandomBool()};
  auto table = FModel->FindTable("DB", "T");
  auto record = table->NewRecord();
  record->SetValue("ID", row.Id);
  record->SetValue("MID", VarOf(row.MID));
  record->SetValue("I", VarOf(row.I));
  record->SetValue("J", VarOf(row.J));
  record->SetValue("F", VarOf(row.F));
  record->SetValue("S", VarOf(row.S));
  record->SetValue("B", BoolOf(row.B));
  table->Append(record);
  FMirror.T.push_back(row);
}

void TRandomSqlModel::AddD() {
  TRowD row{FNextId++, RandomRef(true), RandomInt()};
  auto table = FModel->FindTable("DB", "D");
  auto record = table->NewRecord();
  record->SetValue("ID", row.Id);
  record->SetValue("TID", VarOf(row.TID));
  record->SetValue("V", VarOf(row.V));
  table->Append(record);
  FMirror.D.push_back(row);
}

void TRandomSqlModel::SyncSqlite() {
  std::ostringstream sql;
  // All tables are emptied first, so the result does not depend on what earlier statements did to
  // them.
  sql << "delete from M; delete from T; delete from D;";
  for (auto& r : FMirror.M) {
    sql << "insert into M values(" << r.Id << "," << SqlOf(r.MA) << "," << SqlOf(r.MS) << ");";
  }
  for (auto& r : FMirror.T) {
    sql << "insert into T values(" << r.Id << "," << SqlOf(r.MID) << "," << SqlOf(r.I) << ","
        << SqlOf(r.J) << "," << SqlOf(r.F) << "," << SqlOf(r.S) << "," << SqlOf(r.B) << ");";
  }
  for (auto& r : FMirror.D) {
    sql << "insert into D values(" << r.Id << "," << SqlOf(r.TID) << "," << SqlOf(r.V) << ");";
  }
  FSql.Exec(sql.str());
}

void TRandomSqlModel::LoadMirrorFromSqlite() {
  auto asInt = [](const TCell& c) -> Int {
    if (c.Kind == 0) return std::nullopt;
    // SQLite may keep a fraction in an integer column; the cast cuts it toward zero, so 2.9
    // becomes 2 and -2.9 becomes -2.
    return c.Kind == 2 ? static_cast<std::int64_t>(c.F) : c.I;
  };
  auto asReal = [](const TCell& c) -> Real {
    if (c.Kind == 0) return std::nullopt;
    return c.Kind == 1 ? static_cast<double>(c.I) : c.F;
  };
  auto asText = [](const TCell& c) -> Text {
    if (c.Kind == 0) return std::nullopt;
    return c.S;
  };
  // Only T is read back. M and D in the mirror, and the model itself, stay as they were.
  FMirror.T.clear();
  // The columns are selected in the order of TRowT's members, because the row below is filled by
  // position. Sorting by ID gives the mirror a fixed order.
  for (auto& row : FSql.Query("select ID, MID, I, J, F, S, B from T order by ID")) {
    FMirror.T.push_back({static_cast<std::int32_t>(row[0].I), asInt(row[1]), asInt(row[2]),
                         asInt(row[3]), asReal(row[4]), asText(row[5]), asInt(row[6])});
  }
}

}  // namespace zeb::test
