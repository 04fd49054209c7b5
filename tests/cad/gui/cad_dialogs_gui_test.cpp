// The three CAD dialogs as the drawing commands reach them, through the hooks the program
// installs at start-up, driven through their widgets: the scale of an import typed badly and
// then well, the identification options restored to their defaults and cancelled, and the
// chooser of the supplementary-line layer clicked and closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_dialog_actions.h"
#include "cad/cad_options.h"
#include "cad/cad_scale.h"
#include "cad/gui/cad_command_dialogs.h"
#include "cad/gui/cad_option_form.h"
#include "cad/gui/cad_scale_form.h"
#include "cad/gui/cad_sel_known_layer_form.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/gui/qt_text.h"
#include "model/core/takeoff_fixture.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/gui/record_grid.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/record_grid_setting.h"

namespace mxt::test {
namespace {

// Acts on the modal dialog of type TForm once it is up, while the caller waits in its exec.
template <class TForm>
void CadDialogWhenShown(std::function<void(TForm&)> act, int tries = 200) {
  // The timer is armed before the caller opens its dialog and fires inside that dialog's own event
  // loop. The act is captured by value because this function returns long before the timer fires;
  // whatever the act itself refers to must outlive the dialog.
  QTimer::singleShot(20, [act, tries] {
    if (auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget())) {
      act(*form);
    } else if (tries > 0) {
      // Each retry waits another 20 ms and uses up one try, so the default of 200 gives the dialog
      // about four seconds to appear. A modal window of another type also counts as not up yet.
      CadDialogWhenShown<TForm>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the dialog did not show";
    }
  });
}

// Kept for looking at, in ZEB_SCREENSHOT_DIR when set.
void CadDialogShot(QWidget& widget, const char* name) {
  const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
  if (!folder) return;
  // Pending layout and paint events are handled first, so the picture shows the widget's present
  // state.
  QApplication::processEvents();
  widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Holds the set-up common to the dialog tests: message prompts go to a service that answers by
// itself and keeps the texts, so a warning raised inside a dialog does not block the test.
class CadDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Prompts = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Prompts);
    gui::InstallCadCommandDialogs();
  }
  // The hooks and the dialog service are global state that outlives the fixture, so they are
  // cleared here to keep one test's dialogs out of the next.
  void TearDown() override {
    MXTCadCommandHooks::SetAskFile(nullptr);
    MXTCadCommandHooks::SetInputBox(nullptr);
    MXTCadCommandHooks::SetAskScale(nullptr);
    MXTCadCommandHooks::SetShowCADOptions(nullptr);
    MXTCadCommandHooks::SetKnownLayerChooser(nullptr);
    base::SetDialogService(nullptr);
  }
  std::shared_ptr<base::TAnsweringDialogService> Prompts;
};

// One dialog is used for both entries: 11:1 is refused with a message and leaves it open, then
// 2:200 is accepted. A second dialog is cancelled to show that the caller's value is left alone.
TEST_F(CadDialogs, ScaleStaysOpenOnABadScaleAndGivesTheGoodOne) {
  bool offered = false, stayedOpen = false;
  std::vector<std::string> prompts;
  CadDialogWhenShown<gui::TMXTCadScaleForm>([&](gui::TMXTCadScaleForm& form) {
    offered = form.windowTitle() == QString::fromUtf8("请输入原图比例") &&
              form.edtScale()->text() == "1:1" && form.edtScale()->selectedText() == "1:1";
    // Typing replaces the selected text.
    QTest::keyClicks(form.edtScale(), "11:1");
    QTest::mouseClick(form.btnOK(), Qt::LeftButton);
    QApplication::processEvents();
    stayedOpen = form.isVisible();
    // Copied while the dialog is still up, so the list holds what the refused scale alone brought
    // up.
    prompts = Prompts->Texts();
    CadDialogShot(form, "cad_scale");
    // The refused text is selected again so that the next keys replace it instead of joining it.
    form.edtScale()->selectAll();
    QTest::keyClicks(form.edtScale(), "2:200");
    QTest::mouseClick(form.btnOK(), Qt::LeftButton);
  });
  double ratio = 0;
  // Blocks until the dialog ends, which keeps the locals captured by reference above valid while
  // the act runs.
  ASSERT_TRUE(MXTCadCommandHooks::AskScale(ratio));
  EXPECT_TRUE(offered);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(prompts, (std::vector<std::string>{kMsgCadScaleTooSmall}));
  // The ratio is the second number over the first: 2:200 gives 200 / 2 = 100, while the refused
  // 11:1 would give about 0.09.
  EXPECT_DOUBLE_EQ(ratio, 100);

  CadDialogWhenShown<gui::TMXTCadScaleForm>(
      [](gui::TMXTCadScaleForm& form) { QTest::mouseClick(form.btnCancel(), Qt::LeftButton); });
  // A value no earlier step produced, so an unwanted write on cancel would show.
  ratio = 7;
  EXPECT_FALSE(MXTCadCommandHooks::AskScale(ratio));
  EXPECT_EQ(ratio, 7);
}

// The options of a project written by hand: every field the shipped layout shows, and a
// defaults table with only the key and the four door codes.
class CadOptionDialog : public CadDialogs {
 protected:
  // The base set-up runs first, since it installs the hooks and prompts these tests rely on. Both
  // schemas are laid out before the model is set to Ready, and the rows are added after that.
  void SetUp() override {
    CadDialogs::SetUp();
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto options = db->CreateTable(kCADOptionsTable)->Schema();
    // The key is added first and the codes next, so field 0 is ID and fields 1 to 4 are the four
    // door codes; the tests compare by these positions.
    Key(*options, "ID");
    for (const char* code : kCodes) Data(*options, code, kShort);
    for (const char* number : kNumbers) Data(*options, number, kInt);
    Data(*options, "CADTextHeightRate", kFloat);
    auto defaults = db->CreateTable(kCADDefaultOptionsTable)->Schema();
    Key(*defaults, "ID");
    for (int i = 0; i < 4; ++i) Data(*defaults, kCodes[i], kShort);
    Model->SetState(zeb::TZEBState::Ready);
    auto table = Model->FindTable("Business", kCADOptionsTable);
    Record = table->NewRecord();
    // Every code gets its own value, X0 for the door, X1 for the window and so on to X21, so no
    // two clash until a test makes them.
    for (int i = 0; i < static_cast<int>(std::size(kCodes)); ++i)
      Record->SetAsString(kCodes[i], std::string("X") + std::to_string(i));
    for (const char* number : kNumbers) Record->SetAsInteger(number, 100);
    Record->SetAsFloat("CADTextHeightRate", 1.0);
    table->Append(Record);
    auto defaultRows = Model->FindTable("Business", kCADDefaultOptionsTable);
    AddRow(*defaultRows, {{"ID", 1},
                          {"CADDoorCode", "M"},
                          {"CADWindowCode", "C"},
                          {"CADDoorWinCode", "MC"},
                          {"CADOpeningCode", "DK"}});
    Options = std::make_unique<TMXTCADOptions>(table);
    grids::TZEBRecordGridSettingXMLReader::LoadFromFile(
        base::IncludeTrailingPathDelimiter(base::GetExePath()) + kCADOptionsSettingFile, Setting);
  }
  // A snapshot of every field as text in schema order, so that two states of the record can be
  // compared whole or by range.
  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    for (int i = 0; i < Record->FieldCount(); ++i) values.push_back(Record->GetAsString(i));
    return values;
  }
  // Finds the row by the field its cell in column 1 edits, which keeps the tests independent of
  // the row order in the layout file. Gives -1 when no row edits the field.
  int RowOf(const std::string& field) const {
    for (int r = 0; r < Setting.GetRowCount(); ++r)
      if (Setting.GetCellSetting(1, r)->GetEditFieldName() == field) return r;
    return -1;
  }

  // The order matters: the first four entries are also the fields of the defaults table, and the
  // position of each gives its starting value.
  static constexpr const char* kCodes[] = {
      "CADDoorCode",    "CADWindowCode", "CADDoorWinCode", "CADOpeningCode", "CADAZCode",
      "CADDZCode",      "CADGZCode",     "CADKZCode",      "CADKZZCode",     "CADCTLCode",
      "CADDKLCode",     "CADFCLCode",    "CADFLLCode",     "CADKLCode",      "CADKZLCode",
      "CADLCode",       "CADJZLCode",    "CADLLCode",      "CADFZLCode",     "CADIsolatedFDCode",
      "CADPileCapCode", "CADPileCode"};
  static constexpr const char* kNumbers[] = {"CADBeamOutLineExtendLen",
                                             "CADBeamSupportExtend",
                                             "CADDoorAboveFloorHeight",
                                             "CADWinAboveFloorHeight",
                                             "CADOpeningAboveFloorHeight",
                                             "CADIsolatedFDHeight",
                                             "CADPileCapHeight",
                                             "CADPileHeight",
                                             "CADNoLabelBeamMaxWidth",
                                             "CADWallIntExtTol",
                                             "CADWallIntWinHor",
                                             "CADWallIntWinVer",
                                             "CADWallWidthTol"};

  std::shared_ptr<zeb::IZEBModel> Model;
  // The dialog works on this same record, so its changes can be read here while it is still open.
  std::shared_ptr<zeb::IZEBRecord> Record;
  std::unique_ptr<TMXTCADOptions> Options;
  grids::TZEBRecordGridSetting Setting;
};

TEST_F(CadOptionDialog, DefaultsThenCancelLeaveTheOptionsAsTheyWere) {
  const auto before = Values();
  std::string hintOfWindowRow;
  std::vector<std::string> prompts;
  // Each flag starts at the value that fails its check, so an act that never ran cannot pass
  // unnoticed.
  bool stayedOpen = false, groupRowEditable = true;
  std::vector<std::string> afterDefaults;
  CadDialogWhenShown<gui::TMXTCADOptionFrm>([&](gui::TMXTCADOptionFrm& form) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto& grid = form.grgOptionsGrid()->InnerGrid();
    // Row 6 is expected to be a group row: either it takes no focus or it opens no editor, and
    // both give false.
    groupRowEditable = grid.FocusCell(1, 6, grids::TMoveReason::mrProgram) && grid.ShowEditor();
    // The window code takes the door's code: OK refuses it and the dialog stays.
    const int windowRow = RowOf("CADWindowCode");
    const bool focused = grid.FocusCell(1, windowRow, grids::TMoveReason::mrProgram);
    hintOfWindowRow = orva::FromQ(form.lblFormatHint()->text());
    // Focusing the cell may already have opened the editor, so it is asked for only when it is not
    // up.
    auto* edit = focused && (grid.EditorMode() || grid.ShowEditor())
                     ? dynamic_cast<QLineEdit*>(grid.Editor())
                     : nullptr;
    if (!edit) {
      ADD_FAILURE() << "no editor on the window code";
      // The dialog has to be ended before leaving, or the ShowCADOptions call below would keep
      // waiting.
      form.reject();
      return;
    }
    edit->clear();
    QTest::keyClicks(edit, "X0");
    // Return enters the code in the cell before OK is clicked; the second dialog below leaves this
    // step out.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::mouseClick(form.btnOK(), Qt::LeftButton);
    QApplication::processEvents();
    stayedOpen = form.isVisible();
    prompts = Prompts->Texts();
    QTest::mouseClick(form.btnResetItem(), Qt::LeftButton);
    // Read before Cancel, which shows that the defaults reach the record at once and that Cancel
    // has real changes to undo.
    afterDefaults = Values();
    CadDialogShot(form, "cad_options");
    QTest::mouseClick(form.btnCancel(), Qt::LeftButton);
  });
  EXPECT_FALSE(MXTCadCommandHooks::ShowCADOptions(Record, Setting, *Options));
  EXPECT_FALSE(groupRowEditable);
  EXPECT_NE(hintOfWindowRow.find("C,GC"), std::string::npos) << hintOfWindowRow;
  EXPECT_EQ(prompts, (std::vector<std::string>{kMsgCADDuplicateDoorCode}));
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(afterDefaults.size(), before.size());
  // The defaults set the four door codes and nothing after them.
  EXPECT_EQ((std::vector<std::string>(afterDefaults.begin() + 1, afterDefaults.begin() + 5)),
            (std::vector<std::string>{"M", "C", "MC", "DK"}));
  // From field 5 on nothing may differ. The window code typed as X0 lies before that, at field 2,
  // where the default C has replaced it.
  EXPECT_EQ((std::vector<std::string>(afterDefaults.begin() + 5, afterDefaults.end())),
            (std::vector<std::string>(before.begin() + 5, before.end())));
  EXPECT_EQ(Values(), before) << "Cancel restores every field";

  // Defaults and OK keep them, and a code still being typed when OK is pressed counts.
  CadDialogWhenShown<gui::TMXTCADOptionFrm>([this](gui::TMXTCADOptionFrm& form) {
    // Cancel has brought back the X values, so the defaults are applied afresh before the window
    // code is changed.
    QTest::mouseClick(form.btnResetItem(), Qt::LeftButton);
    auto& grid = form.grgOptionsGrid()->InnerGrid();
    grid.setFocus();
    if (grid.FocusCell(1, RowOf("CADWindowCode"), grids::TMoveReason::mrProgram) &&
        (grid.EditorMode() || grid.ShowEditor()))
      if (auto* edit = dynamic_cast<QLineEdit*>(grid.Editor())) {
        edit->setFocus();
        edit->clear();
        // No Return follows, so GC is still in the open editor when OK is clicked. It differs from
        // the default C, which tells a kept entry from a lost one.
        QTest::keyClicks(edit, "GC");
      }
    QTest::mouseClick(form.btnOK(), Qt::LeftButton);
    if (form.isVisible()) {
      ADD_FAILURE() << "OK did not end the dialog";
      form.reject();
    }
  });
  EXPECT_TRUE(MXTCadCommandHooks::ShowCADOptions(Record, Setting, *Options));
  EXPECT_EQ(Record->GetAsString("CADDoorCode"), "M");
  EXPECT_EQ(Record->GetAsString("CADWindowCode"), "GC");
}

TEST_F(CadDialogs, ChooserOffersTheKnownLayersAndReportsClickAndClose) {
  MXTCadCommandHooks::IMXTCADKnownLayerChooser* chooser = MXTCadCommandHooks::KnownLayerChooser();
  auto* form = gui::TMXTCADSelKnownLayerForm::Instance();
  ASSERT_EQ(chooser, form) << "one chooser for the program";
  std::vector<int> clicked;
  int closed = 0;
  // The callbacks refer to locals of this test while the form lives on after it, hence the
  // unbinding at the end.
  chooser->Bind([&](std::uint8_t type) { clicked.push_back(type); }, [&] { ++closed; });
  // This window is not modal: the call returns at once, so the test goes on directly without the
  // timer helper.
  chooser->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("请选择补线的图层"));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_EQ(form->lbLayers()->count(), 15);
  EXPECT_EQ(chooser->CurrentLayerType(), 1) << "the first item is current";

  QListWidget* list = form->lbLayers();
  // The click is sent to the viewport because the item rectangle is given in its coordinates and
  // the list takes its mouse events there.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(6)).center());
  EXPECT_EQ(list->item(6)->text(), QString::fromUtf8("门窗洞标识"));
  // The callback receives the layer type and not the row: row 6 reports 9, just as the first row
  // stands for type 1.
  EXPECT_EQ(clicked, (std::vector<int>{9}));
  EXPECT_EQ(chooser->CurrentLayerType(), 9);
  CadDialogShot(*form, "cad_known_layer");

  chooser->Hide();
  EXPECT_EQ(closed, 0) << "hiding is no closing";
  // Shown again so that the close that follows acts on a visible window, with the closed count
  // still at 0.
  chooser->Show();
  form->close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(chooser->IsShown());
  EXPECT_EQ(MXTCadCommandHooks::KnownLayerChooser(), form) << "closed, not freed";
  chooser->Bind(nullptr, nullptr);
}

}  // namespace
}  // namespace mxt::test
