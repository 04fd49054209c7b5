/*
 * Checks the object that listens to a project model and records its changes in log files inside a
 * folder. Record and field changes travel from the model's tables to the works log, floor changes
 * go to a handler, and notices about drawn elements go to the EDO log. Listening begins with Open
 * and stops with Close, so the tests prepare their rows before opening and read the logs
 * afterwards.
 */
#include "projects/proj_increment_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/test_temp_folder.h"
#include "model/core/takeoff_fixture.h"

namespace mxt::test {
namespace {

// The takeoff fixture with the work tables the works log follows.
std::shared_ptr<zeb::IZEBModel> LoggedModel() {
  auto model = TakeoffModel();
  // The extra tables are added in the Design state, and the model goes back to Ready before a test
  // adds rows to it.
  model->SetState(zeb::TZEBState::Design);
  auto db = model->DatabaseByName("Business");
  auto work = db->CreateTable("ElementWorkQty")->Schema();
  Key(*work, "ElementWorkQtyID");
  Ref(*work, "ElementID", "Element");
  Data(*work, "QtyExpr", kShort);
  Data(*work, "Note", kShort);
  auto bill = db->CreateTable("ElementBQWorkQtyItem")->Schema();
  Key(*bill, "ElementBQWorkQtyItemID");
  // The references form a chain from bill item to work quantity to element. It is the way from a
  // changed bill item to the element that gets logged.
  Ref(*bill, "ElementWorkQtyID", "ElementWorkQty");
  Data(*bill, "QtyExpr", kShort);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

std::shared_ptr<zeb::IZEBTable> LogTable(zeb::IZEBModel& model, const char* name) {
  return model.FindTable("Business", name);
}

// The works log's item of an id: "state@floor", or "-" when it has none.
std::string WorksItem(TMXTProjIncrementLog& log, std::int32_t id) {
  std::unique_ptr<TMXTIncrementLogItem> item;
  if (!log.GetWorksLog()->TryGetItem(id, item)) return "-";
  // Checked on each lookup that finds an item: the works log holds element-level items, which
  // carry Kind -1. The text below joins state and floor, so a changed element on floor 2 reads
  // "1@2".
  EXPECT_EQ(item->Kind, -1);
  return std::to_string(item->Operation) + "@" + std::to_string(item->Value);
}

TEST(ProjIncrementLog, RecordAndFieldChangesOfTheModelReachTheWorksLog) {
  TTestTempFolder folder;
  auto model = LoggedModel();
  AddElement(*model, 5, 0, 2, "Q1");
  auto work = AddRow(*LogTable(*model, "ElementWorkQty"),
                     {{"ID", 100}, {"ElementID", 5}, {"QtyExpr", "TJ"}});
  auto bill = AddRow(*LogTable(*model, "ElementBQWorkQtyItem"),
                     {{"ID", 200}, {"ElementWorkQtyID", 100}, {"QtyExpr", "TJ"}});
  TMXTProjIncrementLog log(model, nullptr);
  std::vector<std::int32_t> floors;
  log.SetFloorChangedHandler([&](zeb::IZEBRecord& floor) { floors.push_back(floor.ID()); });
  log.Open(folder.Path());
  auto works = log.GetWorksLog();
  EXPECT_EQ(works->GetCount(), 0);  // what happened before the open is not logged

  // A new element: added, with its floor.
  AddElement(*model, 6, 0, 3, "Q2");
  EXPECT_EQ(WorksItem(log, 6), "0@3");
  // Work rows: only a change of the quantity expression counts, on the row itself or on an
  // item of its work quantity.
  work->SetValue("Note", "x");
  EXPECT_EQ(WorksItem(log, 5), "-");
  work->SetValue("QtyExpr", "TJ*2");
  EXPECT_EQ(WorksItem(log, 5), "1@2");
  // The entry is taken out between the steps, because one left from the step before would satisfy
  // the next check without proving anything.
  works->Remove(5);
  // Bill item 200 belongs to work quantity 100, which belongs to element 5, so the entry appears
  // under id 5.
  bill->SetValue("QtyExpr", "TJ*3");
  EXPECT_EQ(WorksItem(log, 5), "1@2");
  works->Remove(5);
  // Deleting a bill item counts as a change of its element, so the state is 1 and not 2.
  LogTable(*model, "ElementBQWorkQtyItem")->Delete(*bill);
  EXPECT_EQ(WorksItem(log, 5), "1@2");
  // Floors go to the handler.
  LogTable(*model, "Floor")->ByID(2)->SetValue("Height", 3.3);
  EXPECT_EQ(floors, (std::vector<std::int32_t>{2}));

  // Closed: nothing is heard; reopened: the items are still there.
  log.Close();
  work->SetValue("QtyExpr", "TJ*4");
  AddElement(*model, 7, 0, 3, "Q3");
  log.Open(folder.Path());
  EXPECT_EQ(WorksItem(log, 6), "0@3");
  EXPECT_EQ(WorksItem(log, 7), "-");
  // The two items are elements 5 and 6. Element 7 was added while the log was closed and is
  // missing.
  EXPECT_EQ(log.GetWorksLog()->GetCount(), 2);
  EXPECT_TRUE(std::filesystem::exists(folder / kEDOIncrementLogFile));
  EXPECT_TRUE(std::filesystem::exists(folder / kFloorIncrementLogFile));
}

TEST(ProjIncrementLog, AGroundLevelChangeRefreshesEveryDrawnElement) {
  TTestTempFolder folder;
  auto model = LoggedModel();
  auto rows = AddElement(*model, 5, 0, 1, "Q1");
  auto edo = MakeEDO(rows);
  TRecordingOwner owner;
  edo->SetOwner(&owner);
  TMXTProjIncrementLog log(model, nullptr);
  log.Open(folder.Path());
  auto info = LogTable(*model, "ProjInfo")->Item(0);
  // A change to another field of the same row comes first, to show that the refresh depends on
  // GroundElev and not on any edit of the project row.
  info->SetValue("BidMode", 2);
  EXPECT_TRUE(owner.Calls.empty());
  info->SetValue("GroundElev", -0.3);
  EXPECT_FALSE(owner.Calls.empty());
}

struct TNoticeCase {
  TMXTEDOChangeKind Kind;
  int Detail;  // -1: no change byte
  int State;   // the state logged, -1 none
};

TEST(ProjIncrementLog, ContainerNoticesGoToTheRecordersByKindAndChangeByte) {
  TMXTEDOIncLogHelper::RegisterDefaultHook();
  // A Changed notice is logged only with one of the two refresh bytes. Without a byte, or with a
  // byte about sub-objects, it leaves the log empty, while added and removed need no byte.
  const std::vector<TNoticeCase> cases = {
      {TMXTEDOChangeKind::Added, -1, 0},
      {TMXTEDOChangeKind::Changed, -1, -1},
      {TMXTEDOChangeKind::Changed, eck::SubAdded, -1},
      {TMXTEDOChangeKind::Changed, eck::SubRemoved, -1},
      {TMXTEDOChangeKind::Changed, eck::Refresh, 1},
      {TMXTEDOChangeKind::Changed, eck::FullRefresh, 1},
      {TMXTEDOChangeKind::Removed, -1, 2},
  };
  auto model = LoggedModel();
  auto rows = AddElement(*model, 5, 0, 1, "Q1");
  auto edo = MakeEDO(rows, nullptr, nullptr, std::make_unique<TTestShape>());
  edo->SetElementTypeID(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind) * 10 + c.Detail);
    // Every case has a fresh folder and log, so the count of 0 or 1 reflects this one notice. The
    // drawn element itself is shared by the cases.
    TTestTempFolder folder;
    TMXTProjIncrementLog log(model, nullptr);
    log.Open(folder.Path());
    // For -1 the cast gives 255, but the next call then passes a null pointer, so that value is
    // not seen.
    const std::uint8_t detail = static_cast<std::uint8_t>(c.Detail);
    log.EDOChanged({edo.get(), c.Kind, c.Detail < 0 ? nullptr : &detail});
    auto edoLog = log.GetEDOLog();
    if (c.State < 0) {
      EXPECT_EQ(edoLog->GetCount(), 0);
      continue;
    }
    ASSERT_EQ(edoLog->GetCount(), 1);
    auto item = edoLog->GetItem(edo->GetEDOID());
    EXPECT_EQ(item->Operation, c.State);
    // The flags hold the helper's tag whatever the kind of change. Value is the element's floor,
    // 1, and Kind is the element type set above, 0.
    EXPECT_EQ(item->ChangeFlags, TMXTEDOIncLogHelper::kTag);
    EXPECT_EQ(item->Value, 1);
    EXPECT_EQ(item->Kind, 0);
  }
}

}  // namespace
}  // namespace mxt::test
