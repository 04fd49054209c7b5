// The layer display window on the sample plan drawing read through the DXF reader, the
// import's progress in the modelling progress window, and the previews of exported vector
// drawings painted through Qt.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/xml.h"
#include "cad/cad_converter.h"
#include "cad/cad_fixture.h"
#include "cad/cad_layer_names.h"
#include "cad/cad_layers.h"
#include "cad/cad_yvd_export.h"
#include "cad/dxf_reader.h"
#include "cad/gui/cad_import_progress.h"
#include "cad/gui/cad_layer_state_form.h"
#include "cad/gui/cad_layer_tree_model.h"
#include "cad/gui/cad_yvd_preview.h"
#include "edit/gui/model_progress_form.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/ui_service.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_lines.h"

#ifdef ZEB_PLANS_DIR
namespace mxt::test {
namespace {

using Names = std::vector<std::string>;

class CADLayerStateFormTest : public TCADDrawingTest {
 protected:
  // The sample plan read into the drawing as the import reads it, its progress in the
  // modelling progress window.
  void ImportPlan() {
    gui::TMXTCADImportProgress progress;
    TMXTCADProgressSink sink = progress.GetSink();
    auto setPosition = sink.SetPosition;
    sink.SetPosition = [&](int position, const std::string& hint) {
      setPosition(position, hint);
      QWidget* window = MXTProgressFrm::ProgressForm();
      ShownSteps += window != nullptr && window->isVisible() &&
                    MXTProgressFrm::ProgressBar()->value() == position &&
                    MXTProgressFrm::HintLabel()->text() == QString::fromUtf8(kCADProgressHint);
      ++Steps;
    };
    TMXTCADConverter converter(Drawing.get(), 1, 1, sink);
    ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(converter, Plan(), false));
    ProgressMaximum = MXTProgressFrm::ProgressBar()->maximum();
    EntityMax = converter.GetEntityMax();
  }
  static std::string Plan() { return std::string(ZEB_PLANS_DIR) + "/plan.dxf"; }
  Names DraftsmanLayers() const {
    Names names;
    for (const std::string& name : Drawing->GetLayerNames())
      if (!IsKnownLayerName(name)) names.push_back(name);
    return names;
  }
  static Names Captions(QAbstractItemModel& model, const QModelIndex& parent) {
    Names names;
    for (int row = 0; row < model.rowCount(parent); ++row)
      names.push_back(model.index(row, 0, parent).data().toString().toStdString());
    return names;
  }
  // A click on the node's check box, where the view's style draws it.
  static void ClickBox(QTreeView& view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    const QRect box =
        view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
  }

  int Steps = 0;
  int ShownSteps = 0;
  int ProgressMaximum = 0;
  int EntityMax = 0;
};

TEST_F(CADLayerStateFormTest, ImportProgressShowsInTheModellingProgressWindowUntilItEnds) {
  ImportPlan();
  EXPECT_GT(Steps, 100);
  EXPECT_EQ(ShownSteps, Steps) << "every step moved the bar and showed its text";
  EXPECT_EQ(ProgressMaximum, EntityMax);
  EXPECT_EQ(MXTProgressFrm::ProgressForm(), nullptr) << "closed when the import ended";
  EXPECT_GT(Drawing->GetEdoCount(), 100);
}

TEST_F(CADLayerStateFormTest, LayerDisplayOnThePlanDrawingFollowsClicksKeysAndCommands) {
  ImportPlan();
  const Names draftsman = DraftsmanLayers();
  for (const char* name : {"COLU", "WALL", "BEAM_TEXT", "TABLE"})
    EXPECT_NE(std::find(draftsman.begin(), draftsman.end(), name), draftsman.end()) << name;
  const int layersBefore = Drawing->GetLayers()->GetCount();
  const int knownBefore = layersBefore - static_cast<int>(draftsman.size());

  // The main window with the right dock, a main-window F7 action beside it.
  QMainWindow main;
  main.resize(900, 700);
  int mainF7 = 0;
  auto* action = new QAction(&main);
  action->setShortcut(QKeySequence(Qt::Key_F7));
  QObject::connect(action, &QAction::triggered, [&] { ++mainF7; });
  main.addAction(action);
  main.setCentralWidget(new QWidget(&main));
  auto& docks = orva::TORVAUiService::Instance().GetTBDockCenter();
  docks.RegisterDock("dkRight", &main, Qt::RightToolBarArea, -1);
  main.show();

  auto* form = new TMXTCadLayerStateForm(Drawing.get(), &main);
  QAbstractItemModelTester tester(form->GetTreeModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  IMXTCADLayerStateService& service = *form;
  service.ShowForm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  EXPECT_EQ(main.dockWidgetArea(form), Qt::RightDockWidgetArea);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("CAD图层显示"));

  // The first showing made the eighteen known layers and lists the draftsman's, all shown.
  EXPECT_EQ(Drawing->GetLayers()->GetCount() - layersBefore, 18 - knownBefore);
  QAbstractItemModel& model = *form->GetTreeView()->model();
  ASSERT_EQ(model.rowCount(), 1);
  const QModelIndex root = model.index(0, 0);
  EXPECT_EQ(root.data().toString(), QString::fromUtf8("CAD原始图层"));
  EXPECT_EQ(Captions(model, root), draftsman);
  EXPECT_EQ(root.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), draftsman);

  QApplication::processEvents();
  if (const char* png = std::getenv("CAD_LAYER_FORM_PNG")) main.grab().save(png);

  // Unchecking the root, by a click on its box, empties the visible names.
  ClickBox(*form->GetTreeView(), root);
  EXPECT_TRUE(Drawing->GetVisibleLayerNames().empty());
  EXPECT_EQ(model.index(0, 0, root).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // One layer's box checked: only it is shown, and the root is grey.
  const QModelIndex wall = model.index(
      static_cast<int>(std::find(draftsman.begin(), draftsman.end(), "WALL") - draftsman.begin()),
      0, root);
  ClickBox(*form->GetTreeView(), wall);
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), (Names{"WALL"}));
  EXPECT_EQ(root.data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  QApplication::processEvents();
  if (const char* png = std::getenv("CAD_LAYER_FORM_PNG"))
    main.grab().save(QString::fromUtf8(png) + ".grey.png");

  // Layers shown and hidden by commands flip their boxes.
  TMXTCADLayers& layers = *Drawing->GetLayers();
  const QModelIndex colu = model.index(0, 0, root);
  ASSERT_EQ(colu.data().toString(), QString::fromUtf8(draftsman[0]));
  layers.ShowLayer(nullptr, nullptr, false, layers.FindLayer(draftsman[0]));
  EXPECT_EQ(colu.data(Qt::CheckStateRole).toInt(), Qt::Checked);
  layers.HideLayer(nullptr, nullptr, false, layers.FindLayer("WALL"));
  EXPECT_EQ(wall.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // F7 in the window hides it; the main window's F7 does not fire.
  main.activateWindow();
  form->GetTreeView()->setFocus();
  QApplication::processEvents();
  QTest::keyClick(form->GetTreeView(), Qt::Key_F7);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(mainF7, 0);
  // Shown again it keeps its tree and the boxes the user left.
  service.ShowForm();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(model.rowCount(root), static_cast<int>(draftsman.size()));
  EXPECT_EQ(Drawing->GetVisibleLayerNames(), (Names{draftsman[0]}));

  docks.UnregisterDock("dkRight");
  delete form;
  EXPECT_FALSE(layers.OnLayerShownChanged) << "the freed window left the drawing";
}

// The previews the export appends: JPEG pictures of the drawing on white, of the asked sizes.
TEST_F(CADLayerStateFormTest, ExportedDrawingsCarryJpegPreviewsOfTheDrawing) {
  vde::RegisterVectorItemClasses();
  gui::InstallYvdPreviewRenderer();
  // A black square outline.
  Drawing->AddLine("A", 0, CADSegment(0, 0, 1000, 0), 0, 0);
  Drawing->AddLine("A", 0, CADSegment(1000, 0, 1000, 1000), 0, 0);
  Drawing->AddLine("A", 0, CADSegment(1000, 1000, 0, 1000), 0, 0);
  Drawing->AddLine("A", 0, CADSegment(0, 1000, 0, 0), 0, 0);
  const auto folder = std::filesystem::temp_directory_path() / "cad_yvd_preview";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "square.yvd").string();
  ASSERT_TRUE(TMXTYvdOperator::Export(file, Drawing.get(), nullptr));
  TMXTYvdOperator::SetPreviewRenderer(nullptr);

  base::TXmlDocument document;
  document.LoadFromFile(file);
  const struct {
    const char* Node;
    QSize Size;
  } kPreviews[] = {{"BigPicNode", {700, 480}}, {"SmallPicNode", {105, 105}}};
  for (const auto& preview : kPreviews) {
    SCOPED_TRACE(preview.Node);
    const std::string hex = document.DocumentElement().FindChild(preview.Node).Text();
    ASSERT_EQ(hex.substr(0, 1), " ");
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(hex).replace(' ', ""));
    EXPECT_EQ(hex.size(), static_cast<std::size_t>(bytes.size()) * 3);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(bytes, "JPG"));
    EXPECT_EQ(picture.size(), preview.Size);
    // White ground in the corner; the square's left side runs down the margin's edge.
    EXPECT_GT(qGray(picture.pixel(2, 2)), 200);
    const int w = preview.Size.width();
    const int h = preview.Size.height();
    // The square fills the height inside the margins and stands centred.
    const int side = (w - (h - 20)) / 2;
    int dark = 0;
    for (int x = side - 3; x <= side + 3; ++x) dark += qGray(picture.pixel(x, h / 2)) < 128;
    EXPECT_GT(dark, 0) << "no line near x " << side;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mxt::test
#endif
