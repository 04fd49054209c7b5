/*
 * Checks how a container turns the stored rows of a model into live elements and keeps its
 * services in step with them. The fixture registers a test class and a shape hook, the tests add
 * rows, and constructing the container then loads them, so rows and hooks must be in place first.
 * From then on a change of a shape travels through the element to the container, which updates the
 * box tree and tells its observers. The last tests hold two containers at once to show that their
 * data and the lookup by model stay separate.
 */
#include "model/core/edo_container.h"
#include "model/core/project_model_state.h"

#include <gtest/gtest.h>

#include "base/dialogs.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/table.h"
#include "model/core/axis_grid_service.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_class_registry.h"
#include "model/core/elevation_service.h"
#include "model/core/selection_set.h"
#include "model/core/zeb_data_source.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

// Keeps a copy of each report in order of arrival. The element pointers inside are not owned and
// are of use only while the element lives.
class TRecordingObserver : public IMXTEDOContainerObserver {
 public:
  void EDOChanged(const TMXTEDOChangeInfo& info) override { Seen.push_back(info); }
  std::vector<TMXTEDOChangeInfo> Seen;
};

class EDOContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test class is registered for type 0 alone, so other types show what happens when no
    // class is known.
    StandIns.Set(MXTElementDrawObj::EDOClassOf<TTestEDO>("TTestEDO"), 0);
    // The hook uses just the length of the blob, 100 units of size per byte, so a test sets the
    // size of a shape by the text it stores. An empty blob yields no shape.
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           if (stream.Size() == 0) return nullptr;
           return std::make_unique<TTestShape>(static_cast<double>(stream.Size()) * 100);
         },
         nullptr, nullptr});
    Model = TakeoffModel();
    Source.Model = Model;
  }
  // The hooks are set on the class and not on an object, so they would otherwise stay in force for
  // tests that run afterwards.
  void TearDown() override { MXTZEBLoadDAO::SetShapeHooks({}); }

  // The drawn element's record has ten times the id given here: Add(1, 0) is found as 10 in the
  // box tree. An empty geo leaves the blob unset, which makes the row fail to load.
  TElementRows Add(int id, int type, int floor = 1, const std::string& geo = "shape") {
    auto rows = AddElement(*Model, id, type, floor, "E" + std::to_string(id));
    if (!geo.empty()) rows.EDO->SetValue("GeoData", base::Variant::FromBytes(geo));
    return rows;
  }
  // Null when the container built no element for the record, so results must be checked for rows
  // that may have failed.
  TMXTElementDrawObj* EDOOf(const TElementRows& rows) {
    return MXTElementDrawObj::EDOOfRecord(*rows.EDO);
  }

  TEDOClassStandIns StandIns;
  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTZEBDataSource Source;
};

TEST_F(EDOContainerTest, LoadsEveryElementWithClassShapeAndBox) {
  auto wall = Add(1, 0);
  auto door = Add(2, 4);          // no class registered for doors here: generic element
  auto column = Add(3, 25, 2, "column");
  auto broken = Add(4, 0, 1, "");  // no shape
  // 10 is the record id of the wall added first. The container resolves it to the wall's element
  // while loading.
  door.EDO->SetValue("EDOPID", 10);
  TMXTEDOContainer container(Source, true, nullptr, "ProjData.ZEB", nullptr);

  for (auto* rows : {&wall, &door, &column}) {
    TMXTElementDrawObj* edo = EDOOf(*rows);
    ASSERT_NE(edo, nullptr);
    EXPECT_NE(edo->GetShape(), nullptr);
    EXPECT_EQ(edo->GetOwner(), &container);
    TMXTBox3d box;
    EXPECT_TRUE(container.GetBoxTreeService()->Find(edo->GetEDOID(), box));
    EXPECT_EQ(box, edo->GetBox());
  }
  EXPECT_NE(dynamic_cast<TTestEDO*>(EDOOf(wall)), nullptr);
  EXPECT_EQ(dynamic_cast<TTestEDO*>(EDOOf(door)), nullptr);
  EXPECT_EQ(EDOOf(door)->GetParentEDO(), EDOOf(wall));
  EXPECT_EQ(EDOOf(column)->GetTypeCode(), "Column");
  // The six bytes of "column" times 100.
  EXPECT_EQ(EDOOf(column)->GetBox().MaxX, 600);
  EXPECT_EQ(EDOOf(broken), nullptr);
  // A row without a shape costs its own element and nothing more: loading goes on, and the report
  // names record 40.
  ASSERT_EQ(container.GetBuildReport().Failures.size(), 1u);
  EXPECT_EQ(container.GetBuildReport().Failures[0].RecordID, 40);

  // After loading the services listen in this order.
  const auto& observers = container.GetObservers();
  ASSERT_EQ(observers.size(), 3u);
  EXPECT_EQ(observers[0].get(), static_cast<IMXTEDOContainerObserver*>(container.GetSelSetService().get()));
  EXPECT_EQ(observers[1].get(), static_cast<IMXTEDOContainerObserver*>(container.GetAxisService().get()));
  EXPECT_EQ(observers[2].get(), static_cast<IMXTEDOContainerObserver*>(container.GetElevService().get()));
  EXPECT_EQ(container.GetSelSetService()->GetSelMode(), 3);
}

TEST_F(EDOContainerTest, DamagedPropertyBlobsAreListedWithOneSummary) {
  Source.PropSchema = PropSchema();
  auto good = Add(1, 0);
  auto bad = Add(2, 0);
  auto worse = Add(3, 0);
  // The hex escape ends at g, which is no hex digit, so the blob is the byte 5 followed by the
  // whole word.
  for (auto* rows : {&bad, &worse})
    rows->EDO->SetValue("PropData", base::Variant::FromBytes("\x05garbage"));
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  // Loading happens in the constructor, so the answering service has to be installed before it. It
  // is taken out directly afterwards so that no later code talks to it.
  base::SetDialogService(dialogs);
  TMXTEDOContainer container(Source, true, nullptr, "ProjData.ZEB", nullptr);
  base::SetDialogService(nullptr);
  // Two damaged rows lead to one dialog that gives their number; the details go to the check list.
  EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{"2个图元的属性数据已损坏，详见检查结果"});
  ASSERT_EQ(container.GetCheckErrors().Count(), 2);
  TEDOInfo info;
  ASSERT_TRUE(container.GetCheckErrors().GetInfo(1, info));
  // The entries follow the order of the rows, so index 1 is the third element, record 30.
  EXPECT_EQ(info.EDOID, 30);
  ASSERT_NE(EDOOf(bad), nullptr);  // the elements stay
  EXPECT_NE(EDOOf(good)->GetPropValues()->GetPropDataRecord(), nullptr);
}

TEST_F(EDOContainerTest, ElementsShowOnTheCurrentFloorAndOthersExceptParametricMembers) {
  auto wall = Add(1, 0, 1);
  auto other = Add(2, 0, 2);
  // Supplies the current floor; the other answers are neutral values this test does not look at.
  class TFloorState : public IMXTProjectModelState {
   public:
    std::int32_t GetCurElementTypeID() const override { return -1; }
    std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return Floor; }
    TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
    std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
    std::shared_ptr<zeb::IZEBRecord> Floor;
  };
  auto state = std::make_shared<TFloorState>();
  state->Floor = Model->FindTable("Business", "Floor")->ByID(1);
  TMXTEDOContainer container(Source, true, nullptr, "ProjData.ZEB", state);
  EXPECT_TRUE(EDOOf(wall)->IsOnContainerFloor());
  EXPECT_TRUE(EDOOf(other)->IsOnContainerFloor());  // other floors are always shown
  TTestEDO loose;
  EXPECT_TRUE(loose.IsOnContainerFloor());  // no owner
}

TEST_F(EDOContainerTest, ChangesReachObserversInOrderAndKeepTheBoxTree) {
  auto wallRows = Add(1, 0);
  TMXTEDOContainer container(Source, false, nullptr, "", nullptr);
  auto recorder = std::make_shared<TRecordingObserver>();
  container.AddObserver(recorder);
  container.AddObserver(recorder);  // listed once
  // The three services of the container plus the recorder, counted once although it was added
  // twice.
  EXPECT_EQ(container.GetObservers().size(), 4u);

  auto* wall = static_cast<TTestEDO*>(EDOOf(wallRows));
  // Selected now so that the removal further down has something to take out of the selection.
  container.GetSelSetService()->Add(wall, false);
  ASSERT_TRUE(container.GetSelSetService()->Contains(wall));

  // A change of the wall's shape moves its box in the tree and reaches every observer.
  static_cast<TTestShape*>(wall->GetShape())->Resize(4000);
  // Nothing called the container: resizing the shape alone set off the report.
  ASSERT_FALSE(recorder->Seen.empty());
  EXPECT_EQ(recorder->Seen.back().EDO, wall);
  EXPECT_EQ(recorder->Seen.back().Kind, TMXTEDOChangeKind::Changed);
  TMXTBox3d box;
  ASSERT_TRUE(container.GetBoxTreeService()->Find(wall->GetEDOID(), box));
  EXPECT_EQ(box.MaxX, 4000);
  EXPECT_FALSE(wall->PrevBoxes.empty());

  // A new element is stored and announced.
  Add(2, 0, 1, "");  // Element row for the new wall; its stored EDO row stays shapeless
  // Drops the reports about the wall, so the last entry seen below must come from the new element.
  recorder->Seen.clear();
  TMXTElementDrawObj* added =
      container.AddNewEDO(2, 1, std::make_unique<TTestShape>(700), nullptr);
  EXPECT_FALSE(added->GetEDORecord()->IsDetached());
  ASSERT_FALSE(recorder->Seen.empty());
  EXPECT_EQ(recorder->Seen.back().Kind, TMXTEDOChangeKind::Added);
  // Asking by id returns the very object that was added, not a second one built from its row.
  EXPECT_EQ(container.LoadEDOByID(added->GetEDOID()), added);
  EXPECT_TRUE(container.GetBoxTreeService()->Find(added->GetEDOID(), box));

  // A removal leaves the box tree and the selection.
  const TMXTEDOChangeInfo removed{wall, TMXTEDOChangeKind::Removed, nullptr};
  // The removal is reported by hand and the wall object itself still exists, which is why its id
  // can be read in the checks that follow.
  container.Changed(&container, &removed);
  EXPECT_FALSE(container.GetBoxTreeService()->Find(wall->GetEDOID(), box));
  EXPECT_FALSE(container.GetSelSetService()->Contains(wall));
  EXPECT_EQ(recorder->Seen.back().Kind, TMXTEDOChangeKind::Removed);

  // An element not yet stored reports nothing.
  recorder->Seen.clear();
  // CreateEDO builds the element without storing it, unlike AddNewEDO. The draft stays with the
  // caller, who deletes it at the end.
  TMXTElementDrawObj* draft = container.CreateEDO(2, 1, std::make_unique<TTestShape>(), nullptr);
  static_cast<TTestShape*>(draft->GetShape())->Resize(900);
  EXPECT_TRUE(recorder->Seen.empty());
  delete draft;
}

TEST_F(EDOContainerTest, TwoModelsSideBySideStayApart) {
  Add(1, 0);
  auto other = TakeoffModel();
  // Element 7 gets record 70, an id the first model does not have, so an answer from the wrong
  // container would show at once.
  AddElement(*other, 7, 0, 1, "Q7")
      .EDO->SetValue("GeoData", base::Variant::FromBytes("longer shape"));
  TMXTZEBDataSource otherSource;
  otherSource.Model = other;
  TMXTEDOContainer a(Source, true, nullptr, "A", nullptr);
  TMXTEDOContainer b(otherSource, false, nullptr, "B", nullptr);
  TMXTBox3d box;
  EXPECT_TRUE(a.GetBoxTreeService()->Find(10, box));
  EXPECT_FALSE(a.GetBoxTreeService()->Find(70, box));
  EXPECT_TRUE(b.GetBoxTreeService()->Find(70, box));
  EXPECT_FALSE(b.GetBoxTreeService()->Find(10, box));
  EXPECT_EQ(a.LoadEDOByID(70), nullptr);
  EXPECT_NE(b.LoadEDOByID(70), nullptr);
}

// A model's container is found again from any thread, and no longer once it is dropped: a
// container made afterwards for the same model (at the same address or not) is the one found.
TEST_F(EDOContainerTest, ModelsContainerIsFoundUntilDropped) {
  Add(1, 0);
  auto other = TakeoffModel();
  TMXTZEBDataSource otherSource;
  otherSource.Model = other;
  // Stays alive through both rounds, so each lookup has to tell two models apart.
  TMXTEDOContainer b(otherSource, false, nullptr, "B", nullptr);
  EXPECT_EQ(TMXTEDOContainer::Of(Model.get()), nullptr);
  for (int round = 0; round < 2; ++round) {
    // The optional lets the test end the container's life at a chosen point while the model lives
    // on.
    std::optional<TMXTEDOContainer> a;
    a.emplace(Source, true, nullptr, "A", nullptr);
    // Asking for the two models in turn, twice, would expose a remembered answer being given for
    // the wrong model.
    for (int ask = 0; ask < 2; ++ask) {
      EXPECT_EQ(TMXTEDOContainer::Of(Model.get()), &*a);
      EXPECT_EQ(TMXTEDOContainer::Of(other.get()), &b);
    }
    TMXTEDOContainer* fromThread = nullptr;
    // Joining before the comparison makes sure the thread has written its result and that it can
    // be read without a race.
    std::thread([&] { fromThread = TMXTEDOContainer::Of(Model.get()); }).join();
    EXPECT_EQ(fromThread, &*a);
    a.reset();
    EXPECT_EQ(TMXTEDOContainer::Of(Model.get()), nullptr) << "round " << round;
    EXPECT_EQ(TMXTEDOContainer::Of(other.get()), &b);
  }
}

}  // namespace
}  // namespace mxt::test
