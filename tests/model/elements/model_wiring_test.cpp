#include "model/elements/model_wiring.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/exception.h"
#include "engine/table.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/elevation_service.h"
#include "model/core/model_change.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/custom_model_element.h"
#include "platform/command_log.h"

namespace mxt::test {
namespace {

// One open takeoff model: its container and the command log its project keeps.
struct TSide {
  explicit TSide(int firstID) {
    Source.Model = Model;
    Column = AddElement(*Model, firstID, 25, 1, "C");
    Column.EDO->SetValue("GeoData", base::Variant::FromBytes("column"));
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "ProjData.ZEB", nullptr);
    Wiring = std::make_unique<TMXTModelWiring>(Model, *Container, Log);
  }
  TMXTElementDrawObj& Loaded() { return *MXTElementDrawObj::EDOOfRecord(*Column.EDO); }
  void SetFloorHeight(double height) {
    TMXTModelChange change(Model, "改层高");
    Model->FindTable("Business", "Floor")->ByID(1)->SetValue("Height", height);
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  std::shared_ptr<zeb::TZEBStreamCommandLog> Log =
      std::make_shared<zeb::TZEBStreamCommandLog>(Model);
  TMXTZEBDataSource Source;
  TElementRows Column;
  std::unique_ptr<TMXTEDOContainer> Container;
  std::unique_ptr<TMXTModelWiring> Wiring;
};

class ModelWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           if (stream.Size() == 0) return nullptr;
           return std::make_unique<TTestShape>();
         },
         nullptr, nullptr});
    A = std::make_unique<TSide>(1);
    B = std::make_unique<TSide>(2);
  }
  void TearDown() override {
    A.reset();
    B.reset();
    MXTZEBLoadDAO::SetShapeHooks({});
    TMXTCustomModelEdo::SetBoxTreeResolver(nullptr);
    TMXTCustomModelEdo::SetElevCalculatorResolver(nullptr);
    MXTEDOCommon::SetCommandLogResolver(nullptr);
  }

  std::unique_ptr<TSide> A, B;
};

TEST_F(ModelWiring, EachModelAnswersWithItsOwnServices) {
  EXPECT_EQ(TMXTCustomModelEdo::BoxTreeOf(A->Loaded()), A->Container->GetBoxTreeService().get());
  EXPECT_EQ(TMXTCustomModelEdo::BoxTreeOf(B->Loaded()), B->Container->GetBoxTreeService().get());

  // Elements built by hand on either model's rows reach that model's evaluator.
  for (TSide* side : {A.get(), B.get()}) {
    auto rows = AddElement(*side->Model, 7, 25, 1, "X");
    TMXTCustomModelEdo edo;
    edo.Create(nullptr, std::make_unique<TTestShape>(), PropValuesOf(rows));
    EXPECT_EQ(&edo.GetElevCalculator(), &side->Wiring->GetElevCalculator());
  }
  EXPECT_NE(&A->Wiring->GetElevCalculator(), &B->Wiring->GetElevCalculator());

  // A change of one model is one step in that model's log only.
  B->SetFloorHeight(4.2);
  A->SetFloorHeight(3.9);
  A->SetFloorHeight(4.5);
  std::vector<std::string> undoA, undoB;
  A->Log->GetUndoList(10, undoA);
  B->Log->GetUndoList(10, undoB);
  EXPECT_EQ(undoA.size(), 2u);
  EXPECT_EQ(undoB.size(), 1u);
  B->Log->Undo();
  EXPECT_EQ(B->Model->FindTable("Business", "Floor")->ByID(1)->GetAsString("Height"), "3.6");
  EXPECT_EQ(A->Model->FindTable("Business", "Floor")->ByID(1)->GetAsString("Height"), "4.5");
}

TEST_F(ModelWiring, DroppingOneBindingLeavesTheOtherAndRebindingTwiceIsRefused) {
  EXPECT_THROW(TMXTModelWiring(A->Model, *A->Container, nullptr), base::Exception);
  TMXTElementDrawObj& columnA = A->Loaded();
  A->Wiring.reset();
  EXPECT_EQ(TMXTCustomModelEdo::BoxTreeOf(columnA), nullptr);
  EXPECT_EQ(TMXTCustomModelEdo::BoxTreeOf(B->Loaded()), B->Container->GetBoxTreeService().get());
  A->SetFloorHeight(4.0);  // unbound: nothing is logged, nothing fails
  EXPECT_FALSE(A->Log->CanUndo());

  // Unbound, an element still evaluates with its own container's evaluator, the other side's
  // with that side's, and an element of no model with neither.
  auto evaluatorOf = [](TSide& side) {
    auto rows = AddElement(*side.Model, 7, 25, 1, "X");
    TMXTCustomModelEdo edo;
    edo.Create(nullptr, std::make_unique<TTestShape>(), PropValuesOf(rows));
    return &edo.GetElevCalculator();
  };
  auto* ownA = &A->Container->GetElevService()->GetPropExprParserManager();
  EXPECT_EQ(evaluatorOf(*A), ownA);
  EXPECT_EQ(evaluatorOf(*B), &B->Wiring->GetElevCalculator());
  TMXTCustomModelEdo loose;
  EXPECT_NE(&loose.GetElevCalculator(), ownA);
  EXPECT_NE(&loose.GetElevCalculator(), &B->Wiring->GetElevCalculator());
}

// A thread asks for a model's wiring again and again while elements load: the answer it
// keeps follows every binding and unbinding, of that model or another, on any thread.
TEST_F(ModelWiring, AWiringIsFoundFromItsBindingUntilItIsDropped) {
  EXPECT_EQ(TMXTModelWiring::Of(A->Model.get()), A->Wiring.get());
  A->Wiring.reset();
  for (int round = 0; round < 2; ++round) EXPECT_EQ(TMXTModelWiring::Of(A->Model.get()), nullptr);
  std::thread([&] {
    A->Wiring = std::make_unique<TMXTModelWiring>(A->Model, *A->Container, A->Log);
  }).join();
  EXPECT_EQ(TMXTModelWiring::Of(A->Model.get()), A->Wiring.get());
  EXPECT_EQ(TMXTModelWiring::Of(B->Model.get()), B->Wiring.get());
  B->Wiring.reset();
  EXPECT_EQ(TMXTModelWiring::Of(B->Model.get()), nullptr);
  EXPECT_EQ(TMXTModelWiring::Of(A->Model.get()), A->Wiring.get());
}

}  // namespace
}  // namespace mxt::test
