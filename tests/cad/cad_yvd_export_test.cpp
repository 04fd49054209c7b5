// A drawing's lines and texts exported as a vector drawing: its layers, items, notes of moved
// objects, text heights undoing the import's factor, and the form chosen by the item count.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/xml.h"
#include "cad/cad_fixture.h"
#include "cad/cad_layers.h"
#include "cad/cad_yvd_export.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"

namespace mxt::test {
namespace {

// Each test gets a temporary folder for its own process, a dialog service that records the
// messages shown, and a preview renderer that draws nothing but notes its calls. The service and
// the renderer are set through global calls, so TearDown takes both back before the fixture goes.
class CADYvdExportTest : public TCADDrawingTest {
 protected:
  void SetUp() override {
    TCADDrawingTest::SetUp();
    vde::RegisterVectorItemClasses();
    // The process id keeps test programs running at the same moment from deleting each other's
    // files.
    Folder = std::filesystem::temp_directory_path() / ("cad_yvd_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    Dialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Dialogs);
    // A stand-in for the window side's painter: the sizes asked for, and a few bytes.
    TMXTYvdOperator::SetPreviewRenderer([this](vde::TVectorDrawing& drawing, int w, int h) {
      Previews.push_back({w, h});
      BackColors.push_back(drawing.BackColor());
      return std::string("\xFF\xD8\x0A", 3);
    });
  }
  void TearDown() override {
    // The renderer holds this fixture's address through its captured this; left set, a later
    // export would write into a destroyed object.
    TMXTYvdOperator::SetPreviewRenderer(nullptr);
    base::SetDialogService(nullptr);
    std::filesystem::remove_all(Folder);
    TCADDrawingTest::TearDown();
  }
  std::string File(const char* name) const { return (Folder / name).string(); }
  // A drawing whose options carry a text height rate.
  std::unique_ptr<TMXTCADEdoContainer> DrawingWithRate(double rate) {
    auto model = Engine()->CreateModel(false);
    auto schema = model->CreateDatabase("Business")->CreateTable("CADOptions")->Schema();
    Key(*schema, "ID");
    Data(*schema, "CADTextHeightRate", kFloat);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("Business", "CADOptions"), {{"ID", 1}, {"CADTextHeightRate", rate}});
    // The container is handed the address of RateSource, a member of the fixture, so the source is
    // still there when the returned drawing is exported.
    RateSource.Model = model;
    return std::make_unique<TMXTCADEdoContainer>(nullptr, false, Floors, &RateSource);
  }
  std::unique_ptr<vde::TVectorDrawing> Read(const std::string& file) {
    auto drawing = std::make_unique<vde::TVectorDrawing>();
    // EXPECT, since ASSERT returns without a value and does not compile in a function that returns
    // one; after a failed load the caller still gets a drawing object.
    EXPECT_TRUE(drawing->LoadFromFile(file));
    return drawing;
  }

  std::filesystem::path Folder;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs;
  std::vector<std::pair<int, int>> Previews;
  std::vector<std::int32_t> BackColors;
  TMXTZEBDataSource RateSource;
};

TEST_F(CADYvdExportTest, NothingToExportWritesNothing) {
  const std::string file = File("empty.yvd");
  Drawing->FindOrCreateLayer("A", 0);
  EXPECT_FALSE(TMXTYvdOperator::Export(file, Drawing.get(), nullptr)) << "layers without objects";
  Line("A", 0, 0, 10, 0);
  // A null choice means the whole drawing, an empty list means no objects: the line just added is
  // not exported here.
  const std::vector<TMXTCADElementDrawObj*> none;
  EXPECT_FALSE(TMXTYvdOperator::Export(file, Drawing.get(), &none)) << "an empty choice";
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(Previews.empty());
}

TEST_F(CADYvdExportTest, TextHeightsUndoTheImportFactor) {
  // The figures fit Height / 2.55 × 3 / Rate, rounded: 300 gives 352.9 and so 353, and 2.55 at
  // rate 3 gives 0.85 and so 1. 1e9 stops at 32767, the top of a signed 16-bit number, and a rate
  // of 0 counts as 1 instead of dividing by zero.
  const struct {
    double Height;
    double Rate;
    int Font;
  } kCases[] = {{2.55, 1, 3}, {2.55, 3, 1}, {300, 1, 353}, {1e9, 1, 32767}, {2.55, 0, 3}};
  for (const auto& c : kCases) {
    EXPECT_EQ(TMXTYvdOperator::FontHeightOf(c.Height, c.Rate), c.Font) << c.Height << " " << c.Rate;
  }
  // Through the drawing's own options.
  for (const double rate : {1.0, 3.0}) {
    auto drawing = DrawingWithRate(rate);
    Text("A", "KZ1", 0, 0, 2.55, drawing.get());
    const std::string file = File("rate.yvd");
    ASSERT_TRUE(TMXTYvdOperator::Export(file, drawing.get(), nullptr));
    auto read = Read(file);
    ASSERT_EQ(read->GetItemCount(), 1);
    auto* text = dynamic_cast<vde::TVectorText*>(read->GetItem(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->FontHeight(), rate == 1.0 ? 3 : 1);
  }
}

TEST_F(CADYvdExportTest, ItemsKeepTheirLayersAndMovedOnesNoteWhereTheyCameFrom) {
  TMXTCADLineEDO* moved = Line("A", 0, 0, 10, 0);
  auto arcShape = std::make_unique<TMXTLineShape>();
  arcShape->SetLine(std::make_unique<geom::THVNArc2d>(
      geom::THVNVector2d{10, 0}, 5.0, geom::THVNArcType::CCW, geom::THVNVector2d{0, 0}));
  Drawing->AddLine("0", 3, std::move(arcShape), 0x00FF00, 2.5);
  TMXTCADTextEDO* label = Text("A", "KL1(3) 300×600", 5, 5, 2.55);
  TMXTCADLayer* known = Drawing->FindOrCreateLayer("MXT-KL|梁边线", cadlt::BeamBorder);
  // The line is taken off A before it is put on the known layer, so it hangs on one layer at a
  // time. Its origin stays A, which is what the exported note tells.
  moved->GetCADLayer()->RemoveEdo(moved);
  known->AddEdo(moved);

  const std::string file = File("all.yvd");
  ASSERT_TRUE(TMXTYvdOperator::Export(file, Drawing.get(), nullptr));
  auto read = Read(file);
  ASSERT_EQ(read->GetItemCount(), 3);
  // The drawing's own layer 0 first, then the CAD layers in order (CAD layer 0 is layer 0);
  // items follow the CAD layers.
  std::vector<std::string> layers;
  for (int i = 0; i < read->Layers().GetCount(); ++i)
    layers.push_back(read->Layers().GetLayer(i)->Name());
  EXPECT_EQ(layers, (std::vector<std::string>{"0", "A", "MXT-KL|梁边线"}));
  // The line was drawn first but now hangs on the last CAD layer. Going through A, 0 and the known
  // layer gives the text as item 0, the arc as item 1 and the line as item 2.
  const auto* arc = dynamic_cast<vde::TVectorArc*>(read->GetItem(1));
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->Layer()->ID(), 0);
  EXPECT_EQ(arc->Radius(), 5.0);
  EXPECT_EQ(arc->ArcType(), 1);
  EXPECT_EQ(arc->Color(), 0x00FF00);
  const auto* text = dynamic_cast<vde::TVectorText*>(read->GetItem(0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), "KL1(3) 300×600");
  EXPECT_EQ(text->Layer()->Name(), "A");
  EXPECT_EQ(text->Note(), "");
  const auto* line = dynamic_cast<vde::TVectorLine*>(read->GetItem(2));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Layer()->Name(), "MXT-KL|梁边线");
  EXPECT_EQ(line->Note(), "MXT-OL|A");
  EXPECT_EQ(line->EndPt().X, 10);

  // A chosen set: every layer still comes along, only the chosen objects do.
  const std::vector<TMXTCADElementDrawObj*> chosen{label};
  ASSERT_TRUE(TMXTYvdOperator::Export(file, Drawing.get(), &chosen));
  read = Read(file);
  EXPECT_EQ(read->GetItemCount(), 1);
  EXPECT_EQ(read->Layers().GetCount(), 3);
  EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(CADYvdExportTest, PreviewsFollowTheXMLFormUpToItsItemLimit) {
  auto drawing = NewDrawing(true);
  // Exactly the limit, which still counts as the XML form; the line added later is the first one
  // over it.
  for (int i = 0; i < kYvdXmlItemLimit; ++i) Line("A", i, 0, i, 10, drawing.get());
  const std::string file = File("large.yvd");
  ASSERT_TRUE(TMXTYvdOperator::Export(file, drawing.get(), nullptr));
  base::TXmlDocument document;
  document.LoadFromFile(file);
  const base::TXmlNode root = document.DocumentElement();
  const int count = root.ChildCount();
  // The pictures are the last two children, counted from the end; with fewer than two the index
  // would be negative.
  ASSERT_GE(count, 2);
  EXPECT_EQ(root.Child(count - 2).Name(), "BigPicNode");
  // The renderer's three bytes come back as hex pairs, each with a space before it.
  EXPECT_EQ(root.Child(count - 2).Text(), " FF D8 0A");
  EXPECT_EQ(root.Child(count - 1).Name(), "SmallPicNode");
  EXPECT_EQ(Previews, (std::vector<std::pair<int, int>>{{700, 480}, {105, 105}}));
  EXPECT_EQ(BackColors, (std::vector<std::int32_t>{0xFFFFFF, 0xFFFFFF}));

  Previews.clear();
  Line("A", 0, 20, 10, 20, drawing.get());
  ASSERT_TRUE(TMXTYvdOperator::Export(file, drawing.get(), nullptr));
  const std::string bytes = base::ReadFileBytes(file);
  // rfind from position 0 can match just at the start, so a result other than 0 means the file
  // does not open with an XML declaration.
  EXPECT_NE(bytes.rfind("<?xml", 0), 0u) << "one item more: the binary form";
  EXPECT_EQ(bytes.find("BigPicNode"), std::string::npos);
  EXPECT_TRUE(Previews.empty());
  EXPECT_EQ(Read(file)->GetItemCount(), kYvdXmlItemLimit + 1);
}

TEST_F(CADYvdExportTest, AFileThatCannotBeWrittenIsReported) {
  Line("A", 0, 0, 10, 0);
  const std::string blocked = File("no/such/folder/x.yvd");
  EXPECT_FALSE(TMXTYvdOperator::Export(blocked, Drawing.get(), nullptr));
  EXPECT_EQ(Dialogs->Texts().size(), 1u);
}

}  // namespace
}  // namespace mxt::test
