// The dynamic half of the data source: cursor, update brackets, engine notifications and the
// observer fan-out.

#include <gtest/gtest.h>

#include "data_source_fixture.h"
#include "engine/guards.h"

namespace zeb::test {
namespace {

using Strings = std::vector<std::string>;

// Hears everything a data source passes on and writes it down.
class TCursorRecorder : public IZEBDataSourceObserver,
                        public IZEBViewObserver,
                        public IZEBGridObserver {
 public:
  // The tag goes in front of each entry, so two recorders can share one log and still be told
  // apart. The log is held by reference and must outlive the recorder.
  explicit TCursorRecorder(Strings& log, std::string tag = "") : FLog(log), FTag(std::move(tag)) {}

  void RecordChanging(const std::shared_ptr<IZEBRecord>&, const std::shared_ptr<IZEBRecord>& to,
                      bool& allow) override {
    Write("Changing " + NameOf(to));
    // allow is only ever cleared here and never set to true, so a refusal by another observer
    // stands.
    if (!AllowMove) allow = false;
  }
  void RecordChanged(const std::shared_ptr<IZEBRecord>& record) override {
    Write("Record " + NameOf(record));
    // Runs after the entry is written, so whatever the callback sets off appears later in the log.
    if (OnRecordChanged) OnRecordChanged();
  }
  void CurrentIndexChanged(int index) override { Write("Index " + std::to_string(index)); }
  void BeginUpdate() override { Write("Begin"); }
  void EndUpdate() override { Write("End"); }
  void FieldChanged(int index, IZEBField& field) override {
    Write("Field " + std::to_string(index) + " " + field.Name());
  }
  void ViewChanged(int kind) override { Write("Data " + std::to_string(kind)); }
  void BeginRebuild() override { Write("BeginRebuild"); }
  void EndRebuild() override { Write("EndRebuild"); }

  bool AllowMove = true;
  std::function<void()> OnRecordChanged;

 private:
  static std::string NameOf(const std::shared_ptr<IZEBRecord>& record) {
    return record ? record->GetAsString("Name") : "-";
  }
  void Write(const std::string& text) { FLog.push_back(FTag + text); }

  Strings& FLog;
  std::string FTag;
};

// B refers to A through AID, so adding both views by foreign key makes the rows of B details of A.
// The tests rely on the five rows that Open builds and on their indexes 0 to 4.
class DataSourceCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = DataSourceModel();
    A = ViewOf(Model, "A");
    B = ViewOf(Model, "B");
    Ds.GetViewNodes().AddByForeignKey(A);
    Ds.GetViewNodes().AddByForeignKey(B);
    Ds.Open();  // rows a1, b11, b12, a2, b21
  }
  void TearDown() override { Ds.Close(); }

  // Fills the record before appending it, so the data source hears of one insertion and not of
  // separate field changes. The ID must be unused, since tests look records up by it.
  std::shared_ptr<IZEBRecord> InsertB(int id, int master, const std::string& name) {
    auto record = Table(Model, "B")->NewRecord();
    record->SetValue("ID", id);
    record->SetValue("AID", master);
    record->SetValue("Name", name);
    return Table(Model, "B")->Append(record);
  }

  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<IZEBView> A, B;
  TZEBDataSource Ds;
  Strings Log;
};

TEST_F(DataSourceCursor, OpenPutsTheCursorOnTheFirstRow) {
  EXPECT_EQ(Ds.GetCurrentIndex(), 0);
  EXPECT_EQ(CurrentName(Ds), "a1");
  EXPECT_EQ(Ds.GetCurrentViewNode(), Ds.GetViewNodes().GetItem(0));
}

TEST_F(DataSourceCursor, InsertedRecordBecomesCurrentUnderAutoOnly) {
  Ds.SetCurrentIndex(4);
  InsertB(22, 2, "b22");  // rows a1, b11, b12, a2, b21, b22
  EXPECT_EQ(Names(Ds).size(), 6u);
  EXPECT_EQ(CurrentName(Ds), "b22");
  EXPECT_EQ(Ds.GetCurrentIndex(), 5);

  // From here on an insertion leaves the cursor where it was, while under the earlier setting it
  // moved to the new record.
  Ds.SetCursorMoveKind(TZEBCursorMoveKind::cmkKeepCursor);
  Ds.SetCurrentIndex(2);
  InsertB(13, 1, "b13");  // lands at index 3
  EXPECT_EQ(Ds.GetCurrentIndex(), 2);
  EXPECT_EQ(CurrentName(Ds), "b12");
  // There are seven rows by now, so index 6 is b22. Once it is deleted the last valid index is 5.
  Ds.SetCurrentIndex(6);
  Table(Model, "B")->Delete(*Table(Model, "B")->ByID(22));  // the last row goes: clamped
  EXPECT_EQ(Ds.GetCurrentIndex(), 5);
  EXPECT_EQ(CurrentName(Ds), "b21");
}

TEST_F(DataSourceCursor, DeletingTheCurrentRecordMovesToTheNextOrThePrevious) {
  Ds.SetCurrentIndex(1);  // b11
  Table(Model, "B")->Delete(*Table(Model, "B")->ByID(11));
  // The next row moves up into index 1. After the last row is deleted further down there is no
  // next one, so the cursor steps back to a2.
  EXPECT_EQ(CurrentName(Ds), "b12");
  Ds.Last();  // b21, the last row
  Table(Model, "B")->Delete(*Table(Model, "B")->ByID(21));
  EXPECT_EQ(CurrentName(Ds), "a2");
  EXPECT_EQ(Ds.GetCurrentIndex(), 2);
}

TEST_F(DataSourceCursor, ObserversHearABracketCloseInOrder) {
  TCursorRecorder recorder(Log);
  Ds.Attach(&recorder);
  std::string currentAtEvent;
  Ds.SetOnRecordChange([&](void* sender, const std::shared_ptr<IZEBRecord>& record) {
    EXPECT_EQ(sender, &Ds);
    Log.push_back("Event " + record->GetAsString("Name"));
  });
  Ds.BeginUpdate();
  // The insertion sends a Begin and End pair of its own inside the open bracket; the rows are not
  // touched yet.
  InsertB(13, 1, "b13");  // reported at once, rebuilt when the bracket closes
  EXPECT_EQ(Log, (Strings{"Begin", "Begin", "End"}));
  Ds.EndUpdate();
  // The order is fixed: rows are rebuilt first, then the view change, the new record and its index
  // are reported, then the event runs, and End comes last. Listeners therefore see finished rows.
  EXPECT_EQ(Log, (Strings{"Begin", "Begin", "End", "BeginRebuild", "EndRebuild", "Data 0",
                          "Record b13", "Index 3", "Event b13", "End"}));
  // A change bracket of the model holds the engine's notifications: one rebuild for two rows.
  Log.clear();
  {
    // Unlike Ds.BeginUpdate, this holds the notifications back in the model, so not even Begin is
    // heard before the guard leaves its scope. That is why the check for an empty log stands
    // inside the block.
    TZEBUpdateGuard change(*Model);
    InsertB(14, 1, "b14");
    InsertB(23, 2, "b23");
    EXPECT_TRUE(Log.empty());
  }
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "BeginRebuild"), 1);
  EXPECT_EQ(Names(Ds), (Strings{"a1", "b11", "b12", "b13", "b14", "a2", "b21", "b23"}));
  // The last record inserted inside the bracket becomes current, as one inserted outside.
  EXPECT_EQ(CurrentName(Ds), "b23");
  EXPECT_EQ(Ds.GetCurrentIndex(), 7);
  Ds.Detach(&recorder);
}

// Three changes to the view at depth three lead to one rebuild. After two EndUpdate calls one
// bracket is still open, so nothing may be rebuilt yet. Brackets themselves are passed on one by
// one, which gives three Begin and three End entries.
TEST_F(DataSourceCursor, NestedBracketsRebuildOnceAtTheOutermostEnd) {
  TCursorRecorder recorder(Log);
  Ds.Attach(&recorder);
  Ds.BeginUpdate();
  Ds.BeginUpdate();
  Ds.BeginUpdate();
  B->SortBy("Qty desc");
  B->SortBy("Name");
  B->Refresh();
  Ds.EndUpdate();
  Ds.EndUpdate();
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "BeginRebuild"), 0);
  Ds.EndUpdate();
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "BeginRebuild"), 1);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "Begin"), 3);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "End"), 3);
  Ds.Detach(&recorder);
}

TEST_F(DataSourceCursor, ViewReorderedOutsideABracketIsRebuiltAtOnce) {
  B->SortBy("Qty desc");
  // Sorting moves details only within their master: b12 with 3.0 passes b11 with 1.0, while b21
  // with 2.0 stays below a2.
  EXPECT_EQ(Names(Ds), (Strings{"a1", "b12", "b11", "a2", "b21"}));
}

TEST_F(DataSourceCursor, ObserverAttachedInsideABracketIsBalanced) {
  Ds.BeginUpdate();
  Ds.BeginUpdate();
  TCursorRecorder recorder(Log);
  // An observer that comes in at depth two is given two Begin calls at once, so the two End calls
  // that follow do not take its own count below zero.
  Ds.Attach(&recorder);
  EXPECT_EQ(Log, (Strings{"Begin", "Begin"}));
  Ds.EndUpdate();
  Ds.EndUpdate();
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "End"), 2);
  Log.clear();
  Ds.BeginUpdate();
  Ds.Detach(&recorder);  // detaching inside a bracket closes it for the observer
  EXPECT_EQ(Log, (Strings{"Begin", "End"}));
  Ds.EndUpdate();
  EXPECT_EQ(Log, (Strings{"Begin", "End"}));
}

TEST_F(DataSourceCursor, PlainFieldChangeIsHeldAndKeyChangeRebuilds) {
  TCursorRecorder recorder(Log);
  Ds.Attach(&recorder);
  auto b11 = Table(Model, "B")->ByID(11);
  Ds.BeginUpdate();
  b11->SetValue("Name", "b11x");
  // Only the bracket is heard so far; the field change is delivered just before the End, and no
  // rebuild is needed for a plain field.
  EXPECT_EQ(Log, (Strings{"Begin"}));
  Ds.EndUpdate();
  EXPECT_EQ(Log, (Strings{"Begin", "Field 0 Name", "End"}));
  Log.clear();
  b11->SetValue("AID", 2);  // moves to a2: a foreign-key change rebuilds the rows
  // The moved record stands before b21 because the rows follow the table, where record 11 was
  // added before 21.
  EXPECT_EQ(Names(Ds), (Strings{"a1", "b12", "a2", "b11x", "b21"}));
  EXPECT_NE(std::find(Log.begin(), Log.end(), "BeginRebuild"), Log.end());
  Ds.Detach(&recorder);
}

TEST_F(DataSourceCursor, VetoStopsTheMoveBeforeTheEvent) {
  TCursorRecorder recorder(Log);
  recorder.AllowMove = false;
  Ds.Attach(&recorder);
  bool asked = false;
  Ds.SetOnRecordChanging([&](void*, const std::shared_ptr<IZEBRecord>&,
                             const std::shared_ptr<IZEBRecord>&, bool&) { asked = true; });
  Ds.Next();
  EXPECT_EQ(Ds.GetCurrentIndex(), 0);
  // Observers are asked first, and once one refuses, the event handler is not called at all.
  EXPECT_FALSE(asked);
  EXPECT_EQ(Log, (Strings{"Changing b11"}));
  recorder.AllowMove = true;
  Ds.SetOnRecordChanging([&](void*, const std::shared_ptr<IZEBRecord>&,
                             const std::shared_ptr<IZEBRecord>&, bool& allow) { allow = false; });
  Ds.Next();
  EXPECT_EQ(Ds.GetCurrentIndex(), 0);  // the event may veto too
  Ds.Detach(&recorder);
}

TEST(DataSourceNavigation, SameRecordTwiceAndASecondRowOfIt) {
  auto model = DataSourceModel();
  TZEBDataSource ds;
  ds.GetViewNodes().Add(nullptr, ViewOf(model, "A"));
  ds.GetViewNodes().Add(nullptr, ViewOf(model, "A"));  // a1, a2, a1, a2
  ds.Open();
  Strings log;
  TCursorRecorder recorder(log);
  ds.Attach(&recorder);
  ds.SetCurrentIndex(0);
  // Setting the index the cursor already has is no move, so observers are not even asked.
  EXPECT_TRUE(log.empty());
  ds.SetCurrentIndex(2);  // the same record on another row
  // Row 2 shows a1 again. The record stays the same, so only the index is reported, with no
  // Changing or Record entry.
  EXPECT_EQ(log, (Strings{"Index 2"}));
  log.clear();
  ds.SetCurrentRecord(model->FindTable("DB", "A")->ByID(2));
  // Record a2 stands on rows 1 and 3, and the first of them is taken. The log below has no
  // Changing entry, so this way of moving does not ask observers.
  EXPECT_EQ(ds.GetCurrentIndex(), 1);
  EXPECT_EQ(log, (Strings{"Record a2", "Index 1"}));
  ds.Detach(&recorder);
}

TEST(DataSourceNavigation, MovesAndTheirLimits) {
  auto model = DataSourceModel();
  TZEBDataSource ds;
  ds.GetViewNodes().AddByForeignKey(ViewOf(model, "A"));
  ds.Open();
  ds.ResetCurrent();
  // Without a current row both limits are reported as reached. Prior then stays at -1, while Next
  // enters at row 0.
  EXPECT_TRUE(ds.IsFirst());
  EXPECT_TRUE(ds.IsLast());
  ds.Prior();
  EXPECT_EQ(ds.GetCurrentIndex(), -1);
  ds.Next();
  EXPECT_EQ(ds.GetCurrentIndex(), 0);
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.GetCurrentIndex(), 1);
  EXPECT_TRUE(ds.IsLast());
  ds.First();
  EXPECT_EQ(ds.GetCurrentIndex(), 0);
  ds.Last();
  EXPECT_EQ(ds.GetCurrentIndex(), 1);
  // Too large an index is cut to the last row, but a negative one becomes -1, no current row, and
  // not row 0.
  ds.SetCurrentIndex(99);
  EXPECT_EQ(ds.GetCurrentIndex(), 1);
  ds.SetCurrentIndex(-5);
  EXPECT_EQ(ds.GetCurrentIndex(), -1);
}

TEST_F(DataSourceCursor, SetCurrentRecordInsideABracketWaitsForItsEnd) {
  Ds.BeginUpdate();
  // The record is kept and looked up when the bracket closes. A row index is dropped instead, so
  // the SetCurrentIndex call in between does not replace the waiting record.
  Ds.SetCurrentRecord(Table(Model, "B")->ByID(21));
  EXPECT_EQ(Ds.GetCurrentIndex(), 0);
  Ds.SetCurrentIndex(3);  // ignored inside a bracket
  EXPECT_EQ(Ds.GetCurrentIndex(), 0);
  Ds.EndUpdate();
  EXPECT_EQ(CurrentName(Ds), "b21");
}

TEST_F(DataSourceCursor, RowRelations) {
  // rows a1 (Level 0), b11 (1), b12 (1), a2 (0), b21 (1)
  struct Case {
    int A, B, Relation;
  };
  // The cases show what each result means for the second row seen from the first: 1 is the same
  // row, 2 a later sibling, 3 a detail below it, 4 its master, and 0 no direct relation. Rows b12
  // and b21 give 0 because their masters differ, and index 9 gives 0 because there is no such row.
  for (Case c : {Case{1, 2, 2}, Case{0, 2, 3}, Case{2, 0, 4}, Case{1, 3, 0}, Case{0, 3, 2},
                 Case{1, 1, 1}, Case{2, 4, 0}, Case{0, 4, 0}, Case{3, 4, 3}, Case{0, 9, 0}}) {
    EXPECT_EQ(Ds.GetRowRelation(c.A, c.B), c.Relation) << c.A << "," << c.B;
  }
}

TEST_F(DataSourceCursor, LockObserverMustBePaired) {
  Ds.BeginLockObserver();
  EXPECT_TRUE(Ds.IsObserverLocked());
  EXPECT_TRUE(Ds.IsUpdating());
  Ds.EndLockObserver();
  EXPECT_FALSE(Ds.IsUpdating());
  // The surplus call is refused with an error and must not drive the lock count below zero, so the
  // data source is still unlocked afterwards.
  EXPECT_EQ(ErrorOf([&] { Ds.EndLockObserver(); }), "57");
  EXPECT_FALSE(Ds.IsObserverLocked());
}

TEST_F(DataSourceCursor, ObserverDetachedDuringANotificationIsNotCalledAgain) {
  Strings log;
  TCursorRecorder first(log, "1:"), second(log, "2:");
  // The first observer detaches the second halfway through the move. The second has already been
  // asked, but it gets neither the Record nor the Index entry, so the fan-out has to check who is
  // still attached before each call.
  first.OnRecordChanged = [&] { Ds.Detach(&second); };
  Ds.Attach(&first);
  Ds.Attach(&second);
  Ds.Next();
  EXPECT_EQ(log, (Strings{"1:Changing b11", "2:Changing b11", "1:Record b11", "1:Index 1"}));
  EXPECT_FALSE(Ds.IsAttached(&second));
  Ds.Detach(&first);
}

TEST(DataSourceReopen, CursorFindsTheSameRecordInAReloadedModel) {
  auto before = DataSourceModel();
  TZEBDataSource ds;
  ds.GetViewNodes().AddByForeignKey(ViewOf(before, "A"));
  ds.GetViewNodes().AddByForeignKey(ViewOf(before, "B"));
  ds.Open();
  ds.SetCurrentIndex(4);  // b21
  ds.Close();
  // The remembered cursor cannot rest on object addresses, since no table or record of the old
  // model is used again. It has to be matched by what both models share.
  auto after = DataSourceModel();  // new table and record objects, same IDs and names
  ds.GetViewNodes().Clear();
  ds.GetViewNodes().AddByForeignKey(ViewOf(after, "A"));
  ds.GetViewNodes().AddByForeignKey(ViewOf(after, "B"));
  ds.Open();
  EXPECT_EQ(ds.GetCurrentIndex(), 4);
  // Makes sure the cursor landed on the new model's record and not on one kept from the old model.
  EXPECT_EQ(ds.GetCurrentRecord()->Table(), after->FindTable("DB", "B"));
}

TEST(DataSourceReopen, CloseUnregistersFromEveryView) {
  auto model = DataSourceModel();
  auto view = ViewOf(model, "A");
  {
    // The inner scope ends the data source while the view and the model live on, which is the case
    // where a forgotten registration would call a destroyed object.
    TZEBDataSource ds;
    ds.GetViewNodes().AddByForeignKey(view);
    ds.Open();
    EXPECT_TRUE(view->IsRegistered(&ds));
    ds.GetViewNodes().Clear();  // the node goes while the data source stays open
    // Removing the nodes takes their rows away at once, without a Close or a new Open.
    EXPECT_EQ(ds.GetRowNodes().GetCount(), 0);
  }
  // The data source is gone; a change of the view must not reach it.
  Add(*model->FindTable("DB", "A"), {{"ID", 3}, {"Name", "a3"}});
  EXPECT_EQ(view->Count(), 3);
}

}  // namespace
}  // namespace zeb::test
