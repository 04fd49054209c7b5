// The search dialog over a recording table: its set-up per table kind, the choices it hands
// to the table, its messages and the jump to a hit.

#include "ui/results/gui/search_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <cstdlib>

#include "framework/gui/gui_test_util.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

// A table that answers searches from a list of rows (key, two texts, shown or filtered).
class TRecordingGrid : public IVPQResultGridIntf {
 public:
  // A row with Shown set to false stands for one hidden by the table's filter: Find still reports
  // it, but GoToFound answers false for it.
  struct TRow {
    std::string Key, Text1, Text2;
    bool Shown = true;
  };
  std::vector<TRow> Rows;
  // The log of Find and GoToFound in call order, with entries such as "find KL B mode0 whole" or
  // "go k2 col2". Tests compare these strings literally, so a change of wording here breaks them.
  Strings Calls;

  std::shared_ptr<IVPQResultGridColInfos> GetColInfos() override { return nullptr; }
  TVPQGridLevel GetCurrentLevel() override { return TVPQGridLevel::glNone; }
  // The same answer for both tests: the dialog's set-up follows the search kind given to its
  // constructor, which is why one grid can serve either kind.
  TVPQTableKind GetTableKind() override { return TVPQTableKind::tkBill; }
  TVPQQtyKind GetQtyKind() override { return TVPQQtyKind::qkBill; }
  std::int32_t GetFinishElementType() override { return kNoFinishElementType; }
  TVPQRowChangedEvent GetOnRowChanged() override { return {}; }
  TVPQKeyReader GetKeyReader() override { return {}; }
  bool IsActionEnabled(std::string_view) override { return false; }
  // Looks for the text anywhere in Text2. Side, mode and whole match are logged but do not narrow
  // the result, so "KL" with whole match still finds KL1. Keys and hits grow in step, so hit i
  // belongs to keys[i]; neither list is cleared first.
  void Find(const std::string& text, bool sideA, TVPQSearchMode mode, bool wholeMatch,
            std::vector<std::string>& keys, TVPQFoundRows& hits) override {
    Calls.push_back("find " + text + (sideA ? " A" : " B") + " mode" +
                    std::to_string(static_cast<int>(mode)) + (wholeMatch ? " whole" : ""));
    for (const auto& row : Rows)
      if (row.Text2.find(text) != std::string::npos) {
        keys.push_back(row.Key);
        hits.push_back({row.Text1, row.Text2});
      }
  }
  bool GoToFound(std::int32_t col, int hitIndex, bool ctrlHeld,
                 const std::vector<std::string>& keys) override {
    // The hit index is a position in the keys of the last search, not a row number. An index out
    // of range throws, a negative one included, since the cast turns it into a huge number.
    const std::string& key = keys.at(static_cast<std::size_t>(hitIndex));
    Calls.push_back("go " + key + " col" + std::to_string(col) + (ctrlHeld ? " ctrl" : ""));
    for (const auto& row : Rows)
      if (row.Key == key) return row.Shown;
    return false;
  }
  void ExpandTo(TVPQExpandLevel) override {}
  void ExportToExcel() override {}
  void LocateSelected(bool, const TVPQPickedEDOs&, bool,
                      const results::TVPQUIStateMemento&) override {}
  void BackFromLocate() override {}
  void ShowSumOfSelected() override {}
  void FreeRowCache() override {}
  void SetOnRowChanged(TVPQRowChangedEvent) override {}
  void RefreshSelection() override {}
  void FocusGrid() override {}
  void SetMaximized(bool) override {}
  void GetLocatedKeys(std::vector<std::string>&, bool) override {}
  void LocateInModellingProgram(bool) override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ReloadRows() override {}
};

class SearchForm : public ::testing::Test {
 protected:
  void SetUp() override {
    orva::test::App();
    // A search for KL finds k1 and the filtered k2, K finds all three rows and QL finds none.
    Grid.Rows = {{"k1", "1层", "KL1"}, {"k2", "2层", "KL1", false}, {"k3", "1层", "KZ1"}};
  }
  std::string Message(const TVPQEDOQtyCompareResultSearchFrm& form) {
    return form.MessageLabel()->text().toStdString();
  }
  Strings Headers(const TVPQEDOQtyCompareResultSearchFrm& form) {
    return {form.Hits()->horizontalHeaderItem(0)->text().toStdString(),
            form.Hits()->horizontalHeaderItem(1)->text().toStdString()};
  }
  // The forms hold a plain pointer to this table. They are locals of the tests, so they are gone
  // before the fixture's members are destroyed.
  TRecordingGrid Grid;
};

// One form goes through the whole sequence, so each step starts from what the step before left
// behind.
TEST_F(SearchForm, ElementTablesSearchByElementNameInEitherProject) {
  TVPQEDOQtyCompareResultSearchFrm form(nullptr, TVPQSearchKind::skElement, &Grid);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle().toStdString(), kSearchCaption);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.TextLabel()->text().toStdString(), "构件名称：");
  EXPECT_FALSE(form.WorkButton()->isEnabled());
  EXPECT_TRUE(form.ElementNameButton()->isChecked());
  EXPECT_TRUE(form.ProjectBox()->isEnabled());
  // Code and name are choices within the work search, which an element table does not offer, so
  // both are off and neither is checked.
  for (QRadioButton* b : {form.CodeButton(), form.NameButton()}) {
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(b->isChecked());
  }
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
    form.grab().save(QString::fromUtf8(dir) + "/search_form_element.png");

  // Only blanks: asked for a text, nothing searched.
  form.TextEdit()->setText("   ");
  form.SearchButton()->click();
  EXPECT_EQ(Message(form), kMsgSearchEmpty);
  EXPECT_TRUE(Grid.Calls.empty());

  form.TextEdit()->setText(" KL ");
  form.ProjectBox()->setCurrentIndex(1);
  form.WholeMatchBox()->setChecked(true);
  // Emits the signal the edit sends when Enter is pressed, which starts a search just as the
  // button does.
  form.TextEdit()->returnPressed();
  // The blanks around KL are cut off and index 1 of the project box means side B. This is the
  // entire log, so the blank search above never reached the table.
  EXPECT_EQ(Grid.Calls, (Strings{"find KL B mode0 whole"}));
  EXPECT_EQ(Message(form), "");
  ASSERT_EQ(form.Hits()->rowCount(), 2);
  EXPECT_EQ(form.Hits()->item(1, 0)->text().toStdString(), "2层");
  EXPECT_EQ(form.Keys(), (Strings{"k1", "k2"}));
  EXPECT_EQ(Headers(form), (Strings{"楼层", "构件名称"}));

  // The jump goes to the submitted side's column; a filtered row says so and keeps the list.
  form.GoToHit(0);
  EXPECT_EQ(Message(form), "");
  form.GoToHit(1);
  // Hit 1 is k2, whose row is filtered. Its column is 2 because side B was searched; the work item
  // test gets column 1 for side A.
  EXPECT_EQ(Message(form), kMsgSearchFiltered);
  EXPECT_EQ(form.Hits()->rowCount(), 2);
  EXPECT_EQ(Grid.Calls.back(), "go k2 col2");

  form.TextEdit()->setText("QL");
  form.Search();
  EXPECT_EQ(Message(form), kMsgSearchNoHit);
  // A search without a hit also clears the two hits of the search before.
  EXPECT_EQ(form.Hits()->rowCount(), 0);

  // Showing again starts afresh.
  form.hide();
  // The form still holds the text QL, project index 1 and the no-hit message here, so each check
  // below sees a real reset.
  form.show();
  EXPECT_TRUE(form.TextEdit()->text().isEmpty());
  EXPECT_EQ(form.ProjectBox()->currentIndex(), 0);
  EXPECT_EQ(Message(form), "");
}

TEST_F(SearchForm, WorkItemTablesSearchCodesOrNamesAndTheCtrlKeyAddsToTheSelection) {
  TVPQEDOQtyCompareResultSearchFrm form(nullptr, TVPQSearchKind::skWorkItem, &Grid);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.TextLabel()->text().toStdString(), "查找内容：");
  // At opening the project box is off although element names are chosen; it comes on once the user
  // returns to element names at the end of this test.
  EXPECT_FALSE(form.ProjectBox()->isEnabled());
  EXPECT_TRUE(form.ElementNameButton()->isChecked());
  EXPECT_FALSE(form.CodeButton()->isEnabled());

  form.WorkButton()->click();
  // Switching to the work search picks the code as its first choice, so the search can start
  // without another click.
  EXPECT_TRUE(form.CodeButton()->isChecked());
  EXPECT_TRUE(form.NameButton()->isEnabled());
  EXPECT_FALSE(form.ProjectBox()->isEnabled());
  form.TextEdit()->setText("K");
  form.Search();
  EXPECT_EQ(Headers(form), (Strings{"编码", "名称"}));
  form.NameButton()->click();
  EXPECT_FALSE(form.CodeButton()->isChecked());
  form.Search();
  // Side A both times, as the disabled project box stays on its first entry. Codes search as mode
  // 1 and names as mode 2.
  EXPECT_EQ(Grid.Calls, (Strings{"find K A mode1", "find K A mode2"}));
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
    form.grab().save(QString::fromUtf8(dir) + "/search_form_work.png");

  // Ctrl held in the list: the table adds the hit to its selection.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  // The event goes straight to the list and is handled before sendEvent returns, so the list needs
  // no focus and the state can be read at once.
  QApplication::sendEvent(form.Hits(), &down);
  EXPECT_TRUE(form.CtrlHeld());
  form.GoToHit(0);
  EXPECT_EQ(Grid.Calls.back(), "go k1 col1 ctrl");
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  // The release has to reach the list as well, or later jumps would go on adding to the selection.
  QApplication::sendEvent(form.Hits(), &up);
  EXPECT_FALSE(form.CtrlHeld());

  // Back to element names: the project can be chosen again, code and name are off.
  form.ElementNameButton()->click();
  EXPECT_TRUE(form.ProjectBox()->isEnabled());
  EXPECT_FALSE(form.CodeButton()->isChecked());
  EXPECT_FALSE(form.NameButton()->isChecked());
  EXPECT_FALSE(form.NameButton()->isEnabled());
  form.Search();
  EXPECT_EQ(form.Mode(), TVPQSearchMode::smElementName);
}

}  // namespace
}  // namespace vpq
