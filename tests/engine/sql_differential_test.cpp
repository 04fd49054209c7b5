// Differential test of filters, live views, SELECT and UPDATE against SQLite.
//
// Random small models (nulls, Chinese text, quotes, int32 edges; shared/random_sql_model.h)
// get random edits, undo and redo, filters, views and statements; every answer of the engine
// is compared with SQLite's answer to the same question. The SQL side is written to follow the
// engine's documented rules: a comparison with a null is false (coalesce(cmp, 0)), a Boolean field
// that is null reads as false, and a value that cannot be computed (1/0) is SQL's NULL, which
// and/or/not treat as unknown (from either side) as the engine does.
//
// CI runs a fixed-seed slice. A longer run:
//   ZEB_DIFF_CASES=1000000 ZEB_DIFF_SEED=7 build/bin/test_ZEBEngine
//   --gtest_filter='SQLDifferential.*'

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "engine/view.h"
#include "engine_fixture.h"
#include "shared/random_sql_model.h"

namespace zeb::test {
namespace {

// An expression written in both languages.
struct TExpr {
  std::string Engine;
  std::string Sql;
};

// Holds the same data three times: in the engine's FModel, in the plain rows of FMirror and in the
// SQLite database FSql. Each step changes the engine and the expected data separately, brings the
// other copies into line, and then CheckState compares them. A wrong engine result therefore shows
// up in the step that caused it.
class TDifferential : public TRandomSqlModel {
 public:
  explicit TDifferential(std::uint64_t seed) : TRandomSqlModel(seed) {}

  // Counts comparisons, not scenarios. CheckState adds one for the table and one for each of the
  // three views, and each action except Edit adds one more, so a clean step is worth 4 or 5.
  std::int64_t Cases = 0;
  std::vector<std::string> Faults;

  void RunScenario() {
    BuildModel();
    FUndo.clear();
    FRedo.clear();
    // The first Commit stores FBefore as the state to go back to, so it has to equal the fresh
    // model before any edit.
    FBefore = FMirror;
    // Made before the first edit, so that the views have to follow every later change instead of
    // being computed from the final data.
    MakeViews();
    int steps = 20 + Pick(20);
    for (int step = 0; step < steps && Faults.empty(); ++step) {
      // Out of ten draws, three edit, one undoes or redoes, one updates, two select and three
      // filter.
      switch (Pick(10)) {
        case 0:
        case 1:
        case 2:
          Edit();
          break;
        case 3:
          UndoOrRedo();
          break;
        case 4:
          Update();
          break;
        case 5:
        case 6:
          Select();
          break;
        default:
          Filter();
          break;
      }
      CheckState();
    }
  }

 private:
  void Fault(const std::string& what) {
    if (Faults.size() < 20) Faults.push_back(what);
  }

  // ---- expressions

  TExpr IntLeaf() {
    // Draws 4 and 5 both give a literal. The literals and the count are never null; the other
    // leaves can be.
    switch (Pick(6)) {
      case 0:
        return {"I", "T.I"};
      case 1:
        return {"J", "T.J"};
      case 2:
        // The subselect finds no row when MID is null and then gives null, which is what the
        // engine's reference path has to give as well.
        return {"~MID.MA", "(select MA from M where M.ID = T.MID)"};
      case 3:
        return {"Count(D.ID[TID = ?ID])", "(select count(*) from D where D.TID = T.ID)"};
      default: {
        std::string v = std::to_string(*RandomIntNotNull());
        return {v, v};
      }
    }
  }
  TExpr IntExpr(int depth = 0) {
    // Depth 2 is always a leaf, so at most two operations nest. With int32 leaves the largest
    // product is 2^31 * 100 * 100, about 2.1e13, far inside int64.
    if (depth >= 2 || Chance(35)) return IntLeaf();
    TExpr a = IntExpr(depth + 1);
    if (Chance(30)) {
      // Products keep one small side, so that no sum leaves int64.
      std::string k = std::to_string(Pick(201) - 100);
      return {"(" + a.Engine + " * " + k + ")", "(" + a.Sql + " * " + k + ")"};
    }
    TExpr b = IntExpr(depth + 1);
    const char* op = Chance(50) ? " + " : " - ";
    return {"(" + a.Engine + op + b.Engine + ")", "(" + a.Sql + op + b.Sql + ")"};
  }
  TExpr RealExpr() {
    // Each of these is an exact binary fraction, so both parsers read the same double and results
    // can be compared without a tolerance. Keep to such values when adding more.
    static const char* const kLiterals[] = {"0.5", "1.25", "-2.25", "100.5", "3.75"};
    switch (Pick(4)) {
      case 0:
        return {"F", "T.F"};
      case 1: {
        TExpr i = IntLeaf();
        return {"(F + " + i.Engine + ")", "(T.F + " + i.Sql + ")"};
      }
      case 2: {
        std::string k = kLiterals[Pick(std::size(kLiterals))];
        return {"(F * " + k + ")", "(T.F * " + k + ")"};
      }
      default: {
        std::string k = kLiterals[Pick(std::size(kLiterals))];
        return {k, k};
      }
    }
  }
  TExpr TextLeaf() {
    switch (Pick(3)) {
      case 0:
        return {"S", "T.S"};
      case 1:
        return {"~MID.MS", "(select MS from M where M.ID = T.MID)"};
      default: {
        std::string q = Quote(RandomString());
        return {q, q};
      }
    }
  }

  // The index must be 0 to 5; it is not checked, and callers pass Pick(6).
  static const char* CmpOp(int i) {
    static const char* const kOps[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
    return kOps[i];
  }

  // A comparison is false with a null operand: coalesce(..., 0) on the SQL side.
  TExpr Atom() {
    // The operands get no brackets here because the expression builders bracket every compound
    // they make. A bare a + b would still parse, but a new builder should keep to that rule.
    auto cmp = [](const TExpr& a, const char* op, const TExpr& b) -> TExpr {
      return {a.Engine + op + b.Engine, "coalesce(" + a.Sql + op + b.Sql + ", 0)"};
    };
    switch (Pick(11)) {
      case 0:
      case 1:
        return cmp(IntExpr(), CmpOp(Pick(6)), IntExpr());
      case 2:
        return cmp(RealExpr(), CmpOp(Pick(6)), Chance(50) ? RealExpr() : IntLeaf());
      case 3:
        return cmp(TextLeaf(), CmpOp(Pick(6)), TextLeaf());
      case 4: {
        static const char* const kFields[] = {"I", "J", "F", "S", "B", "MID", "~MID.MA"};
        static const char* const kSql[] = {
            "T.I", "T.J", "T.F", "T.S", "T.B", "T.MID", "(select MA from M where M.ID = T.MID)"};
        // One index serves both arrays, so their entries must stay in the same order. The test for
        // null is itself never null and needs no coalesce.
        int f = Pick(std::size(kFields));
        return {std::string("IsNull(") + kFields[f] + ")", std::string(kSql[f]) + " is null"};
      }
      case 5: {
        std::string items;
        for (int n = 1 + Pick(3); n > 0; --n) {
          items += (items.empty() ? "" : ", ") + std::to_string(*RandomIntNotNull());
        }
        TExpr leaf = Chance(50) ? TExpr{"I", "T.I"} : TExpr{"J", "T.J"};
        // In SQL a null leaf makes the whole "in" null, and coalesce turns that into false, as for
        // the comparisons.
        return {leaf.Engine + " in [" + items + "]",
                "coalesce(" + leaf.Sql + " in (" + items + "), 0)"};
      }
      case 6:
        // Differs from the comparison in the next case: for a null B, "not (B)" is true, while "B
        // = False" is false.
        return {"B", "coalesce(T.B, 0)"};
      case 7:
        return cmp({"B", "T.B"}, Chance(50) ? " = " : " <> ",
                   Chance(50) ? TExpr{"True", "1"} : TExpr{"False", "0"});
      case 8: {
        std::string needle = RandomString();
        // The needle is never empty, so the engine's Pos and SQLite's instr are not asked to agree
        // on that case.
        if (needle.empty()) needle = "a";
        TExpr hay = Chance(70) ? TExpr{"S", "T.S"}
                               : TExpr{"~MID.MS", "(select MS from M where M.ID = T.MID)"};
        // Only "at the start" and "anywhere" are asked. Both answers are the same whether
        // positions count bytes or characters, which matters for the Chinese text.
        bool first = Chance(30);
        return {"Pos(" + Quote(needle) + ", " + hay.Engine + (first ? ") = 1" : ") > 0"),
                "coalesce(instr(" + hay.Sql + ", " + Quote(needle) + (first ? ") = 1" : ") > 0") +
                    ", 0)"};
      }
      case 9:
        // A value that cannot be computed; a null operand gives null first, so the
        // comparison is then false.
        return Chance(50) ? TExpr{"(1/0 > 0)", "NULL"}
                          : TExpr{"(I / 0 = 1)", "(case when T.I is null then 0 end)"};
      default: {
        // An ID is never null, so this atom goes without coalesce.
        std::string op = CmpOp(Pick(6)), k = std::to_string(Pick(40));
        return {"ID" + op + k, "T.ID" + op + k};
      }
    }
  }

  // Depth 3 is always an atom, so a condition has at most eight. An unknown atom passes through
  // not, and and or by the three-valued rules on both sides: "unknown or true" is true, and a row
  // whose whole condition stays unknown is left out.
  TExpr Condition(int depth = 0) {
    if (depth >= 3 || Chance(40)) return Atom();
    switch (Pick(3)) {
      case 0: {
        TExpr a = Condition(depth + 1);
        return {"not (" + a.Engine + ")", "not (" + a.Sql + ")"};
      }
      default: {
        TExpr a = Condition(depth + 1), b = Condition(depth + 1);
        bool both = Chance(50);
        return {"(" + a.Engine + (both ? " and " : " or ") + b.Engine + ")",
                "(" + a.Sql + (both ? " and " : " or ") + b.Sql + ")"};
      }
    }
  }

  // ---- checks

  std::vector<std::int64_t> SqlIds(const std::string& where) {
    std::vector<std::int64_t> ids;
    // The lists are compared element by element, so order counts. Sorting by ID matches the
    // engine's table order.
    for (auto& row : FSql.Query("select T.ID from T where " + where + " order by T.ID")) {
      ids.push_back(row[0].I);
    }
    return ids;
  }
  static std::vector<std::int64_t> EngineIds(const IZEBRecordList& list) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < list.Count(); ++i) ids.push_back(list.Item(i)->ID());
    return ids;
  }
  static std::string ShowIds(const std::vector<std::int64_t>& ids) {
    std::string text = "[";
    for (auto id : ids) text += std::to_string(id) + " ";
    return text + "]";
  }

  void Filter() {
    TExpr c = Condition();
    ++Cases;
    // An exception is a fault here, because every generated condition is meant to be valid in both
    // languages, even one that divides by zero.
    try {
      auto engine = EngineIds(*FModel->FindTable("DB", "T")->Select(c.Engine));
      auto oracle = SqlIds(c.Sql);
      if (engine != oracle) {
        Fault("filter " + c.Engine + ": engine " + ShowIds(engine) + " sqlite " + ShowIds(oracle) +
              " (sql " + c.Sql + ")");
      }
    } catch (const std::exception& e) {
      Fault("filter " + c.Engine + " raised " + e.what());
    }
  }

  // Keeps the condition beside the view, since CheckState asks SQLite the same question again
  // after every step.
  struct TLiveView {
    std::shared_ptr<IZEBView> View;
    TExpr Filter;
  };

  void MakeViews() {
    FViews.clear();
    for (int i = 0; i < 3; ++i) {
      TExpr c = Condition();
      FViews.push_back({FModel->FindTable("DB", "T")->View(c.Engine), c});
    }
  }

  void CheckState() {
    // Every stored value as the mirror holds it.
    ++Cases;
    auto t = FModel->FindTable("DB", "T");
    std::ostringstream engine, mirror;
    // Kind 1 reads an integer, 2 a real, 3 a text and anything else a Boolean. Reals pass through
    // SqlOf on both sides, so equal values give equal text.
    auto cellOf = [](const IZEBRecord& r, const char* name, int kind) -> std::string {
      if (r.IsNull(name)) return "null";
      if (kind == 1) return std::to_string(r.GetAsInt64(name));
      if (kind == 2) return SqlOf(Real(r.GetAsFloat(name)));
      if (kind == 3) return Quote(r.GetAsString(name));
      return r.GetAsBoolean(name) ? "1" : "0";
    };
    // Rows are written in table order and compared as one string, so the mirror must keep its rows
    // in the engine's order as well as with the same values.
    for (int i = 0; i < t->Count(); ++i) {
      auto r = t->Item(i);
      engine << r->ID() << ":" << cellOf(*r, "MID", 1) << "," << cellOf(*r, "I", 1) << ","
             << cellOf(*r, "J", 1) << "," << cellOf(*r, "F", 2) << "," << cellOf(*r, "S", 3) << ","
             << cellOf(*r, "B", 4) << ";";
    }
    for (auto& r : FMirror.T) {
      mirror << r.Id << ":" << (r.MID ? std::to_string(*r.MID) : "null") << ","
             << (r.I ? std::to_string(*r.I) : "null") << ","
             << (r.J ? std::to_string(*r.J) : "null") << "," << (r.F ? SqlOf(r.F) : "null") << ","
             << (r.S ? Quote(*r.S) : "null") << "," << (r.B ? std::to_string(*r.B) : "null") << ";";
    }
    if (engine.str() != mirror.str()) {
      Fault("table T: engine " + engine.str() + " expected " + mirror.str());
      // With the table already wrong the views would most likely differ for the same reason, so
      // they are not checked.
      return;
    }
    // Live views keep up with everything done so far.
    for (auto& live : FViews) {
      ++Cases;
      auto engineIds = EngineIds(*live.View->ToRecordList());
      auto oracle = SqlIds(live.Filter.Sql);
      if (engineIds != oracle) {
        Fault("view " + live.Filter.Engine + ": engine " + ShowIds(engineIds) + " sqlite " +
              ShowIds(oracle));
      }
    }
  }

  // Draws 0 to 4 set a field of T, 5 of M, 6 the reference in D, 7 adds a row, and 8 and 9 delete.
  // When the chosen table is empty the draw falls through to the deletes, and if nothing is left
  // there either, the step changes nothing.
  void Edit() {
    int what = Pick(10);
    try {
      if (what < 5 && !FMirror.T.empty()) {
        auto& row = FMirror.T[Pick(static_cast<int>(FMirror.T.size()))];
        auto record = FModel->FindTable("DB", "T")->ByID(row.Id);
        switch (Pick(6)) {
          case 0:
            // The mirror takes the new value first and the engine is given that same value, so the
            // two can differ only through what the engine does with it. The other fields follow
            // the same pattern.
            row.I = RandomInt();
            record->SetValue("I", VarOf(row.I));
            break;
          case 1:
            row.J = RandomInt();
            record->SetValue("J", VarOf(row.J));
            break;
          case 2:
            row.F = RandomReal();
            record->SetValue("F", VarOf(row.F));
            break;
          case 3:
            row.S = RandomText();
            record->SetValue("S", VarOf(row.S));
            break;
          case 4:
            row.B = RandomBool();
            record->SetValue("B", BoolOf(row.B));
            break;
          default:
            row.MID = RandomRef(false);
            record->SetValue("MID", VarOf(row.MID));
            break;
        }
      } else if (what == 5 && !FMirror.M.empty()) {
        auto& row = FMirror.M[Pick(static_cast<int>(FMirror.M.size()))];
        auto record = FModel->FindTable("DB", "M")->ByID(row.Id);
        if (Chance(50)) {
          row.MA = RandomInt();
          record->SetValue("MA", VarOf(row.MA));
        } else {
          row.MS = RandomText();
          record->SetValue("MS", VarOf(row.MS));
        }
      } else if (what == 6 && !FMirror.D.empty()) {
        auto& row = FMirror.D[Pick(static_cast<int>(FMirror.D.size()))];
        // True asks for a reference to T; the MID edit above passes false for one to M.
        row.TID = RandomRef(true);
        FModel->FindTable("DB", "D")->ByID(row.Id)->SetValue("TID", VarOf(row.TID));
      } else if (what == 7) {
        switch (Pick(3)) {
          case 0:
            AddM();
            break;
          case 1:
            AddT();
            break;
          default:
            AddD();
            break;
        }
      } else {
        // Deletes: references to the row become null.
        int table = Pick(3);
        if (table == 0 && !FMirror.M.empty()) {
          int at = Pick(static_cast<int>(FMirror.M.size()));
          // The ID is copied because the row is erased before the loop that needs it.
          std::int32_t id = FMirror.M[at].Id;
          FModel->FindTable("DB", "M")->ByID(id)->Delete();
          FMirror.M.erase(FMirror.M.begin() + at);
          // The engine has to clear these references by itself during Delete. The mirror does it
          // by hand, so CheckState finds any that were left. A null MID compares unequal to the ID
          // and stays null.
          for (auto& r : FMirror.T) {
            if (r.MID == id) r.MID.reset();
          }
        } else if (table == 1 && !FMirror.T.empty()) {
          int at = Pick(static_cast<int>(FMirror.T.size()));
          std::int32_t id = FMirror.T[at].Id;
          FModel->FindTable("DB", "T")->ByID(id)->Delete();
          FMirror.T.erase(FMirror.T.begin() + at);
          for (auto& r : FMirror.D) {
            if (r.TID == id) r.TID.reset();
          }
        } else if (!FMirror.D.empty()) {
          int at = Pick(static_cast<int>(FMirror.D.size()));
          FModel->FindTable("DB", "D")->ByID(FMirror.D[at].Id)->Delete();
          FMirror.D.erase(FMirror.D.begin() + at);
        }
      }
    } catch (const std::exception& e) {
      Fault(std::string("edit raised ") + e.what());
    }
    Commit();
  }

  // The change just made becomes one undo step.
  void Commit() {
    // There is no command when the step changed nothing, for example a delete with no rows left or
    // an update that matched none. Both lists then stay as they are, so a pending redo remains
    // possible.
    auto command = FModel->TakePendingCommand();
    // Runs before the early return, so SQLite matches the mirror whether or not a step was
    // recorded.
    SyncSqlite();
    if (!command) return;
    FUndo.push_back({command, FBefore, FMirror});
    // A new change makes the undone steps invalid: they were recorded against a state that no
    // longer follows from this one.
    FRedo.clear();
    FBefore = FMirror;
  }

  // Redoes in 40 percent of the draws when something was undone, and otherwise undoes if it can.
  // With nothing to do on either side the data stays as it is.
  void UndoOrRedo() {
    ++Cases;
    try {
      if (!FRedo.empty() && Chance(40)) {
        // A copy, because pop_back destroys the entry that back() refers to.
        auto step = FRedo.back();
        FRedo.pop_back();
        step.Command->Redo();
        FMirror = step.After;
        FUndo.push_back(step);
      } else if (!FUndo.empty()) {
        auto step = FUndo.back();
        FUndo.pop_back();
        step.Command->Undo();
        // The expected state comes from the snapshot, not from the command, so the next CheckState
        // tests what Undo really restored.
        FMirror = step.Before;
        FRedo.push_back(step);
      }
    } catch (const std::exception& e) {
      Fault(std::string("undo/redo raised ") + e.what());
    }
    // Without this the next Commit would record the state before the undo as its starting point,
    // and undoing that step would expect the wrong rows.
    FBefore = FMirror;
    SyncSqlite();
  }

  void Update() {
    ++Cases;
    TExpr where = Condition();
    TExpr value = IntExpr();
    const char* field = Chance(50) ? "I" : "J";
    bool withReal = Chance(40);
    TExpr real = RealExpr();
    std::string engineSql = std::string("update T set ") + field + " = " + value.Engine +
                            (withReal ? ", F = " + real.Engine : "") + " where " + where.Engine;
    // Does a new value leave int32? Then the engine refuses the statement.
    bool fits = true;
    // Asks SQLite for the new values before either side has changed. With I = 2147483647 the value
    // (T.I + 1) is 2147483648, which is over INT32_MAX, so one such row is enough to expect a
    // refusal. A null result has another kind and always fits.
    for (auto& row :
         FSql.Query("select " + value.Sql + " from T where " + where.Sql + " order by T.ID")) {
      if (row[0].Kind == 1 && (row[0].I < INT32_MIN || row[0].I > INT32_MAX)) fits = false;
    }
    bool raised = false;
    std::string message;
    try {
      FModel->ExecuteSQL(engineSql);
    } catch (const EZEBException& e) {
      raised = true;
      message = e.Message();
    }
    if (fits) {
      if (raised) Fault(engineSql + " raised " + message);
      FSql.Exec(std::string("update T set ") + field + " = " + value.Sql +
                (withReal ? ", F = " + real.Sql : "") + " where " + where.Sql);
      LoadMirrorFromSqlite();
    } else if (!raised) {
      Fault(engineSql + " stored a value outside int32");
    }
    // After a refusal the mirror is unchanged, so CheckState also proves that the engine kept none
    // of the statement's values.
    Commit();
  }

  // GROUP BY: the first row of each group, groups in table order.
  void Group() {
    ++Cases;
    static const char* const kKeys[] = {"I", "J", "S", "B", "MID"};
    std::string key = kKeys[Pick(std::size(kKeys))];
    TExpr where = Condition();
    bool filtered = Chance(60);
    std::string engineSql = "select " + key + " from T" +
                            (filtered ? " where " + where.Engine : "") + " group by " + key;
    std::string sql = "select T." + key + " from T" + (filtered ? " where " + where.Sql : "") +
                      " group by T." + key + " order by min(T.ID)";
    TRows oracle = FSql.Query(sql);
    try {
      auto result = FModel->ExecuteSQL(engineSql);
      TRows engine;
      for (int r = 0; r < result->Count(); ++r) {
        auto field = result->Item(r)->Field(0);
        TCell cell;
        if (!field->IsNull()) {
          // S is the only text key. The others are compared as integers, with a Boolean as 1 or 0
          // as SQLite holds it; a null leaves the cell as constructed.
          if (key == "S") {
            cell.Kind = 3;
            cell.S = field->GetAsString();
          } else {
            cell.Kind = 1;
            cell.I = key == "B" ? (field->GetAsBoolean() ? 1 : 0) : field->GetAsInt64();
          }
        }
        engine.push_back({cell});
      }
      if (engine != oracle) {
        Fault(engineSql + ": engine " + ShowRows(engine) + " sqlite " + ShowRows(oracle));
      }
    } catch (const std::exception& e) {
      Fault(engineSql + " raised " + e.what());
    }
  }

  void Select() {
    if (Chance(15)) {
      Group();
      return;
    }
    ++Cases;
    // Items: fields, integer and real expressions, a reference path; some with aliases.
    std::vector<TExpr> items;
    std::vector<std::string> aliases;
    for (int n = 1 + Pick(4); n > 0; --n) {
      TExpr item;
      switch (Pick(6)) {
        case 0:
          item = {"S", "T.S"};
          break;
        case 1:
          item = {"ID", "T.ID"};
          break;
        case 2:
          item = {"~MID.MS", "(select MS from M where M.ID = T.MID)"};
          break;
        case 3:
          item = RealExpr();
          break;
        default:
          item = IntExpr();
          break;
      }
      items.push_back(item);
      // Some aliases take a field's name: ORDER BY then means the alias, as in SQL.
      static const char* const kNames[] = {"I", "J", "S"};
      // The item was pushed just before, so the first can be K1, the second K2, and these names
      // never collide. Names taken from fields can.
      aliases.push_back(Chance(40)   ? "K" + std::to_string(items.size())
                        : Chance(15) ? kNames[Pick(3)]
                                     : "");
    }
    for (std::size_t i = 0; i < aliases.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        // A repeated alias would make ORDER BY ambiguous, so the later one is dropped: J, none, J
        // becomes J, none, none.
        if (aliases[i] == aliases[j]) aliases[i].clear();
      }
    }
    TExpr where = Condition();
    std::string engineSql = "select ", sql = "select ";
    for (std::size_t i = 0; i < items.size(); ++i) {
      engineSql +=
          (i ? ", " : "") + items[i].Engine + (aliases[i].empty() ? "" : " as " + aliases[i]);
      sql += (i ? ", " : "") + items[i].Sql + (aliases[i].empty() ? "" : " as " + aliases[i]);
    }
    engineSql += " from T";
    sql += " from T";
    if (Chance(70)) {
      engineSql += " where " + where.Engine;
      sql += " where " + where.Sql;
    }
    // Order: an alias or a field; ties keep table order (ID order here).
    std::string order;
    std::string sqlOrder;
    for (int n = Pick(3); n > 0; --n) {
      std::string key;
      std::string sqlKey;
      int a = Pick(static_cast<int>(items.size()));
      if (!aliases[a].empty() && Chance(60)) {
        key = sqlKey = aliases[a];
      } else {
        static const char* const kFields[] = {"I", "J", "F", "S", "ID"};
        key = kFields[Pick(std::size(kFields))];
        // A bare name that is also an alias must mean the alias on both sides. After "(I + 1) as
        // J", sorting by J sorts by the sum; without such an alias the prefix names the column.
        bool alias = std::find(aliases.begin(), aliases.end(), key) != aliases.end();
        sqlKey = alias ? key : "T." + key;
      }
      bool desc = Chance(50);
      order += (order.empty() ? "" : ", ") + key + (desc ? " desc" : "");
      sqlOrder += (sqlOrder.empty() ? "" : ", ") + sqlKey + (desc ? " desc" : "");
    }
    if (!order.empty()) engineSql += " order by " + order;
    // SQL promises no order among equal keys, so the ID is always the last key. The engine gets no
    // such key and has to keep table order by itself.
    sql += " order by " + (sqlOrder.empty() ? std::string() : sqlOrder + ", ") + "T.ID";
    TRows oracle = FSql.Query(sql);
    TRows engine;
    try {
      auto result = FModel->ExecuteSQL(engineSql);
      for (int r = 0; r < result->Count(); ++r) {
        auto record = result->Item(r);
        std::vector<TCell> row;
        for (int f = 0; f < record->FieldCount(); ++f) {
          TCell cell;
          auto field = record->Field(f);
          // No item divides, so no invalid value is expected; the marker text makes one show up as
          // a difference instead of passing for a null.
          if (field->IsInvalid()) {
            cell.Kind = 3;
            cell.S = "<invalid>";
          } else if (!field->IsNull()) {
            switch (field->Schema()->Category()) {
              case TZEBTypeCategory::Float:
                cell.Kind = 2;
                cell.F = field->GetAsFloat();
                break;
              case TZEBTypeCategory::String:
                cell.Kind = 3;
                cell.S = field->GetAsString();
                break;
              // The remaining items are integers, as no Boolean field is ever selected.
              default:
                cell.Kind = 1;
                cell.I = field->GetAsInt64();
                break;
            }
          }
          row.push_back(cell);
        }
        engine.push_back(std::move(row));
      }
    } catch (const std::exception& e) {
      Fault(engineSql + " raised " + e.what());
      return;
    }
    // A real column of SQLite may hold integers where no real operand was null; compare
    // numbers by value there.
    bool same = engine.size() == oracle.size();
    for (std::size_t r = 0; same && r < engine.size(); ++r) {
      same = engine[r].size() == oracle[r].size();
      for (std::size_t c = 0; same && c < engine[r].size(); ++c) {
        const TCell& a = engine[r][c];
        const TCell& b = oracle[r][c];
        // Only this direction is relaxed: an engine 3.0 matches a SQLite 3. An engine integer
        // where SQLite has a real goes to the strict comparison.
        if (a.Kind == 2 && b.Kind == 1) {
          same = a.F == static_cast<double>(b.I);
        } else {
          same = a == b;
        }
      }
    }
    if (!same) {
      Fault(engineSql + ": engine " + ShowRows(engine) + " sqlite " + ShowRows(oracle) + " (sql " +
            sql + ")");
    }
  }

  // The snapshots hold the whole mirror, so moving through the history needs no reverse logic on
  // the test's side.
  struct TStep {
    std::shared_ptr<IZEBCommand> Command;
    TMirror Before, After;
  };

  // The mirror as it was after the last recorded, undone or redone step.
  TMirror FBefore;
  std::vector<TLiveView> FViews;
  // The newest step is at the back of each list, and a step moves from one to the other when
  // undone or redone.
  std::vector<TStep> FUndo, FRedo;
};

// An unset or empty variable gives the fallback; the number is read as decimal.
std::int64_t EnvNumber(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoll(text, nullptr, 10) : fallback;
}

TEST(SQLDifferential, EngineAgreesWithSQLite) {
  const std::int64_t wanted = EnvNumber("ZEB_DIFF_CASES", 20000);
  const std::uint64_t seed = static_cast<std::uint64_t>(EnvNumber("ZEB_DIFF_SEED", 20));
  // One object runs all scenarios, so its random sequence goes on from one to the next. The case
  // count is tested only between scenarios, so a run may end somewhat above the wanted number, and
  // the first scenario with a fault ends it.
  TDifferential run(seed);
  while (run.Cases < wanted && run.Faults.empty()) run.RunScenario();
  for (const std::string& fault : run.Faults) ADD_FAILURE() << fault;
  std::printf("differential: %" PRId64 " cases, seed %" PRIu64 ", %zu discrepancies\n", run.Cases,
              seed, run.Faults.size());
}

}  // namespace
}  // namespace zeb::test
