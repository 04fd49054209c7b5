// Data-transfer runs: modes, reference mapping, record levels, conditions, handlers, errors,
// queries as sources, and the rollback of a failed run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "base/file_utils.h"
#include "data_transfer_fixture.h"
#include "engine/view.h"

namespace zeb::test {
namespace {

using Strings = std::vector<std::string>;

// Writes out all three switches every time, so a rule built from this text does not depend on what
// the loader assumes for a missing one. Flags(true, false) gives import True, override False and
// match key False.
std::string Flags(bool import, bool override, bool key = false) {
  return Value("IsImportField", import ? "True" : "False") +
         Value("IsOverrideField", override ? "True" : "False") +
         Value("IsMatchKeyField", key ? "True" : "False");
}

// Each test goes through the same steps: SetUp builds a fresh model pair, Run loads the rule text
// and executes it, and the test then compares the target's rows, the collected error kinds and the
// log text. The knobs Answer and Configure must be set before Run, because Run reads them while
// wiring the transfer.
class DataTransferRun : public ::testing::Test {
 protected:
  // Some tests also call this by hand to start over within one body. It replaces both models and
  // empties Errors and the log, but leaves Answer and Configure as they are. The two seeded rows
  // differ in Code, so a rule that matches on Code can hit one and miss the other.
  void SetUp() override {
    ZEBDataExprs::SetExpressionEngine(Engine()->GetExpressionEngine());
    Errors.clear();
    Source = TransferSource();
    Target = TransferTarget();
    auto elems = Target->FindTable("DB", "Elem");
    Add(*elems, {{"ID", 1}, {"FloorID", 9}, {"Name", "old1"}, {"Code", "C1"}, {"Qty", 0.0}});
    Add(*elems, {{"ID", 2}, {"FloorID", 9}, {"Name", "old9"}, {"Code", "C9"}, {"Qty", 0.0}});
    Target->TakePendingCommand();
    // CTest runs every test in its own process at the same time: one log file per test.
    LogFile = base::GetTempPath() + "zeb_transfer_test_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
              std::to_string(::getpid()) + ".log";
    std::remove(LogFile.c_str());
  }
  void TearDown() override { std::remove(LogFile.c_str()); }

  // Runs rule text; the errors reported are collected as "kind".
  void Run(const std::string& xml, bool loadState = false, bool rollback = true) {
    // The rule is a member and the transfer holds a pointer to it, so it outlives the local
    // transfer object. Exceptions from Execute are not caught here; tests that expect a failure
    // catch them around Run.
    LoadRule(Rule, xml);
    TZEBDataTransfer transfer(&Rule);
    transfer.LogFileName = LogFile;
    transfer.OnError = [this](int kind, int, int& answer, const TZEBDataTransferContext& context) {
      Errors.push_back(std::to_string(kind));
      // With a negative Answer the handler leaves the answer as the transfer preset it, so the
      // default reaction to an error is what gets tested.
      if (Answer >= 0) answer = Answer;
      EXPECT_FALSE(context.Empty);
    };
    // Called after the standard handlers are in place, so a test can add handlers or wrap the
    // OnError set above without losing the error collection.
    Configure(transfer);
    transfer.Execute(Source, Target, loadState, true, rollback);
  }

  // A log that was never written reads as an empty string, so a search for a message in it fails
  // the expectation instead of raising an error.
  std::string Log() const {
    std::ifstream in(LogFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::shared_ptr<IZEBModel> Source, Target;
  TZEBDataTransferRule Rule;
  Strings Errors;
  int Answer = -1;  // the answer given to every error, -1: the default
  // The default does nothing but must be there, since Run calls it unconditionally and calling an
  // empty std::function throws.
  std::function<void(TZEBDataTransfer&)> Configure = [](TZEBDataTransfer&) {};
  std::string LogFile;
};

struct ModeCase {
  int Mode;
  std::string Rules;
  Strings Elements;
};

// Mode 0 appends the three source elements to the two seeded ones. Modes 1 and 2 match on Code:
// KZ1 hits the seeded C1 row, whose Qty becomes 1.5 while its Name stays old1, because only Qty
// has the override switch on. Mode 2 also adds the two unmatched elements. They show no floor,
// because the rule maps none.
TEST_F(DataTransferRun, EachModeMakesOrOverridesRecords) {
  const std::string byCode = RecordRule(FieldRule("Code", "Code", Flags(true, false, true)) +
                                        FieldRule("Name", "Name", Flags(true, false)) +
                                        FieldRule("Qty", "Qty", Flags(true, true)));
  const std::vector<ModeCase> cases = {
      {0,
       RecordRule(FieldRule("", "*")),
       {"old1@X/-:0", "old9@X/-:0", "KZ1@F1/-:1.5", "KZ2@F1/-:2.5", "Q1@F2/-:4"}},
      {1, byCode, {"old1@X/-:1.5", "old9@X/-:0"}},
      {2, byCode, {"old1@X/-:1.5", "old9@X/-:0", "KZ2@-/-:2.5", "Q1@-/-:4"}},
      {3, byCode, {"old1@X/-:0", "old9@X/-:0"}},  // no such mode: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    // A run changes the target, so each case needs new models; otherwise rows made by one mode
    // would show up in the next mode's expected list.
    SetUp();
    Run(CopyRule(c.Mode, c.Rules));
    EXPECT_EQ(Elements(Target), c.Elements);
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(Target->State(), TZEBState::Ready);
  }
  // The expression text of KZ1 (mode 0, "&Formula") was set when every record was in place.
  SetUp();
  Run(CopyRule(0, RecordRule(FieldRule("", "*"))));
  auto kz1 = Target->FindTable("DB", "Elem")->Locate("Name", base::Variant("KZ1"));
  ASSERT_NE(kz1, nullptr);
  EXPECT_EQ(kz1->Field("Formula")->GetExprText(), "1+1");
  EXPECT_EQ(kz1->GetAsFloat("Area"), 3.0);
}

// The level rules sort source rows by Lvl, and a row's parent is the preceding row one level up.
// That is why KZ2 and Q1 both end up under KZ1.
TEST_F(DataTransferRun, RecordLevelsGiveParentKeys) {
  const std::string levels =
      LevelRule("Lvl = 0", 0) + LevelRule("Lvl = 1", 1) + LevelRule("Lvl = 2", 2);
  Run(CopyRule(0, RecordRule(FieldRule("Name", "Name")), levels), true);
  EXPECT_EQ(Elements(Target),
            (Strings{"old1@X/-:0", "old9@X/-:0", "KZ1@-/-:", "KZ2@-/KZ1:", "Q1@-/KZ1:"}));
  // Level 2 right after a record of level 0 finds no parent: reported, imported without one.
  SetUp();
  // Has to follow SetUp, which replaces Source and would drop the change. Row 11 is KZ2; at level
  // 2, directly after KZ1 at level 0, it has no level 1 row to attach to.
  Source->FindTable("DB", "Elem")->ByID(11)->SetValue("Lvl", 2);
  Run(CopyRule(0, RecordRule(FieldRule("Name", "Name")), levels), true);
  EXPECT_EQ(Errors, (Strings{"8"}));
  EXPECT_NE(Log().find("表[DB.Elem]记录级别非法"), std::string::npos);
  EXPECT_EQ(Elements(Target)[3], "KZ2@-/-:");
}

// The condition False keeps Note from being assigned in any row, so the required check reports
// kind 10 once for each of the three source elements. No answer is given, and with the default one
// the run still brings the target to 2 + 3 = 5 rows.
TEST_F(DataTransferRun, RequiredFieldWithoutValueIsLoggedAndTheRecordStillImported) {
  Run(CopyRule(0, RecordRule(FieldRule("Name", "Name") +
                             FieldRule("Name", "Note",
                                       Flags(true, false) + Value("IsRequired", "True") +
                                           Value("ImportCondition", "False")))));
  EXPECT_EQ(Errors, (Strings{"10", "10", "10"}));
  EXPECT_NE(Log().find("表[DB.Elem]字段[Note]没赋值"), std::string::npos);
  EXPECT_EQ(Elements(Target).size(), 5u);
}

// The main rule with Code = 'none' matches nothing, so its extension has no record to extend. The
// run still finishes: the target grows from two rows to three, the new one coming from the rule
// for C1.
TEST_F(DataTransferRun, ExtendRuleWithoutMainRecordIsReportedAndTheRunGoesOn) {
  const std::string extend = RecordRule(FieldRule("Qty", "Qty", Flags(false, true)), "True");
  Run(CopyRule(0, RecordRule(FieldRule("Name", "Name"), "Code = 'none'", extend) +
                      RecordRule(FieldRule("Name", "Name"), "Code = 'C1'", extend)));
  // KZ1 is made by the second rule; the first rule's extension has no record of its own.
  EXPECT_EQ(Errors, (Strings{"14", "14", "14"}));
  EXPECT_NE(Log().find("扩展记录没有匹配的主记录"), std::string::npos);
  EXPECT_EQ(Elements(Target).size(), 3u);
}

TEST_F(DataTransferRun, HandlersSeeEveryTableAndRecordAndMayRefuseOne) {
  Strings events;
  Configure = [&](TZEBDataTransfer& transfer) {
    transfer.OnProgress = [&](int done, int count) {
      events.push_back(std::to_string(done) + "/" + std::to_string(count));
    };
    // Fires before the progress call of the same table, and the view already holds the source rows
    // to be copied. Its count for Elem is 3 even though one of those rows is refused later.
    transfer.OnBeforeTable = [&](const std::shared_ptr<IZEBView>& view,
                                 const std::shared_ptr<IZEBTable>& table) {
      events.push_back("table " + table->Name() + " " + std::to_string(view->Count()));
    };
    transfer.OnBeforeAddRecord = [&](const std::shared_ptr<IZEBRecord>& record,
                                     const TZEBDataTransferContext& context, int&, bool& accept) {
      // The handler runs for floors as well as elements, so the answer is set on every call.
      // Refusing KZ2 drops just that row, and Q1 after it is still added.
      accept = record->GetAsString("Name") != "KZ2";
      EXPECT_EQ(context.SourceTableName,
                context.SourceRecord->Table()->Name() == "Elem" ? "DB.Elem" : "DB.Floor");
    };
  };
  Run(CopyRule(0, RecordRule(FieldRule("Name", "Name"))));
  EXPECT_EQ(events, (Strings{"table Floor 2", "1/2", "table Elem 3", "2/2"}));
  EXPECT_EQ(Elements(Target), (Strings{"old1@X/-:0", "old9@X/-:0", "KZ1@-/-:", "Q1@-/-:"}));
}

// With IsSQL on, Filter holds a whole query instead of a condition. KZ1 has a Qty of 1.5 and fails
// Qty > 2, so the rows with 2.5 and 4 are the ones copied.
TEST_F(DataTransferRun, QuerySourceCopiesItsRows) {
  const std::string xml = RuleXml(
      Entry("SourceTable", "Elem",
            Value("IsSQL", "True") + Value("Filter", "select * from Elem where Qty > 2")),
      Entry("TargetTable", "Elem"),
      TableRule("Elem", "Elem", RecordRule(FieldRule("Name", "Name") + FieldRule("Qty", "Qty"))));
  Run(xml);
  EXPECT_EQ(Elements(Target), (Strings{"old1@X/-:0", "old9@X/-:0", "KZ2@-/-:2.5", "Q1@-/-:4"}));
}

// Gives the source when filled and an empty target with the same schema otherwise. Hole IDs start
// again at 1 in each wall, so a hole's ID alone does not tell which wall it belongs to.
std::shared_ptr<IZEBModel> TransferWalls(bool filled) {
  auto model = Engine()->CreateModel(true);
  auto wall = model->CreateDatabase("DB")->CreateTable("Wall")->Schema();
  AddKeyed(*wall);
  AddData(*wall, "Name", TZEBDataType::dtShortString);
  auto holes = wall->Fields().Add(TZEBFieldKind::fkNestedTable, "Holes")->NestedSchema();
  AddKeyed(*holes);
  AddData(*holes, "W", TZEBDataType::dtFloat);
  model->SetState(TZEBState::Load);
  if (filled) {
    auto table = model->FindTable("DB", "Wall");
    auto w1 = Add(*table, {{"ID", 1}, {"Name", "W1"}});
    Add(*w1->NestedTable("Holes"), {{"ID", 1}, {"W", 0.9}});
    Add(*w1->NestedTable("Holes"), {{"ID", 2}, {"W", 1.2}});
    auto w2 = Add(*table, {{"ID", 2}, {"Name", "W2"}});
    Add(*w2->NestedTable("Holes"), {{"ID", 1}, {"W", 1.5}});
  }
  model->SetState(TZEBState::Ready);
  return model;
}

// Checks that each hole lands under the copy of its own wall, which needs a rule for Wall besides
// the one for Wall.Holes. The second part leaves the Wall rule out and expects Bind to refuse the
// pair before any row is moved.
TEST_F(DataTransferRun, NestedRowsFollowTheRecordsMadeOfTheirOwners) {
  Source = TransferWalls(true);
  Target = TransferWalls(false);
  const std::string tables = Entry("SourceTable", "Wall") + Entry("SourceTable", "Wall.Holes");
  const std::string targets = Entry("TargetTable", "Wall") + Entry("TargetTable", "Wall.Holes");
  const std::string holes = TableRule("Wall.Holes", "Wall.Holes", RecordRule(FieldRule("W", "W")));
  Run(RuleXml(tables, targets,
              TableRule("Wall", "Wall", RecordRule(FieldRule("Name", "Name"))) + holes));
  auto walls = Target->FindTable("DB", "Wall");
  Strings out;
  for (int i = 0; i < walls->Count(); ++i) {
    auto wall = walls->Item(i);
    std::string line = wall->GetAsString("Name") + ":";
    auto nested = wall->NestedTable("Holes");
    for (int h = 0; h < nested->Count(); ++h) line += " " + nested->Item(h)->GetAsString("W");
    out.push_back(line);
  }
  EXPECT_EQ(out, (Strings{"W1: 0.9 1.2", "W2: 1.5"}));
  // Nested tables whose owners are not transferred by a rule of their own cannot be placed.
  TZEBDataTransferRule lone;
  LoadRule(lone, RuleXml(tables, targets, holes));
  try {
    lone.Bind(Source, Target);
    FAIL() << "no exception";
  } catch (const EZEBTableRuleException& e) {
    EXPECT_EQ(e.Message(), "源嵌套表[DB.Wall.Holes]和目标嵌套表[DB.Wall.Holes]的主表没有关系");
  }
}

struct RollbackCase {
  bool LoadState;
  bool Rollback;
};

class DataTransferRollback : public DataTransferRun,
                             public ::testing::WithParamInterface<RollbackCase> {};

// KZ1 has a Qty of 1.5, so Qty > 2 fails, the required Note stays unassigned and the first element
// raises the error. The abort answer stops the run there, hence a single kind 10. The rollback
// exception is expected in all cases, even when the target is left as it is.
TEST_P(DataTransferRollback, AnswerZeroEndsTheRunAndRollsTheTargetBack) {
  const auto param = GetParam();
  const std::string before = Digest(*Target);
  const TZEBState state = Target->State();
  Answer = kAnswerAbort;
  const std::string xml = CopyRule(
      0,
      RecordRule(FieldRule("", "*") + FieldRule("Name", "Note",
                                                Flags(true, false) + Value("IsRequired", "True") +
                                                    Value("ImportCondition", "Qty > 2"))));
  try {
    Run(xml, param.LoadState, param.Rollback);
    FAIL() << "no exception";
  } catch (const EZEBRollbackException& e) {
    EXPECT_EQ(e.Message(), "[DB.Elem] -> [DB.Elem] 导入错误\r\n详细信息: 回滚");
  }
  EXPECT_EQ(Errors, (Strings{"10"}));
  if (param.Rollback) {
    EXPECT_EQ(Digest(*Target), before);
    // The digest covers rows and cells but not the model's state, so the state needs its own
    // comparison.
    EXPECT_EQ(Target->State(), state);
    EXPECT_EQ(Target->FindTable("DB", "Floor")->Count(), 1);
  } else {
    // Without rollback what was done stays: the floors were copied.
    EXPECT_EQ(Target->FindTable("DB", "Floor")->Count(), 3);
  }
}

TEST_P(DataTransferRollback, AFailingRollbackIsReportedWithTheRunsFailure) {
  const auto param = GetParam();
  if (!param.Rollback) return;  // nothing is rolled back
  Answer = kAnswerAbort;
  // The answer handler makes the target read-only: the rollback then cannot write.
  Configure = [this](TZEBDataTransfer& transfer) {
    // The standard handler is copied before being replaced, and the new one calls it first so that
    // the error is recorded and the abort answer given. Only then does the target become
    // read-only, which leaves the run itself unaffected up to that point.
    auto inner = transfer.OnError;
    transfer.OnError = [this, inner](int kind, int field, int& answer,
                                     const TZEBDataTransferContext& context) {
      inner(kind, field, answer, context);
      Target->SetReadOnly(true);
    };
  };
  const std::string xml = CopyRule(
      0,
      RecordRule(FieldRule("", "*") + FieldRule("Name", "Note",
                                                Flags(true, false) + Value("IsRequired", "True") +
                                                    Value("ImportCondition", "Qty > 2"))));
  try {
    Run(xml, param.LoadState, param.Rollback);
    FAIL() << "no exception";
  } catch (const EZEBRollbackException& e) {
    // A plain rollback exception would tell the caller that the target was restored. Here the
    // rollback itself fails, so another exception is expected, whose message holds both the import
    // error and the reason the rollback failed.
    FAIL() << "the rollback's failure was swallowed: " << e.Message();
  } catch (const EZEBException& e) {
    EXPECT_NE(e.Message().find("导入错误"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("回滚失败: 当前操作不允许在只读模式下执行"), std::string::npos)
        << e.Message();
  }
}

// Both tests run once per case, six runs in all. The last case has no rollback, and the second
// test returns at once for it.
INSTANTIATE_TEST_SUITE_P(Paths, DataTransferRollback,
                         ::testing::Values(RollbackCase{true, true}, RollbackCase{false, true},
                                           RollbackCase{false, false}));

// Separators and currency signs are removed before parsing, so "1,234.5" gives 1234.5, and text of
// blanks alone counts as 0. The full-width sign takes several bytes in UTF-8, so it cannot be
// dropped as a single char the way $ can. Text that is no number raises error 17 and does not turn
// into 0.
TEST(DataTransferToNumber, ThousandsAndCurrencySignsAreDropped) {
  struct Case {
    const char* Text;
    double Value;
  };
  for (Case c : {Case{"1,234.5", 1234.5}, Case{"$12", 12}, Case{"￥1,000", 1000}, Case{"  ", 0},
                 Case{"-3", -3}}) {
    EXPECT_EQ(TZEBDataTransfer::ToNumber(c.Text), c.Value) << c.Text;
  }
  try {
    TZEBDataTransfer::ToNumber("abc");
    FAIL() << "no exception";
  } catch (const EZEBException& e) {
    EXPECT_EQ(e.Message(), "数据类型不匹配");
    EXPECT_EQ(e.ErrorNumber(), 17);
  }
}

}  // namespace
}  // namespace zeb::test
