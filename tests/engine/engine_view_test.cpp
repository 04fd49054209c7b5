/*
 * Tests views over a table: filtered and sorted lists of rows that follow the table's edits and
 * tell their observers. TViewRecorder turns the notifications into text, so one string comparison
 * covers what was said and in which order, and Ids does the same for the rows a view holds.
 * Outside a bracket a change is reported at once; a bracket or an undo is reported as one batch.
 * The last test makes random edits and compares live views with newly made ones after each step.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/guards.h"
#include "engine/view.h"
#include "engine_fixture.h"

namespace zeb::test {
namespace {

// Writes every notification as a line.
class TViewRecorder : public IZEBViewObserver {
 public:
  void RecordInserted(IZEBView&, int index) override { Log("inserted " + std::to_string(index)); }
  void RecordsChanged() override { Log("changed"); }
  void RecordDeleted(int index) override { Log("deleted " + std::to_string(index)); }
  void FieldChanged(int index, IZEBField& field) override {
    Log("field " + std::to_string(index) + " " + field.Name());
  }
  void ViewChanged(int kind) override { Log("view " + std::to_string(kind)); }
  void BeginUpdate() override { Log("begin"); }
  void EndUpdate() override { Log("end"); }
  // Empties the log as it hands it over, so each expectation covers only what was said since the
  // last call.
  std::string Take() {
    std::string all = FLog;
    FLog.clear();
    return all;
  }

 private:
  void Log(const std::string& line) { FLog += line + ";"; }
  std::string FLog;
};

std::vector<std::int32_t> Ids(const IZEBView& view) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < view.Count(); ++i) ids.push_back(view.Item(i)->ID());
  return ids;
}

TEST(EngineView, ObserversHearChangesInOrder) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  // Elements of floor 1 only.
  auto view = element->View("", [](IZEBRecord& r) { return r.GetAsInteger("FloorID") == 1; });
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Ids(*view), (std::vector<std::int32_t>{10, 11}));
  TViewRecorder recorder;
  view->RegisterObserver(&recorder);

  auto inserted = element->NewRecord();
  inserted->SetAsInteger("FloorID", 1);
  element->Insert(1, inserted);                   // between 10 and 11
  Add(*element, {{"FloorID", 2}});                // not in the view
  element->ByID(11)->SetAsString("Name", "x");    // now at view index 2
  element->ByID(12)->SetAsInteger("FloorID", 1);  // joins the view
  element->ByID(10)->SetAsInteger("FloorID", 2);  // leaves it
  element->ByID(11)->Delete();
  // The insert at 1 turns the view from 10, 11 into 10, new, 11, so element 11 is now at index 2.
  // Element 12 joins at 3, element 10 leaves from 0, and that moves 11 to index 1, where it is
  // deleted. Indexes are those at the moment of each change.
  EXPECT_EQ(recorder.Take(), "inserted 1;field 2 Name;inserted 3;deleted 0;deleted 1;");
  EXPECT_EQ(Ids(*view), (std::vector<std::int32_t>{inserted->ID(), 12}));

  // Inside a bracket nothing is said until it ends; then one rebuild, and the last row
  // inserted is named after it (so that it can become current).
  model->TakePendingCommand();
  {
    TZEBUpdateGuard change(*model);
    element->ByID(12)->SetAsString("Name", "y");
    Add(*element, {{"FloorID", 1}});
    EXPECT_EQ(recorder.Take(), "");
    EXPECT_EQ(view->Count(), 3) << "membership is kept current inside the bracket";
  }
  EXPECT_EQ(recorder.Take(), "begin;changed;inserted 2;end;");

  // Undo and redo are batches too.
  auto command = model->TakePendingCommand();
  command->Undo();
  EXPECT_EQ(recorder.Take(), "begin;changed;end;");
  EXPECT_EQ(view->Count(), 2);

  view->UnregisterObserver(&recorder);
  element->ByID(12)->SetAsString("Name", "z");
  EXPECT_EQ(recorder.Take(), "");
}

TEST(EngineView, SortedStaticAndSubViews) {
  auto model = Building();
  auto element = model->FindTable("DB", "Element");
  auto sorted = element->View("", nullptr, "Code;Qty desc");
  // Elements 10 and 12 share Code 7 and 12 has the greater Qty, so it comes first; 11 has Code 8.
  // FindFirst takes a value of Code, the first sort field, and gives the index of the first row
  // with it, or -1.
  EXPECT_EQ(Ids(*sorted), (std::vector<std::int32_t>{12, 10, 11}));
  EXPECT_EQ(sorted->FindFirst(7), 0);
  EXPECT_EQ(sorted->FindFirst(8), 2);
  EXPECT_EQ(sorted->FindFirst(9), -1);
  EXPECT_EQ(sorted->Locate("Name", "KZ1"), 1);
  element->ByID(11)->SetAsInteger("Code", 1);  // moves to the front
  EXPECT_EQ(Ids(*sorted), (std::vector<std::int32_t>{11, 12, 10}));

  auto frozen = element->StaticView("", [](IZEBRecord& r) { return r.GetAsFloat("Qty") > 2; });
  EXPECT_EQ(Ids(*frozen), (std::vector<std::int32_t>{11, 12}));
  Add(*element, {{"Qty", 5.0}});  // a static view takes no new rows
  element->ByID(11)->Delete();    // but drops deleted ones
  EXPECT_EQ(Ids(*frozen), (std::vector<std::int32_t>{12}));

  auto all = element->View("", nullptr, {});
  auto sub = all->SubView("", [](IZEBRecord& r) { return r.GetAsInteger("Code") == 7; });
  EXPECT_EQ(Ids(*sub), (std::vector<std::int32_t>{10, 12}));
  sub->RemoveAt(0);  // a selection entry goes, the row stays
  EXPECT_EQ(element->ByID(10)->Exists(), true);
  element->ByID(10)->SetTag(5);
  element->ByID(12)->SetTag(3);
  // Sorts by the values given to SetTag, so 5 on element 10 comes before 3 on element 12.
  all->SortBy("@Tag desc");
  EXPECT_EQ(all->Item(0)->ID(), 10);
  EXPECT_EQ(element->View("False", nullptr, {})->Count(), 0);
  EXPECT_EQ(element->View("True", nullptr, {})->Count(), element->Count());
  EXPECT_EQ(Ids(*element->View("Code = 7", nullptr, {})), (std::vector<std::int32_t>{10, 12}));
  EXPECT_EQ(element->Select("Code = 7")->Count(), 2);
  EXPECT_EQ(element->Select([](IZEBRecord& r) { return r.GetAsInteger("Code") == 7; })->Count(), 2);
}

// Rows with equal sort keys keep table order in a live view through inserts, edits, deletes,
// table reorders and their undo and redo, exactly as a fresh sort of the same rows orders
// them: a grid must never reshuffle equal rows behind the user's back.
TEST(EngineView, LiveSortedViewsOrderTiesAsAFreshSort) {
  const char* orders[] = {"Code", "Code desc", "FloorID;Qty", "Qty desc;Code"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    auto model = Building();
    auto element = model->FindTable("DB", "Element");
    std::vector<std::shared_ptr<IZEBView>> views;
    for (const char* order : orders) views.push_back(element->View("", nullptr, order));
    // Codes are drawn from 0 to 4, so an edit can move a row in or out of this view.
    views.push_back(element->View("Code < 4", nullptr, "Code"));
    std::vector<std::shared_ptr<IZEBCommand>> done, undone;
    for (int step = 0; step < 80; ++step) {
      int action = pick(12);
      if (action < 3 || element->Count() == 0) {
        auto record = element->NewRecord();
        record->SetAsInteger("FloorID", 1 + pick(2));
        // Small ranges, five codes and three quantities, make equal sort keys common, and ties are
        // the point here.
        record->SetAsInteger("Code", pick(5));
        record->SetAsFloat("Qty", pick(3));
        element->Insert(pick(element->Count() + 1), record);
      } else if (action < 6) {
        auto record = element->Item(pick(element->Count()));
        if (pick(2)) {
          record->SetAsInteger("Code", pick(5));
        } else {
          record->SetAsFloat("Qty", pick(3));
        }
      } else if (action < 7) {
        element->Item(pick(element->Count()))->Delete();
      } else if (action < 9) {
        int salt = pick(97);
        // Ids that differ by 7 compare equal, so the table sort has ties too. With salt 0, ids 10,
        // 11 and 12 give 2, 5 and 1 and sort as 12, 10, 11.
        element->Sort([salt](IZEBRecord& a, IZEBRecord& b) {
          return (a.ID() * 31 + salt) % 7 - (b.ID() * 31 + salt) % 7;
        });
      } else if (action < 11 && !done.empty()) {
        // Pending edits must become a command first: the older commands can be undone only from
        // the content they left. As new work, they also make the undone list void.
        if (auto pending = model->TakePendingCommand()) {
          done.push_back(pending);
          undone.clear();
        }
        done.back()->Undo();
        undone.push_back(done.back());
        done.pop_back();
      } else if (!undone.empty() && !model->HasPendingChanges()) {
        // Reached only with nothing pending, as an edit made since the undo would leave the
        // command without the content it expects.
        undone.back()->Redo();
        done.push_back(undone.back());
        undone.pop_back();
      }
      if (model->HasPendingChanges() && pick(3) == 0) {
        done.push_back(model->TakePendingCommand());
        undone.clear();
      }
      for (std::size_t v = 0; v < views.size(); ++v) {
        SCOPED_TRACE(v);
        // The last view is the filtered one, past the end of orders, so its fresh copy is built
        // separately.
        auto fresh = v < std::size(orders) ? element->View("", nullptr, orders[v])
                                           : element->View("Code < 4", nullptr, "Code");
        ASSERT_EQ(Ids(*views[v]), Ids(*fresh)) << "step " << step << " action " << action;
      }
    }
  }
}

}  // namespace
}  // namespace zeb::test
