// The quantity-expression viewer on side A of the generated sample, opened as a comparison
// opens its sides: a wall's expressions as the store keeps them, the rules behind its volume
// (whose library rule chooses with IIF), the radio buttons, the calculator, and the
// expression strategy's choice among picked elements.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/math_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "framework/system_model_source.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "projects/container_fixture.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"
#include "report/gui/show_edo_expr_form.h"
#include "report/gui/test_app.h"
#include "report/show_edo_strategy.h"

namespace {

namespace fs = std::filesystem;

// Each test opens its own copy of the sample's container as Side and reads records through Model;
// the sample classes are started once for the whole suite. The helpers find drawn elements by
// type, make a viewer over Side and read its boxes and rule table back. Many checks compare what
// the form shows with what Side's quantity manager returns for the same element, so they depend
// little on fixed numbers from the sample.
class ExprViewerOnSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mxt::test::StartSampleClasses(); }
  static void TearDownTestSuite() { mxt::test::StopSampleClasses(); }
  void SetUp() override {
    report_gui_test::App();
    // This comes before the project is opened, and TearDown mirrors it: Side is released first,
    // then the sides are stopped.
    mxt::test::StartSampleSides(Box, Dialogs);
    const std::string file = Box / "A.MXT9";
    // A copy in the sandbox is opened, so a test cannot change the sample output that the next
    // test copies again.
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("A"), file);
    Side = mxt::TMXT2008Project4VPQ::Create(file, nullptr, nullptr, false);
    Model = Side->GetModel();
  }
  void TearDown() override {
    Side.reset();
    mxt::test::StopSampleSides();
  }

  std::unique_ptr<lur::TShowEDOQtyExprForm> MakeForm() {
    // The form gets plain pointers to Side and its quantity manager, so it must be gone before
    // TearDown releases Side. The tests keep it in a local variable for that reason.
    return std::make_unique<lur::TShowEDOQtyExprForm>(
        nullptr, false, 0, &Side->GetQtyManager(), Side.get(), Model->DatabaseByName("Business"));
  }
  // The drawn elements of a type, in drawn-row order.
  std::vector<mxt::TMXTElementDrawObj*> EdosOfType(int type) const {
    std::vector<mxt::TMXTElementDrawObj*> edos;
    auto draws = Model->FindTable("Business", "ElementDrawObj");
    auto elements = Model->FindTable("Business", "Element");
    for (int i = 0; i < draws->Count(); ++i) {
      // A drawn row names its element by ElementID, and the type is stored on the element. Rows
      // without an element, and rows for which the container loads no object, are skipped, so the
      // list can be shorter than the drawn rows suggest.
      auto element = elements->ByID(draws->Item(i)->GetAsInteger("ElementID"));
      if (!element || element->GetAsInteger("ElementTypeID") != type) continue;
      if (auto* edo = Side->GetEDOContainer()->LoadEDOByID(draws->Item(i)->ID()))
        edos.push_back(edo);
    }
    return edos;
  }
  // A wall with a bill volume (not a virtual one).
  mxt::TMXTElementDrawObj* Wall() {
    for (auto* edo : EdosOfType(0)) {
      const auto& props = edo->GetPropValues();
      // The Type field is looked up before it is read, because an element's properties may lack
      // it. A wall without properties or without that field is not ruled out here.
      if (props && props->FindField("Type") && props->GetInteger("Type") == 255) continue;
      // The first wall with a stored TJ expression is returned. If there is none the result is
      // null, which the tests assert against before they use it.
      for (const auto& r : Side->GetQtyManager().GetReportQty(true, edo->GetEDOID()))
        if (r.Code == "TJ" && r.HasExpression) return edo;
    }
    return nullptr;
  }
  static std::vector<std::string> Items(const QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
    return items;
  }
  std::vector<std::string> RuleNames(lur::TShowEDOQtyExprForm& form, const char* field) {
    std::vector<std::string> names;
    // Reads one field down the rows of the core's rule table, so calls with different fields
    // describe the same rules in the same order.
    auto table = form.Core().RuleTable();
    for (int i = 0; i < table->Count(); ++i) names.push_back(table->Item(i)->GetAsString(field));
    return names;
  }
  void Shoot(QWidget& widget, const char* name) {
    // Does nothing unless the variable names a folder. The folder must exist already, because
    // saving an image does not create it.
    if (const char* dir = std::getenv("REPORT_SCREENSHOTS")) {
      QApplication::processEvents();
      widget.grab().save(QString::fromUtf8(dir) + "/" + name);
    }
  }

  // Declared first and so destroyed last, after Model and Side, which were opened from the file
  // inside it.
  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> Side;
  std::shared_ptr<zeb::IZEBModel> Model;
};

TEST_F(ExprViewerOnSample, WallShowsItsStoredExpressionsAndTheRulesBehindTheChosenQuantity) {
  auto* wall = Wall();
  ASSERT_NE(wall, nullptr);
  auto form = MakeForm();
  form->ShowEDO(wall);
  form->show();

  // One entry for the wall; "[全部]" and one entry per stored bill quantity.
  const auto records = Side->GetQtyManager().GetReportQty(true, wall->GetEDOID());
  EXPECT_EQ(Items(*form->EntityBox()).size(), 1u);
  const auto quantities = Items(*form->QuantityBox());
  ASSERT_EQ(quantities.size(), records.size() + 1);
  EXPECT_EQ(quantities.front(), "[全部]");
  EXPECT_NE(std::find(quantities.begin(), quantities.end(), "体积(m3)"), quantities.end());
  // Every quantity's line: name, stored expression, value to 4 decimals and unit.
  const std::string text = form->ExprEdit()->toPlainText().toStdString();
  // Only the TJ lines are compared in full. The expected line takes the stored expression
  // unchanged and rounds just the value.
  for (const auto& r : records) {
    if (r.Code != "TJ") continue;
    EXPECT_NE(text.find("    体积=" + r.Expression + "=" + base::FRoundToStr(r.Quantity, 4) + "m3"),
              std::string::npos)
        << text;
  }
  // One text block to a record: a single element gets no header line here, unlike the entries in a
  // room's listing.
  EXPECT_EQ(form->ExprEdit()->document()->blockCount(), static_cast<int>(records.size()));
  Shoot(*form, "expr_viewer_all.png");

  // The volume alone: its rule reads IIF(Thickness>0, V, S*0.2) and the wall has a thickness,
  // so only the volume's internal rule is listed, not the area's of the other branch.
  const int volume = static_cast<int>(std::find(quantities.begin(), quantities.end(), "体积(m3)") -
                                      quantities.begin());
  form->QuantityBox()->setCurrentIndex(volume);
  // Setting the index from code does not emit activated, which Qt keeps for choices made by the
  // user, so the test emits it. The index is set first, as it would be after a real choice.
  emit form->QuantityBox()->activated(volume);
  QTest::mouseClick(form->ShowRulesButton(), Qt::LeftButton);
  EXPECT_TRUE(form->RulePanel()->isVisible());
  EXPECT_EQ(RuleNames(*form, "CalcRuleName"), (std::vector<std::string>{"墙体积计算"}));
  EXPECT_EQ(RuleNames(*form, "ReportName"), (std::vector<std::string>{"体积"}));
  // The deduction the side's rule row chose, named by the rule-item dictionary.
  auto rule = Model->FindTable("BQCalcRule", "InternalQtyCalcRule")->ByID(3);
  // The expected text is looked up in two steps, from rule 3 to its CalcRuleID and from that id to
  // the dictionary's Description, so the check follows the sample's data and not a fixed wording.
  auto item = Model->FindTable("Business", "InternalQtyCalcRuleItemDict")
                  ->ByID(rule->GetAsInteger("CalcRuleID"));
  EXPECT_EQ(RuleNames(*form, "DeductRelation"),
            (std::vector<std::string>{item->GetAsString("Description")}));
  Shoot(*form, "expr_viewer_rules.png");

  // The detail switch redraws and keeps the rules.
  QTest::mouseClick(form->DetailButton(), Qt::LeftButton);
  EXPECT_EQ(form->DetailButton()->text().toStdString(), "隐藏详细计算式");
  EXPECT_EQ(RuleNames(*form, "CalcRuleName"), (std::vector<std::string>{"墙体积计算"}));

  // The same wall again changes nothing: the chosen quantity and the rules stay.
  const QString before = form->ExprEdit()->toPlainText();
  form->ShowEDO(wall);
  EXPECT_EQ(form->QuantityBox()->currentIndex(), volume);
  EXPECT_EQ(form->ExprEdit()->toPlainText(), before);
  EXPECT_EQ(RuleNames(*form, "CalcRuleName").size(), 1u);

  // Closing hides the viewer and its rules; the side's model is untouched.
  int closed = 0;
  form->OnFormClose = [&] { ++closed; };
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(closed, 1);
  // isVisibleTo asks whether the panel would show if its form did. Plain isVisible would be false
  // merely because the form is hidden, and would prove nothing about the panel.
  EXPECT_FALSE(form->RulePanel()->isVisibleTo(form.get()));
  EXPECT_FALSE(Side->IsModified());
}

TEST_F(ExprViewerOnSample, RoomListsItsFinishesByTypeAndDrawsThemUnderIt) {
  const auto rooms = EdosOfType(32);
  ASSERT_FALSE(rooms.empty());
  auto* room = rooms.front();
  auto form = MakeForm();
  form->ShowEDO(room);
  const auto& entities = form->Core().Entities();
  ASSERT_GE(entities.size(), 2u) << "a room of the sample has finishes";
  EXPECT_EQ(entities.front().Text, lur::TShowEDOQtyExprCore::NameText(*room));
  // The room's own entry carries no objects, while the entries after it list their finishes. That
  // is why the loops below start at index 1.
  EXPECT_TRUE(entities.front().EDOs.empty());
  EXPECT_EQ(form->EntityBox()->count(), static_cast<int>(entities.size()));
  // Floor finishes first, then skirtings, dados, wall faces, ceilings ... in that type order.
  const std::vector<int> order{33, 38, 37, 36, 34, 35, 39, 46};
  // Holds a position in the order list, not a type number: type 38 followed by 37 goes from
  // position 1 to 2 and passes, the reverse fails. Equal positions pass too, since several entries
  // may share a type.
  std::size_t last = 0;
  for (std::size_t i = 1; i < entities.size(); ++i) {
    ASSERT_FALSE(entities[i].EDOs.empty());
    const auto at =
        std::find(order.begin(), order.end(), entities[i].EDOs.front()->GetElementTypeID()) -
        order.begin();
    // A type that is not in the list gives the position 8, the size of the list, and ends the test
    // here.
    ASSERT_LT(static_cast<std::size_t>(at), order.size());
    EXPECT_GE(static_cast<std::size_t>(at), last) << entities[i].Text;
    last = static_cast<std::size_t>(at);
  }
  // "[全部]" of the room: its own lines, then a header per finish entry.
  const std::string text = form->ExprEdit()->toPlainText().toStdString();
  // rfind with position 0 can match only at the start, so this says that the text begins with the
  // room's header.
  EXPECT_EQ(text.rfind(mxt::MXTElementDrawObj::GetElementTypeDescription(*room) + " : " +
                           entities.front().Text,
                       0),
            0u)
      << text;
  for (std::size_t i = 1; i < entities.size(); ++i)
    EXPECT_NE(
        text.find(mxt::MXTElementDrawObj::GetElementTypeDescription(*entities[i].EDOs.front()) +
                  " : " + entities[i].Text),
        std::string::npos)
        << entities[i].Text;
  EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << "blank lines collapse";
  Shoot(*form, "expr_viewer_room_all.png");

  // A finish alone: its own quantities.
  form->EntityBox()->setCurrentIndex(1);
  emit form->EntityBox()->activated(1);
  auto* finish = entities[1].EDOs.front();
  const auto records = Side->GetQtyManager().GetReportQty(true, finish->GetEDOID());
  EXPECT_GT(form->QuantityBox()->count(), 1);
  // Only bounds are checked: the box may list fewer quantities than the store keeps for the
  // finish, but no more than those and "[全部]".
  EXPECT_LE(form->QuantityBox()->count(), static_cast<int>(records.size()) + 1);
  EXPECT_NE(form->ExprEdit()->toPlainText().toStdString().find(entities[1].Text),
            std::string::npos);
  Shoot(*form, "expr_viewer_room.png");
}

TEST_F(ExprViewerOnSample, StripFoundationListsItsUnitsInModelOrder) {
  mxt::TMXTElementDrawObj* strip = nullptr;
  auto form = MakeForm();
  for (auto* edo : EdosOfType(51)) {
    // Whether a strip has units is seen only after the form has loaded it. The loop therefore
    // shows one strip after another and stops with the form still on the first that has more than
    // one entry; the checks below read that same form.
    form->ShowEDO(edo);
    if (form->Core().Entities().size() > 1) {
      strip = edo;
      break;
    }
  }
  ASSERT_NE(strip, nullptr) << "a strip foundation of the sample has units";
  const auto& entities = form->Core().Entities();
  EXPECT_TRUE(entities.front().EDOs.empty());
  int lastRow = -1;
  for (std::size_t i = 1; i < entities.size(); ++i) {
    auto* unit = entities[i].EDOs.front();
    const int row = unit->GetElementRecord()->Index();
    // Starting from -1 lets a unit in row 0 pass. Strict growth also rules out the same element
    // being listed twice.
    EXPECT_GT(row, lastRow) << entities[i].Text;
    lastRow = row;
  }
  // Each unit alone: its own volume.
  form->EntityBox()->setCurrentIndex(1);
  emit form->EntityBox()->activated(1);
  const auto records =
      Side->GetQtyManager().GetReportQty(true, entities[1].EDOs.front()->GetEDOID());
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(form->QuantityBox()->count(), static_cast<int>(records.size()) + 1);
  EXPECT_NE(form->ExprEdit()->toPlainText().toStdString().find(
                "=" + base::FRoundToStr(records.front().Quantity, 4)),
            std::string::npos);
}

TEST_F(ExprViewerOnSample, ElementWithoutQuantitiesListsOnlyAll) {
  const auto axes = EdosOfType(74);
  ASSERT_FALSE(axes.empty());
  auto form = MakeForm();
  form->ShowEDO(axes.front());
  EXPECT_EQ(Items(*form->QuantityBox()), (std::vector<std::string>{"[全部]"}));
  EXPECT_TRUE(form->ExprEdit()->toPlainText().isEmpty());
}

// BidMode 0 allows neither kind, 1 only bill, 2 only norm and 3 both. The chosen kind outlives its
// form: the next viewer starts with what the last one had when it closed. So each viewer lives in
// a block of its own, and the order of the blocks matters.
TEST_F(ExprViewerOnSample, BidModeSetsTheRadioButtonsAndTheKindSwitchesTheQuantities) {
  auto* wall = Wall();
  ASSERT_NE(wall, nullptr);
  // A project database that says only its bid mode.
  auto bidOnly = [](int mode) {
    orva::TSystemModelSource source;
    source.AddText(
        "database Business\ntable ProjInfo Kind=Property\nfield BidMode Integer Default=" +
            std::to_string(mode) + "\nrow\n",
        "bid.txt");
    return source.Build(*mxt::test::Engine());
  };
  auto formOf = [&](const std::shared_ptr<zeb::IZEBModel>& model) {
    // Only the database with the bid mode comes from the given model; the quantities still come
    // from Side.
    return std::make_unique<lur::TShowEDOQtyExprForm>(
        nullptr, false, 0, &Side->GetQtyManager(), Side.get(), model->DatabaseByName("Business"));
  };
  {
    auto form = formOf(bidOnly(0));
    EXPECT_FALSE(form->BillButton()->isEnabled() || form->NormButton()->isEnabled());
  }
  {
    auto form = formOf(bidOnly(1));
    EXPECT_TRUE(form->BillButton()->isChecked());
    EXPECT_FALSE(form->NormButton()->isEnabled());
  }
  {
    // A norm-only viewer closes with the norm kind ...
    auto form = formOf(bidOnly(2));
    EXPECT_TRUE(form->NormButton()->isChecked());
    EXPECT_FALSE(form->BillButton()->isEnabled());
  }
  // The viewers below need a sample that allows both kinds, so this is asserted before they are
  // made.
  ASSERT_EQ(Model->FindTable("Business", "ProjInfo")->Item(0)->GetAsInteger("BidMode"), 3);
  const auto bill = Side->GetQtyManager().GetReportQty(true, wall->GetEDOID());
  const auto norm = Side->GetQtyManager().GetReportQty(false, wall->GetEDOID());
  {
    // ... so the sample's viewer (both kinds) starts with norm; the bill button switches.
    auto form = MakeForm();
    EXPECT_TRUE(form->BillButton()->isEnabled() && form->NormButton()->isEnabled());
    EXPECT_TRUE(form->NormButton()->isChecked());
    form->ShowEDO(wall);
    EXPECT_EQ(form->QuantityBox()->count(), static_cast<int>(norm.size()) + 1);
    QTest::mouseClick(form->BillButton(), Qt::LeftButton);
    EXPECT_TRUE(form->Core().IsBill());
    EXPECT_EQ(form->QuantityBox()->count(), static_cast<int>(bill.size()) + 1);
  }
  // The previous viewer closed with bill chosen, so a new one over the same sample starts with
  // bill instead of norm.
  auto form = MakeForm();
  EXPECT_TRUE(form->BillButton()->isChecked());
}

TEST_F(ExprViewerOnSample, CalculatorDropsNotesAndShowsFourDecimals) {
  auto form = MakeForm();
  QTest::mouseClick(form->ManualButton(), Qt::LeftButton);
  EXPECT_EQ(form->ManualButton()->text().toStdString(), "隐藏手工算量");
  // Changing the text is enough to recalculate: 0.5 + 3.14159 is 3.64159, shown as 3.6416.
  form->ManualEdit()->setPlainText(".5+pi");
  EXPECT_EQ(form->ManualResult()->text().toStdString(), "3.6416");
  form->ManualEdit()->setPlainText("<墙长>2*3");
  // The note in angle brackets is taken out of the edit box itself, not just passed over in the
  // calculation. The result 6 shows no trailing zeros.
  EXPECT_EQ(form->ManualEdit()->toPlainText().toStdString(), "2*3");
  EXPECT_EQ(form->ManualResult()->text().toStdString(), "6");
  form->ManualEdit()->setPlainText("2*(");
  EXPECT_EQ(form->ManualResult()->text().toStdString(), "???");
}

// A window that records what the strategy asks of it.
class TRecordingExprWindow : public vpq::IVPQShowEdoExprWindow {
 public:
  // Keeps the elements in the order they arrive, so a test can see how often the window was asked
  // and with what.
  void ShowEDO(mxt::TMXTElementDrawObj* edo) override { Shown.push_back(edo); }
  void HideRulePanel() override { ++RulePanelHides; }
  bool IsShown() const override { return Visible; }
  std::string Caption() const override { return Title; }
  // Positions are not recorded: a default appearance is returned here, and SetWindowBounds drops
  // its values.
  vpq::TVPQShowEdoFormAppearance Bounds() const override { return {}; }
  void SetCaptionText(const std::string& caption) override { Title = caption; }
  void SetWindowBounds(int, int, int, int) override {}
  void ShowWindow() override { Visible = true; }
  void HideWindow() override { Visible = false; }

  std::vector<mxt::TMXTElementDrawObj*> Shown;
  bool Visible = false;
  int RulePanelHides = 0;
  std::string Title;
};

TEST_F(ExprViewerOnSample, ExpressionStrategyShowsTheSmallestDrawnIdOfThePicks) {
  auto beams = EdosOfType(15);
  ASSERT_GE(beams.size(), 3u);
  beams.resize(3);
  TRecordingExprWindow* window = nullptr;
  int made = 0;
  vpq::TVPQShowEdoExprStrategy strategy([&](const vpq::TVPQShowEdoExprWindowArgs&) {
    ++made;
    auto made_ = std::make_unique<TRecordingExprWindow>();
    // Ownership goes to the strategy with the return. The plain pointer kept here is for looking
    // at the window, and is good only as long as the strategy keeps it.
    window = made_.get();
    return made_;
  });
  auto business = Model->DatabaseByName("Business");
  // Picked in another order than their ids.
  strategy.ShowElements(business, Side.get(), 0, {beams[2], beams[0], beams[1]},
                        &Side->GetQtyManager(), -1);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Shown.size(), 1u);
  // The smallest id is worked out from the beams, so the test does not assume that drawn-row order
  // is id order.
  std::int32_t smallest = beams[0]->EDORow()->ID();
  for (auto* beam : beams) smallest = std::min(smallest, beam->EDORow()->ID());
  EXPECT_EQ(window->Shown.back()->EDORow()->ID(), smallest);
  // The strategy keeps just the one element it shows, not the three that were picked.
  EXPECT_EQ(strategy.Elements().size(), 1u);
  EXPECT_TRUE(window->Visible);

  // Axes alone leave nothing to show: the viewer hides; it is made once.
  strategy.ShowElements(business, Side.get(), 0, EdosOfType(74), &Side->GetQtyManager(), -1);
  EXPECT_FALSE(window->Visible);
  EXPECT_EQ(made, 1);
  strategy.ApplyAppearance({"A:", 1, 2, 300, 200});
  // The title is the given prefix "A:" followed by the viewer's own caption.
  EXPECT_EQ(window->Title, "A:查看构件图元工程量计算式");
  // The recorder counts over the whole test, so this allows one hide for both ShowElements calls
  // and ApplyAppearance together.
  EXPECT_EQ(window->RulePanelHides, 1);
}

}  // namespace
