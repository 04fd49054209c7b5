// Elevation texts of the elements of an open model evaluate through that model's elevation
// service, whose reference names ("层顶标高") have values; faults are listed, not hidden.

#include <gtest/gtest.h>

#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/elevation_service.h"
#include "model/core/model_change.h"
#include "model/core/services_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/generic_elements.h"
#include "model/elements/model_wiring.h"
#include "platform/command_log.h"

namespace mxt::test {
namespace {

// Builds a small model in memory, with a container and wiring opened over it. Rows are added first
// and the container is created afterwards. The class registry and shape hooks are shared by the
// whole process, so SetUp puts in simple replacements.
class ElevationWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves the test body unrun, but TearDown still runs; resetting the empty
    // pointers then does nothing.
    if (!ShippedRefElevModel()) GTEST_SKIP() << "no shipped models beside the tests";
    // The plain class for columns whatever an earlier start-up registered.
    StandIns.Set(MXTElementDrawObj::EDOClassOf<TMXTPlainModelEdo>("TMXTPlainModelEdo"), 25);
    // Replaces shape reading with a fixed 400 x 400 point shape at the origin, since these tests
    // concern elevations and not geometry.
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           // An empty stream means no shape, which is why AddColumn stores a few bytes as GeoData;
           // their content is not read.
           if (stream.Size() == 0) return nullptr;
           return std::make_unique<TTestPointShape>(geom::THVNVector2d(0, 0), 400, 400, 0, 0);
         },
         nullptr, nullptr});
  }
  // The wiring was built on a reference to the container, so it goes first. The hooks are cleared
  // last because they are static and would otherwise carry over into later tests.
  void TearDown() override {
    Wiring.reset();
    Container.reset();
    MXTZEBLoadDAO::SetShapeHooks({});
  }
  // Adds an element row and its drawing row under the same ID, so a test can find the element by
  // the number it passed in. Only the top text varies; the bottom is the floor bottom.
  void AddColumn(int id, const std::string& top) {
    AddRow(*Model->FindTable("Business", "Element"), {{"ID", id},
                                                      {"ElementTypeID", 25},
                                                      {"FloorID", 1},
                                                      {"Description", "KZ" + std::to_string(id)},
                                                      {"UnitFlag", false}});
    AddRow(*Model->FindTable("Business", "ElementDrawObj"),
           {{"ID", id},
            {"ElementID", id},
            {"FloorID", 1},
            {"OtherInfo", 0},
            {"GeoData", base::Variant::FromBytes("column")},
            {"TopElev", top},
            {"BottomElev", "层底标高"}});
  }
  // The source must have its model before the container is built on it, and the wiring needs the
  // finished container. No command log is passed, so the undo test does these steps itself.
  void Open() {
    Source.Model = Model;
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "ProjData.ZEB", nullptr);
    Wiring = std::make_unique<TMXTModelWiring>(Model, *Container, nullptr);
  }
  // Dereferences the result unchecked, so the ID must belong to a row added before.
  TMXTElementDrawObj& EDO(int id) { return *Container->LoadEDOByID(id); }

  // The columns stand on floor 1, whose row gives 0.0 and 3.6 m: its bottom reads as 0 and its top
  // as 3600 mm.
  std::shared_ptr<zeb::IZEBModel> Model = ServiceModel({{2, 1, 3.6, 3.0}, {1, 1, 0.0, 3.6}});
  TMXTZEBDataSource Source;
  std::unique_ptr<TMXTEDOContainer> Container;
  std::unique_ptr<TMXTModelWiring> Wiring;
  TEDOClassStandIns StandIns;
};

// Offsets in a text are metres and results millimetres: the floor top 3600 less 0.12 m gives 3480.
// The bare number 2.8 is not converted and stays 2.8.
TEST_F(ElevationWiring, ReferenceNamesEvaluateAndFaultsAreListed) {
  struct TCase {
    int ID;
    const char* Top;
    double Value;  // mm; -1: does not evaluate and keeps 0
  };
  const std::vector<TCase> cases{{1, "层顶标高", 3600},
                                 {2, "层顶标高-0.12", 3480},
                                 {3, "层底标高+0.5", 500},
                                 {4, "2.8", 2.8},  // a plain number is read as stored
                                 {5, "无此标高", -1}};
  for (const auto& c : cases) AddColumn(c.ID, c.Top);
  Open();
  for (const auto& c : cases) {
    auto& values = *EDO(c.ID).GetPropValues();
    // A negative Value marks the text that cannot be evaluated, for which 0 is expected.
    EXPECT_NEAR(values.GetFloat("TopElev"), c.Value < 0 ? 0 : c.Value, 1e-6) << c.Top;
    EXPECT_NEAR(values.GetFloat("BottomElev"), 0, 1e-6) << c.Top;
  }
  // Only the text that does not evaluate is listed, once, with its element.
  ASSERT_EQ(Container->GetCheckErrors().Count(), 1);
  EXPECT_NE(Container->GetCheckErrors().GetMessage(0).find("无此标高"), std::string::npos);
  TEDOInfo info;
  ASSERT_TRUE(Container->GetCheckErrors().GetInfo(0, info));
  EXPECT_EQ(info.EDOID, 5);

  // The element and the wiring use the container's evaluator, and typing a valid text is
  // accepted while an unknown name is refused.
  auto& column = dynamic_cast<TMXTCustomModelEdo&>(EDO(1));
  // Compares addresses, not contents: the element must use the very evaluator the container's
  // service owns, not an equal copy.
  EXPECT_EQ(&column.GetElevCalculator(), &Container->GetElevService()->GetPropExprParserManager());
  EXPECT_EQ(&Wiring->GetElevCalculator(), &Container->GetElevService()->GetPropExprParserManager());
  auto field = Model->FindTable("Business", "ElementDrawObj")->ByID(1)->Field("TopElev");
  std::string message;
  EXPECT_TRUE(column.CheckPropValue(*field, base::Variant("层顶标高-0.3"), message)) << message;
  EXPECT_FALSE(column.CheckPropValue(*field, base::Variant("无此标高"), message));
}

TEST_F(ElevationWiring, UndoAndRedoOfAnEditedTextAreReadAgain) {
  AddColumn(1, "层顶标高");
  Source.Model = Model;
  Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "ProjData.ZEB", nullptr);
  auto log = std::make_shared<zeb::TZEBStreamCommandLog>(Model);
  Wiring = std::make_unique<TMXTModelWiring>(Model, *Container, log);
  // Takes the command still pending after the row was added and drops it before the edit opens its
  // own change.
  Model->TakePendingCommand();
  auto row = Model->FindTable("Business", "ElementDrawObj")->ByID(1);
  {
    // The block ends the change before the value is read and before Undo is called.
    TMXTModelChange change(Model, "改标高");
    row->SetValue("TopElev", "层顶标高-0.5");
    MXTElementDrawObj::ReloadProps(EDO(1));  // the editor tells the element
  }
  EXPECT_NEAR(EDO(1).GetPropValues()->GetFloat("TopElev"), 3100, 1e-6);
  log->Undo();
  // No ReloadProps call stands between Undo and this line, so the element must have been told to
  // read its text again. The same holds after Redo, which brings back 3600 - 500 = 3100.
  EXPECT_NEAR(EDO(1).GetPropValues()->GetFloat("TopElev"), 3600, 1e-6);
  log->Redo();
  EXPECT_NEAR(EDO(1).GetPropValues()->GetFloat("TopElev"), 3100, 1e-6);
}

}  // namespace
}  // namespace mxt::test
