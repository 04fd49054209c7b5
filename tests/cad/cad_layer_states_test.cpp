// The drawing's layer and selection states, driven through a view without a window: keeping
// or hiding the layers of clicked objects, selecting by layer and colour, moving picked
// objects back where they came from, and writing a selection to a vector drawing.

#include "cad/cad_layer_states.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_pick_fixture.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"

namespace mxt::test {
namespace {

using TLayerPickSet = std::set<TMXTElementDrawObj*>;
using TLayerNames = std::set<std::string>;

class CADLayerStates : public TCADPickTest {
 protected:
  void SetUp() override {
    TCADPickTest::SetUp();
    RegisterCADLayerStates();
    vde::RegisterVectorItemClasses();
    Folder =
        std::filesystem::temp_directory_path() / ("cad_layer_states_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    MXTCadCommandHooks::SetAskFile(
        [this](const MXTCadCommandHooks::TMXTCadFileQuestion& question, std::string& fileName) {
          Questions.push_back(question);
          if (Answer.empty()) return false;
          fileName = Answer;
          return true;
        });
  }
  void TearDown() override {
    MXTCadCommandHooks::SetAskFile(nullptr);
    std::filesystem::remove_all(Folder);
    TCADPickTest::TearDown();
  }
  // Every known layer's name.
  TLayerNames KnownLayers() const {
    TLayerNames names;
    for (std::uint8_t t = 1; t <= cadlt::Last; ++t) names.insert(Layer(t)->GetLayerName());
    return names;
  }

  std::filesystem::path Folder;
  std::vector<MXTCadCommandHooks::TMXTCadFileQuestion> Questions;
  std::string Answer;
};

// Clicks collect layers (a second click on a layer takes it out again); the right click keeps
// only the collected layers shown, or hides them, and ends the command.
TEST_F(CADLayerStates, ARightClickShowsOrHidesTheCollectedLayers) {
  struct TCase {
    const char* Name;
    const char* State;
    std::vector<TMXTCADElementDrawObj*> Clicks;
    TLayerPickSet SelectedBefore;
    TLayerNames Visible;
  };
  const TCase cases[] = {
      {"show-selected, a layer clicked twice",
       "TMXTShowSelCadLayerCommandState",
       {Wall1, Col1, Wall2},
       {Col1, Col2},
       {"COL"}},
      {"hide-selected", "TMXTShowNonSelCadLayerCommandState", {Col2}, {Col1, Col2}, {"WALL"}},
      {"hide-selected with nothing", "TMXTShowNonSelCadLayerCommandState", {}, {}, {"WALL", "COL"}},
      {"show-selected with nothing", "TMXTShowSelCadLayerCommandState", {}, {}, {"WALL", "COL"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Show({"WALL", "COL"});
    Start(c.State);
    ASSERT_TRUE(Running());
    for (TMXTCADElementDrawObj* edo : c.Clicks) Click(edo);
    EXPECT_EQ(Selected(), c.SelectedBefore) << "a click takes the whole layer";
    RightClick();
    EXPECT_FALSE(Running());
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(VisibleLayers(), c.Visible);
    EXPECT_EQ(View.Cursor, 0);
  }
}

// A click on a CAD object selects its layer, or every shown object of its colour; a click
// away from everything starts no box, and Esc drops the selection.
TEST_F(CADLayerStates, SameLayerAndSameColourSelectWhatIsRelated) {
  struct TCase {
    const char* State;
    TMXTCADElementDrawObj* Clicked;
    TLayerPickSet Selected;
  };
  const TCase cases[] = {
      {"TMXTSelectSameLayerCommandState", Col1, {Col1, Col2}},
      {"TMXTSelectSameColorCommandState", Col1, {Wall1, Col1}},
      {"TMXTSelectSameColorCommandState", Wall2, {Wall2, Col2, WallText}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.State);
    auto state = std::dynamic_pointer_cast<TMXTBaseMultiSelectState>(Start(c.State));
    ASSERT_NE(state, nullptr);
    Click(nullptr);
    EXPECT_FALSE(state->BoxStarted()) << "clicks only";
    Click(c.Clicked);
    EXPECT_EQ(Selected(), c.Selected);
    Esc();
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(Running());
  }
}

// Restore moves picked objects back to their imported layer at once, leaves objects that
// were never picked where they are, and keeps running for more rounds; it shows the
// classified layers while it runs.
TEST_F(CADLayerStates, RestoreMovesPickedObjectsBackRoundAfterRound) {
  TMXTCADLayer* wall = Layer("WALL");
  TMXTCADLayer* walls = Layer(cadlt::ConcreteWallBorder);
  Select({Wall1, Wall2});
  Start("TMXTPickCadEdoBorderCommandState", cadlt::ConcreteWallBorder);
  ASSERT_EQ(Wall1->GetCADLayer(), walls);
  ASSERT_EQ(Wall2->GetCADLayer(), walls);

  Select({Known, Wall1});
  Start("TMXTRestoreCadEdoCommandState");
  EXPECT_EQ(Wall1->GetCADLayer(), wall) << "the preselection went back at once";
  EXPECT_EQ(Known->GetCADLayer(), Layer(cadlt::ColumnBorder)) << "never picked: it stays";
  EXPECT_TRUE(Selected().empty());
  ASSERT_TRUE(Running()) << "the state waits for more";
  EXPECT_TRUE(Current()->IsKindOf("TMXTPickCadMultiSelectCommandState"));
  EXPECT_EQ(VisibleLayers(), KnownLayers()) << "only the classified layers show";

  Click(Wall2);
  ASSERT_EQ(Selected(), TLayerPickSet{Wall2});
  RightClick();
  EXPECT_EQ(Wall2->GetCADLayer(), wall);
  EXPECT_TRUE(Running()) << "a new round";
  RightClick();
  EXPECT_FALSE(Running()) << "a right click with nothing picked ends it";
  EXPECT_EQ(wall->GetCount(), 3);
}

// The export asks for a .YVD file: cancelled, nothing is written and a new round starts;
// answered, the picked lines are written and read back; a file that cannot be written is
// reported and not praised.
TEST_F(CADLayerStates, ExportWritesThePickedObjectsRoundAfterRound) {
  Start("TMXTExportSelectCadEdoCommandState");
  ASSERT_TRUE(Running());

  Click(Col1, kCtrlKey);
  ASSERT_EQ(Selected(), (TLayerPickSet{Col1, Col2}));
  RightClick();
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_TRUE(Questions[0].Save);
  EXPECT_EQ(Questions[0].Filter, "矢量图文件(*.YVD)|*.yvd");
  EXPECT_EQ(Questions[0].DefaultExt, ".YVD");
  EXPECT_TRUE(Questions[0].OverwritePrompt);
  EXPECT_TRUE(Selected().empty()) << "cancelled: the selection is dropped";
  EXPECT_TRUE(Running()) << "and a new round starts";
  EXPECT_TRUE(Dialogs->Texts().empty());

  Answer = (Folder / "col.yvd").string();
  Click(Col1, kCtrlKey);
  RightClick();
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"选中的CAD图元保存成功！"});
  ASSERT_TRUE(std::filesystem::exists(Answer));
  EXPECT_EQ(base::ReadFileBytes(Answer).rfind("<?xml", 0), 0u);
  vde::TVectorDrawing read;
  ASSERT_TRUE(read.LoadFromFile(Answer));
  EXPECT_EQ(read.GetItemCount(), 2);
  for (int i = 0; i < read.GetItemCount(); ++i) EXPECT_EQ(read.GetItem(i)->Layer()->Name(), "COL");
  EXPECT_TRUE(Running());

  Dialogs->ClearRecords();
  Answer = (Folder / "missing" / "wall.yvd").string();
  Click(Wall1);
  RightClick();
  ASSERT_EQ(Dialogs->Records().size(), 1u);
  EXPECT_EQ(Dialogs->Records()[0].Kind, base::TAnsweringDialogService::EKind::Error);
  EXPECT_NE(Dialogs->Records()[0].Text.find("wall.yvd"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Answer));

  Esc();
  EXPECT_FALSE(Running());
  EXPECT_EQ(View.Resets, 1) << "Esc drops the command";
}

// Objects selected before the export starts are written at once; a selection a vector
// drawing cannot take says so instead of passing for saved.
TEST_F(CADLayerStates, APreselectionIsExportedAtOnce) {
  Answer = (Folder / "pre.yvd").string();
  Select({Wall1, WallText});
  Start("TMXTExportSelectCadEdoCommandState");
  EXPECT_FALSE(Running());
  EXPECT_TRUE(Selected().empty());
  vde::TVectorDrawing read;
  ASSERT_TRUE(read.LoadFromFile(Answer));
  EXPECT_EQ(read.GetItemCount(), 2);
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"选中的CAD图元保存成功！"});

  Dialogs->ClearRecords();
  Answer = (Folder / "picture.yvd").string();
  TMXTCADImageEDO* picture = Drawing->GetImageEdos()->AddImage((Folder / "none.png").string());
  Select({picture});
  Start("TMXTExportSelectCadEdoCommandState");
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"选中的图元中没有CAD线条或文字，未保存。"});
  EXPECT_FALSE(std::filesystem::exists(Answer));
}

// The system model's command rows name every state; the restore and export states show their
// own prompt while their picking step runs, the layer filters their step prompt.
TEST_F(CADLayerStates, CommandRowsGiveThePrompts) {
  const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  auto sys = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load((bin / "data" / "SysInfo.ZEB").string(), *sys);
  sys->SetState(zeb::TZEBState::Ready);
  struct TCase {
    const char* State;
    const char* Prompt;
  };
  const TCase cases[] = {
      {"TMXTRestoreCadEdoCommandState", "选择要还原的CAD图元, 右键还原到原图层, 按ESC退出"},
      {"TMXTExportSelectCadEdoCommandState",
       "选择要导出的CAD图元, 右键保存为矢量图文件, 按ESC退出"},
      {"TMXTShowSelCadLayerCommandState", "显示选中图层"},
      {"TMXTShowNonSelCadLayerCommandState", "隐藏选中图层"},
      {"TMXTSelectSameLayerCommandState", "选择同图层CAD图元"},
      {"TMXTSelectSameColorCommandState", "选择同颜色CAD图元"},
      {"TMXTPickCadEdoLabelCommandState",
       "按鼠标左键或按Ctrl / Alt+左键选择轴线标识，按右键确认选择或按ESC取消"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.State);
    auto state =
        TMXTCommandState::CreateState(c.State, &View, nullptr, {cadlt::AxisLabel, 0, 0, 0, 0});
    ASSERT_NE(state, nullptr);
    state->SetSelSetService(Selection);
    state->SetEDOContainer(EDOs.get());
    state->SetSystemModel(sys);
    state->SetCommandRecord(state->FindCommandRecord(c.State));
    ASSERT_NE(state->GetCommandRecord(), nullptr);
    View.SetCommandState(state);
    EXPECT_EQ(View.Root->GetPromptText(), c.Prompt);
    Esc();
  }
  auto filter = TMXTCommandState::CreateState("TMXTShowSelCadLayerCommandState", &View, nullptr,
                                              {0, 0, 0, 0, 0});
  filter->SetSystemModel(sys);
  filter->SetCommandRecord(filter->FindCommandRecord("TMXTShowSelCadLayerCommandState"));
  EXPECT_EQ(filter->GetStepPromptText(),
            "点取CAD图元选择其图层(再次点取取消), 右键只显示选中的图层");
  EXPECT_NE(filter->FindCommandRecord("TMXTPickCadMultiSelectCommandState"), nullptr);
}

}  // namespace
}  // namespace mxt::test
