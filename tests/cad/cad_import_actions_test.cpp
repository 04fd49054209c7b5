// Importing, inserting and clearing a floor's drawing through the actions, with the dialogs
// answered and the drawing files written by hand.

#include "cad/cad_import_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/format.h"
#include "cad/cad_display_fixture.h"
#include "cad/cad_import_fixture.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layer_names.h"
#include "cad/cad_layers.h"
#include "cad/cad_scene_objects_3d.h"
#include "cad/cad_wiring.h"
#include "cad/dxf_reader.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "platform/command_log.h"

namespace mxt::test {
namespace {

// A box whose lower-left corner is (5000, 3000): 2000 wide, 1000 high.
const std::vector<std::array<double, 4>> kImportPlanLines = {{5000, 3000, 7000, 3000},
                                                             {5000, 3000, 5000, 4000}};

// The tolerance is absolute, not relative. The coordinates compared here reach 200000, where a
// double still resolves far finer than 1e-6, so it absorbs the rounding of scaling and shifting
// but no real offset.
bool ImportNear(double a, double b) {
  return std::abs(a - b) < 1e-6;
}

// Exposes the file reading of the import.
class TImportProbe : public TMXTImportCadEpureAction {
 public:
  using TMXTImportCadEpureBaseCommand::ImportFile;
};

using CadImportAction = TCADImportTest;

TEST_F(CadImportAction, ADxfLandsAtTheOriginAtItsScale) {
  struct TCase {
    double Ratio;
    double Width, Height;
  };
  // At ratio 100 the plan's 2000 by 1000 becomes 200000 by 100000, while its lower-left corner
  // moves from (5000, 3000) to (0, 0) at either ratio. The object count stays 2 in the second
  // round; an import that appended would give 4.
  for (const TCase c : {TCase{1, 2000, 1000}, TCase{100, 200000, 100000}}) {
    SCOPED_TRACE(c.Ratio);
    Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
    Scales = {c.Ratio};
    Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
    ASSERT_EQ(LayerCount("WALL"), 2);
    // The two lines only span the box together: the horizontal one gives its width and the
    // vertical one its height, so losing or misplacing either shows up in the corners.
    const TMXTBox3d box = LayerBox("WALL");
    EXPECT_TRUE(ImportNear(box.MinX, 0) && ImportNear(box.MinY, 0)) << box.MinX << "," << box.MinY;
    EXPECT_TRUE(ImportNear(box.MaxX, c.Width) && ImportNear(box.MaxY, c.Height))
        << box.MaxX << "," << box.MaxY;
  }
  // The second import replaced the first one's objects.
  EXPECT_EQ(Drawing->GetEdoCount(), 2);
  // Has to stop the case on failure, because back() on an empty vector is undefined.
  ASSERT_FALSE(Questions.empty());
  EXPECT_EQ(Questions.back().Title, "导入CAD图形");
  EXPECT_EQ(Questions.back().Filter, kImportCadFilter);
  // The dialog offers the file imported last.
  EXPECT_EQ(Offered.back(), Box / "plan.dxf");
}

TEST_F(CadImportAction, AnImportShowsItsLayersAndMarksTheDrawing) {
  // Switched off beforehand, so that finding the option on afterwards can only be the import's
  // doing.
  State().SetOption(3, false);
  Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  EXPECT_TRUE(State().GetOption(3));
  EXPECT_EQ(Display->Shows, 1) << "the layer display shows after the clear";
  // The tree lists the imported layer ticked (known layers are not listed), and the ticked
  // layers are the shown ones.
  TMXTCADLayerTree& tree = Display->Logic.GetTree();
  // ASSERT rather than EXPECT: the next lines dereference the first root and then its first child.
  ASSERT_EQ(tree.GetRootCount(), 1);
  ASSERT_EQ(tree.GetRoot(0)->GetChildCount(), 1);
  EXPECT_EQ(tree.GetRoot(0)->GetChild(0)->GetCaption(), "WALL");
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), std::vector<std::string>{"WALL"});
  // The column-border layer is in the drawing although the file never named it, yet it appears
  // neither in the tree nor among the visible names.
  EXPECT_NE(Drawing->GetLayers()->FindLayerByType(cadlt::ColumnBorder), nullptr);
  EXPECT_GT(Refreshes, 0);
  for (TMXTCADElementDrawObj* edo : *Drawing->GetLayerEdos("WALL"))
    EXPECT_NE(edo->GetSceneObjectIfAny(), nullptr);
  EXPECT_EQ(ImportView.Zooms, 2);
}

TEST_F(CadImportAction, WithoutALayerDisplayEveryImportedLayerIsShown) {
  // With the service gone there are no ticked layers to take the visible names from, so the import
  // has to show what it read by itself.
  Container.SetCADLayerStateService(nullptr);
  Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), std::vector<std::string>{"WALL"});
  EXPECT_TRUE(State().GetOption(3));
}

TEST_F(CadImportAction, DrawingFilesAndVectorDrawingsAreNotMoved) {
  // A drawing file written by hand: version "1.0", layer WALL (handle 7, type 0) and a text
  // at (5000, 3000) in its record form.
  Files = {Write("plan.cadi",
                 R"(<?xml version="1.0"?><CADI Version="1.0"><Layers>)"
                 R"(<Layer LayerID="7" LayerName="WALL" Visible="true" LayerType="0"/>)"
                 R"(</Layers><CADEDOs><CE EDOType="1" Color="255" CADLayer="7" OriginLayer="7")"
                 R"( Text="KZ1" Height="300" Angle="0" HorzAlign="0" VertAlign="1")"
                 R"( Position="5000,3000"/></CADEDOs></CADI>)")};
  Scales = {100.0};  // a drawing file keeps its stored size whatever the scale
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  ASSERT_EQ(LayerCount("WALL"), 1);
  // The cast also checks that the record's EDOType of 1 was read as a text object. Calling front()
  // relies on the count asserted just before.
  auto* text = dynamic_cast<TMXTCADTextEDO*>(Drawing->GetLayerEdos("WALL")->front());
  ASSERT_NE(text, nullptr);
  // Either treatment a DXF gets would show here: a move to the origin would give X = 0, and the
  // queued scale of 100 would give X = 500000.
  EXPECT_TRUE(ImportNear(text->GetPosition().X, 5000) && ImportNear(text->GetPosition().Y, 3000));

  // A vector drawing written by hand (long keys of version 1.1): a line on WALL, a line on the
  // column-border known layer that came from WALL, and one on it without an origin.
  const std::string known = kCADKnownLayerPrefix + CADKnownLayerName(cadlt::ColumnBorder);
  Files = {
      Write("plan.yvd",
            R"(<?xml version="1.0"?><TavelorixVectorDrawing Version="1.1"><Layers>)"
            R"(<Layer LayerID="0" LayerName="0" LayerColor="0" LayerVisible="1"/>)"
            R"(<Layer LayerID="1" LayerName="WALL" LayerColor="255" LayerVisible="1"/>)"
            R"(<Layer LayerID="2" LayerName=")" +
                known +
                R"(" LayerColor="0" LayerVisible="1"/></Layers><DrawingItems>)"
                R"(<Item ItemType="2" ID="1" LayerID="1" Color="255" Line="5000,3000,7000,3000"/>)"
                R"(<Item ItemType="2" ID="2" LayerID="2" Color="255" Line="5000,3000,5000,4000">)"
                R"(MXT-OL|WALL</Item>)"
                R"(<Item ItemType="2" ID="3" LayerID="2" Color="255" Line="6000,3000,6000,4000"/>)"
                R"(</DrawingItems></TavelorixVectorDrawing>)")};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  // The first item spans X from 5000 to 7000 and the two vertical ones span Y from 3000 to 4000,
  // so the box equals the coordinates written in the file only if nothing was moved or scaled.
  const TMXTBox3d box = Drawing->GetBox3d();
  EXPECT_TRUE(ImportNear(box.MinX, 5000) && ImportNear(box.MinY, 3000));
  EXPECT_TRUE(ImportNear(box.MaxX, 7000) && ImportNear(box.MaxY, 4000));
  // The line that came from WALL stays on its known layer; the other one goes back to the
  // layer its known-layer name stands for.
  EXPECT_EQ(LayerCount("WALL"), 1);
  // The file's three items end up one to a layer: WALL, the prefixed known layer and the bare
  // known name. An item sent to the wrong layer makes one of these counts wrong.
  EXPECT_EQ(LayerCount(known), 1);
  EXPECT_EQ(LayerCount(CADKnownLayerName(cadlt::ColumnBorder)), 1);
  // The file's layer entries carry no type attribute, so the type can only have come from the
  // prefixed name.
  EXPECT_EQ(Drawing->GetLayers()->FindLayer(known)->GetLayerType(), cadlt::ColumnBorder);
}

TEST_F(CadImportAction, AVectorDrawingItemFromAnImportLayerKeepsThatLayerAsItsOrigin) {
  const std::string known = kCADKnownLayerPrefix + CADKnownLayerName(cadlt::BeamBorder);
  const std::string yvd =
      R"(<?xml version="1.0"?><TavelorixVectorDrawing Version="1.1"><Layers>)"
      R"(<Layer LayerID="0" LayerName="0" LayerColor="0" LayerVisible="1"/>)"
      R"(<Layer LayerID="1" LayerName="A" LayerColor="0" LayerVisible="1"/>)"
      R"(<Layer LayerID="2" LayerName=")" +
      known +
      R"(" LayerColor="0" LayerVisible="1"/></Layers><DrawingItems>)"
      R"(<Item ItemType="2" ID="1" LayerID="2" Color="255" Line="0,0,10,0">MXT-OL|A</Item>)"
      R"(<Item ItemType="2" ID="2" LayerID="2" Color="255" Line="0,5,10,5">MXT-OL|NOPE</Item>)"
      R"(</DrawingItems></TavelorixVectorDrawing>)";
  const std::string file = Write("beam.yvd", yvd);
  // A separate container keeps the result of the reading apart from the project's drawing, so
  // origins can be checked as the reader left them, before the rest of an import runs.
  TMXTCADEdoContainer read(nullptr, true, nullptr, Drawing->GetDataSource());
  auto& probe = Make<TImportProbe>("acImportCadEpure");
  ASSERT_TRUE(probe.ImportFile(file, read, 1));
  auto* onKnown = read.GetLayerEdos(known);
  // The null test must come first: a layer without objects may have no list, and size() must not
  // be reached then. One object is expected, as the item whose origin is NOPE has to leave this
  // layer.
  ASSERT_TRUE(onKnown && onKnown->size() == 1);
  EXPECT_EQ(onKnown->front()->GetOriginLayer(), read.GetLayers()->FindLayer("A"));
  // An origin the drawing does not have: back to the layer the known name stands for.
  auto* stripped = read.GetLayerEdos(CADKnownLayerName(cadlt::BeamBorder));
  ASSERT_TRUE(stripped && stripped->size() == 1);
}

// A file that cannot be read leaves the drawing as it was, with its message.
TEST_F(CadImportAction, AFileThatCannotBeReadLeavesTheDrawingWhole) {
  // A good import comes first, so that each refused file has a layer, a tree entry, an option and
  // a remembered file name it could damage.
  Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  ASSERT_EQ(LayerCount("WALL"), 2);
  // These lines go on a layer of their own, so even a partly imported file would be noticed by the
  // count of OTHER.
  const std::string full = DxfOfLines("OTHER", kImportPlanLines);
  struct TCase {
    std::string Name;
    std::string Bytes;
    std::string Message;
  };
  // The cut file lacks its last 12 bytes. The binary one gets an explicit length of 31 (18 for the
  // words, 2 for the line end, 4 control bytes, 7 for SECTION), because the constructor without a
  // length would stop at the first zero byte. The .txt file holds complete DXF text, so it is
  // refused for its extension and not its content.
  const std::vector<TCase> cases = {
      {"cut.dxf", full.substr(0, full.size() - 12),
       base::Format(MXTDXFReader::kIncompleteMessage, {Box / "cut.dxf"})},
      {"plan.dwg", "AC1027 binary bytes",
       base::Format(MXTDXFReader::kDWGMessage, {Box / "plan.dwg"})},
      {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0\x00\x00SECTION", 31),
       base::Format(MXTDXFReader::kBinaryDXFMessage, {Box / "binary.dxf"})},
      {"plan.txt", full, kMsgUnknownDrawingFormat},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The prompts are compared as a whole list, so the message of the previous case must not
    // remain in it.
    Dialogs->ClearRecords();
    Files = {Write(c.Name, c.Bytes)};
    Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
    EXPECT_EQ(LayerCount("WALL"), 2);
    EXPECT_EQ(LayerCount("OTHER"), 0);
    EXPECT_EQ(Drawing->GetVisibleLayerNames(), std::vector<std::string>{"WALL"});
    EXPECT_TRUE(State().GetOption(3));
    EXPECT_EQ(Display->Logic.GetTree().GetRoot(0)->GetChildCount(), 1);
    EXPECT_EQ(Prompts(), std::vector<std::string>{c.Message});
    // A refused file is not offered again.
    EXPECT_EQ(MXTCADImportActions::LastDrawingFile(), Box / "plan.dxf");
  }
  // An insert of a bad file changes nothing either.
  Files = {Write("more.txt", full)};
  Make<TMXTInsertCadEpureAction>("acInsertCadEpure").Execute();
  // The total is checked instead of one layer's count, so an object added on any layer would be
  // noticed.
  EXPECT_EQ(Drawing->GetEdoCount(), 2);
}

TEST_F(CadImportAction, ACancelledScaleBringsTheFileDialogBackAndACancelledFileEndsIt) {
  const std::string file = Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines));
  Files = {file, file};
  // The first scale answer cancels and the second accepts. The run therefore goes file, scale,
  // file, scale, which takes both queued files and gives two questions of each kind.
  Scales = {std::nullopt, 1.0};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  EXPECT_EQ(Questions.size(), 2u);
  EXPECT_EQ(ScaleQuestions, 2);
  EXPECT_EQ(LayerCount("WALL"), 2);

  // An empty path stands for a cancelled file dialog. The counters carry on from the first run:
  // file questions rise from 2 to 3, while scale questions stay at 2 because no file was chosen.
  Files = {""};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  EXPECT_EQ(Questions.size(), 3u);
  EXPECT_EQ(ScaleQuestions, 2);
  EXPECT_EQ(LayerCount("WALL"), 2);
}

TEST_F(CadImportAction, ARunningCommandOtherThanTheIdleSelectionIsCancelledFirst) {
  ImportView.Root = std::make_shared<TMXtNullCommandState>();
  // Cancelling the file dialog keeps the import from going further, which shows that the reset
  // does not depend on a file being chosen.
  Files = {""};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  EXPECT_EQ(ImportView.Resets, 1);
}

TEST_F(CadImportAction, AnInsertLandsBesideTheDrawingWithTheBottomsAligned) {
  Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  Files = {Write("part.dxf", DxfOfLines("PART", {{100, 200, 600, 200}, {100, 200, 100, 700}}))};
  Make<TMXTInsertCadEpureAction>("acInsertCadEpure").Execute();
  const TMXTBox3d wall = LayerBox("WALL");
  EXPECT_TRUE(ImportNear(wall.MinX, 0) && ImportNear(wall.MinY, 0)) << "the first one stays";
  const TMXTBox3d part = LayerBox("PART");
  // The drawing spans X from 0 to 2000 and the part starts at 3000, which leaves a gap of 1000.
  // The part's corner goes from (100, 200) to (3000, 0), a shift of +2900 and -200, so its far
  // corner (600, 700) lands at (3500, 500).
  EXPECT_TRUE(ImportNear(part.MinX, 3000) && ImportNear(part.MinY, 0))
      << part.MinX << "," << part.MinY;
  EXPECT_TRUE(ImportNear(part.MaxX, 3500) && ImportNear(part.MaxY, 500));
  // The insert adds its layer to those already shown; a plain import would have replaced the list.
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), (std::vector<std::string>{"WALL", "PART"}));
}

// The program's redisplay in a scene view: the ticked layers' objects show, and objects of a
// layer the user unticked wait hidden in the scene.
TEST_F(CadImportAction, InsertedObjectsOfAnUntickedLayerWaitHiddenWhileTheOthersShow) {
  MXTCADWiring::InstallCADContainerHook();
  // The floor shows drawings, as the view's display settings set it; the shipped type
  // dictionary has no drawing-layer type yet: one for the floor's kind, taken out at the end.
  if (State().GetCurElementType() == -1) State().SetCurElementType(1);
  State().SetCADTypesSwitch(true);
  // The entry is set for the current element type, so that type must be settled before this call.
  State().SetDisplayListEntry(State().GetCurElementType(), 90, true);
  auto dict = orva::TORVASysModelManager::Instance()
                  .GetSysModel(orva::kSysInfoFile)
                  ->FindTable("ElementTypeDict");
  ASSERT_NE(dict, nullptr);
  std::shared_ptr<zeb::IZEBRecord> typeRow;
  // The row is added only when the dictionary has none for 90. Otherwise typeRow stays null and
  // the cleanup below deletes nothing, so a row that was already there is kept.
  if (!dict->ByID(90)) {
    typeRow = dict->NewRecord();
    typeRow->SetValue("ElementTypeID", base::Variant(90));
    typeRow->SetAsString("FloorEnable", State().GetCurFloor()->GetAsString("FloorType"));
    typeRow = dict->Append(typeRow);
  }
  // The dictionary belongs to a system model that outlives this case. Deleting the row in a
  // destructor also covers the early returns of the ASSERT macros, which would skip a cleanup
  // written at the end.
  struct TDropRow {
    std::shared_ptr<zeb::IZEBTable> Table;
    std::shared_ptr<zeb::IZEBRecord> Row;
    ~TDropRow() {
      if (Row) Table->Delete(*Row);
    }
  } dropRow{dict, typeRow};
  TCADTestView view;
  view.ShowRegion(-100000, -100000, 100000, 100000);
  Container.SetEditorService(&view);

  Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  TMXTCADLayerTreeNode* wall = Display->Logic.GetTree().GetRoot(0)->GetChild(0);
  ASSERT_EQ(wall->GetCaption(), "WALL");
  // Unticked, and the floor redisplayed as the layer display's host does after a click.
  Display->Logic.ClickNode(wall);
  ASSERT_TRUE(Drawing->GetVisibleLayerNames().empty());
  Drawing->GetLayers()->RefreshDisplay(&view, Project.get());

  // Builds one file with a line on each of two layers: the generated text is cut before its first
  // ENDSEC, then a LINE on PART from (0, 0) to (1000, 0) and the closing records are appended. In
  // DXF, group 8 is the layer, 10 and 20 the start, 11 and 21 the end.
  const std::string both = DxfOfLines("WALL", {{0, 0, 1000, 0}});
  Files = {Write("more.dxf", both.substr(0, both.find("0\nENDSEC")) +
                                 "0\nLINE\n8\nPART\n10\n0\n20\n0\n"
                                 "11\n1000\n21\n0\n0\nENDSEC\n0\nEOF\n")};
  Make<TMXTInsertCadEpureAction>("acInsertCadEpure").Execute();
  // Inserting another WALL line must not tick WALL again; only the layer new to the drawing
  // becomes visible.
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), std::vector<std::string>{"PART"});
  ASSERT_EQ(LayerCount("WALL"), 3);
  ASSERT_EQ(LayerCount("PART"), 1);
  // Yields null both when the object has no scene object and when that is of another class, so the
  // null checks below cover the two together.
  const auto objectOf = [](TMXTCADElementDrawObj* edo) {
    return dynamic_cast<TMXTCADElementDrawObj3D*>(edo->GetSceneObjectIfAny());
  };
  TMXTCADElementDrawObj3D* part = objectOf(Drawing->GetLayerEdos("PART")->front());
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->GetVisible());
  // All three are checked, the two imported before the untick and the one inserted after it.
  for (TMXTCADElementDrawObj* edo : *Drawing->GetLayerEdos("WALL")) {
    TMXTCADElementDrawObj3D* object = objectOf(edo);
    ASSERT_NE(object, nullptr) << "every object has its scene object";
    EXPECT_FALSE(object->GetVisible());
    EXPECT_FALSE(object->LayerShown);
  }
}

TEST_F(CadImportAction, TheProgressCountsEachStageAndTheLogIsPausedMeanwhile) {
  struct TRecorder {
    std::vector<std::string> Stages;
    std::vector<int> Maxima;
    std::vector<bool> LogActive;
    int Closed = 0;
  };
  // Shared, because the progress object is destroyed when the import is done with it, while the
  // counts it recorded are read afterwards.
  auto recorder = std::make_shared<TRecorder>();
  auto log = std::dynamic_pointer_cast<zeb::TZEBCustomCommandLog>(Project->GetCommandLog());
  class TProgress : public IMXTCADImportProgress {
   public:
    TProgress(std::shared_ptr<TRecorder> r, std::shared_ptr<zeb::TZEBCustomCommandLog> l)
        : R(std::move(r)), L(std::move(l)) {}
    ~TProgress() override { ++R->Closed; }
    TMXTCADProgressSink GetSink() override {
      TMXTCADProgressSink sink;
      // The callback captures this, so the sink may only be used while its progress object lives.
      sink.Show = [this](int maximum, const std::string& hint) {
        R->Stages.push_back(hint);
        R->Maxima.push_back(maximum);
        // A missing log counts as active, so it cannot pass for a paused one in the comparison
        // below.
        R->LogActive.push_back(!L || L->Active());
      };
      return sink;
    }
    std::shared_ptr<TRecorder> R;
    std::shared_ptr<zeb::TZEBCustomCommandLog> L;
  };
  // The maker captures both pointers by value, so it stays usable even if it is still installed
  // when this function's locals are gone.
  MXTCADImportActions::SetProgressMaker(
      [recorder, log] { return std::make_unique<TProgress>(recorder, log); });
  Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  // The reading's window gets its text with its first step.
  EXPECT_EQ(recorder->Stages,
            (std::vector<std::string>{"", kProgressAdjustCad, kProgressCreateCad3D}));
  EXPECT_EQ(recorder->Maxima, (std::vector<int>{2, 4, 2}));
  ASSERT_NE(log, nullptr);
  // The log is paused while the file is read and the drawing adjusted, and is already active again
  // when the scene objects are created.
  EXPECT_EQ(recorder->LogActive, (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(log->Active());
  // One progress object serves all three stages; one for each stage would give 3.
  EXPECT_EQ(recorder->Closed, 1);
}

TEST_F(CadImportAction, ClearingAnsweredNoKeepsEverythingAndYesDeletesOnlyTheSideFile) {
  Files = {Write("plan.dxf", DxfOfLines("WALL", kImportPlanLines))};
  Make<TMXTImportCadEpureAction>("acImportCadEpure").Execute();
  const std::string sideFile = Write("审核工程CAD图.CADI", "kept until cleared");
  const std::string otherFile = Write("送审工程CAD图.CADI", "the other side's");
  auto& clear = Make<TMXTClearCadEpureAction>("acClearCadEpure");
  const TMXT2008Project* asked = nullptr;
  // Tells the action which file belongs to the project and records whom it was asked about. It
  // refers to locals of this case, so the action must not run after they are gone.
  clear.SetDrawingFileOf([&](const TMXT2008Project& project) {
    asked = &project;
    return sideFile;
  });

  clear.Execute();  // the default answer is No
  EXPECT_EQ(Prompts(), std::vector<std::string>{"是否删除当前CAD图形?"});
  EXPECT_EQ(LayerCount("WALL"), 2);
  EXPECT_TRUE(State().GetOption(3));
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), std::vector<std::string>{"WALL"});
  EXPECT_TRUE(std::filesystem::exists(sideFile));
  // After a No not even the running command is cancelled; the escape comes only with the Yes
  // below.
  EXPECT_EQ(ImportView.Escapes, 0);

  // The answer is queued for the next question only, so it must be set before the second run.
  Dialogs->QueueAnswer(base::kMrYes);
  clear.Execute();
  EXPECT_EQ(asked, Project.get());
  EXPECT_EQ(Drawing->GetEdoCount(), 0);
  EXPECT_FALSE(State().GetOption(3));
  EXPECT_TRUE(Drawing->GetVisibleLayerNames().empty());
  EXPECT_EQ(ImportView.Escapes, 1);
  // Clearing removes the objects but leaves the drawing with its known layers, here the axis
  // layer.
  EXPECT_NE(Drawing->GetLayers()->FindLayerByType(cadlt::Axis), nullptr);
  TMXTCADLayerTree& tree = Display->Logic.GetTree();
  ASSERT_EQ(tree.GetRootCount(), 1);
  EXPECT_EQ(tree.GetRoot(0)->GetCaption(), kCADLayerTreeRootCaption);
  EXPECT_EQ(tree.GetRoot(0)->GetChildCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(sideFile));
  // Guards against deleting by extension or folder: the other side's drawing has the same
  // extension and was written the same way, yet must remain.
  EXPECT_TRUE(std::filesystem::exists(otherFile));
}

TEST_F(CadImportAction, ClearingWithoutASideFileDeletesNoFile) {
  const std::string projectFile = Box / "A.CADI";
  Write("A.CADI", "beside the project");
  Dialogs->QueueAnswer(base::kMrYes);
  // No file lookup is set on this action. Even with a Yes, it must not work out a file to delete
  // from the project's own name.
  Make<TMXTClearCadEpureAction>("acClearCadEpure").Execute();
  EXPECT_TRUE(std::filesystem::exists(projectFile));
}

}  // namespace
}  // namespace mxt::test
