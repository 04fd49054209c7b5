// The wall-thickness modulus and form-board priority viewers on small tables: which rows each
// panel paints, the verdicts the forms give, and the forms as the user sees them.
// VIEWER_SCREENSHOTS names a folder for pictures of both forms.

#include "ui/setup/gui/table_setting_viewers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/gui/gui_test_util.h"
#include "platform/engine_loader.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/gui/zeb_grid.h"

namespace setup {
namespace {

using TPairs = std::vector<std::pair<int, int>>;
using TInts = std::vector<int>;

// Each test gets its own model and database, so no table made by one test is there for the next.
class TableViewers : public ::testing::Test {
 protected:
  TableViewers() {
    Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
    Db = Model->CreateDatabase("DB");
  }
  // The hook is global and the tests' lambdas capture locals by reference, so it has to go before
  // the next test runs.
  ~TableViewers() override { SetViewerHook(nullptr); }

  // Makes a table of (defined, actual) thickness pairs. The model is in Design while the fields
  // are added and must be back in Ready before rows are appended. Both sides live in one database,
  // so the counter gives each table its own name; which argument of a call is built first is
  // unspecified in C++, and no test relies on the numbering.
  TTablePtr Walls(const TPairs& rows) {
    Model->SetState(zeb::TZEBState::Design);
    auto table = Db->CreateTable("Wall" + std::to_string(++FCount));
    auto& fields = table->Schema()->Fields();
    fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(zeb::TZEBFieldKind::fkNormalData, "DefinedThickness", zeb::TZEBDataType::dtInteger);
    fields.Add(zeb::TZEBFieldKind::fkNormalData, "ActualThickness", zeb::TZEBDataType::dtInteger);
    Model->SetState(zeb::TZEBState::Ready);
    for (const auto& [defined, actual] : rows) {
      auto record = table->NewRecord();
      record->SetAsInteger("DefinedThickness", defined);
      record->SetAsInteger("ActualThickness", actual);
      table->Append(record);
    }
    return table;
  }
  // Same steps as Walls with a single value column. The order of the list becomes the order of the
  // rows, which matters here because the form compares by position.
  TTablePtr Priorities(const TInts& rows) {
    Model->SetState(zeb::TZEBState::Design);
    auto table = Db->CreateTable("Priority" + std::to_string(++FCount));
    auto& fields = table->Schema()->Fields();
    fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(zeb::TZEBFieldKind::fkNormalData, "ElementFormboardPriority",
               zeb::TZEBDataType::dtInteger);
    Model->SetState(zeb::TZEBState::Ready);
    for (int priority : rows) {
      auto record = table->NewRecord();
      record->SetAsInteger("ElementFormboardPriority", priority);
      table->Append(record);
    }
    return table;
  }
  // The folder is appended without a separator, so GetExePath has to end in one, and the GSF files
  // are looked up beside the test program.
  static std::string File(const char* name) {
    return base::GetExePath() + "Config/CalcSetting/" + name;
  }

  // Members are initialised in this order, so the application exists before any model or form; Qt
  // widgets cannot be made without it.
  QApplication& App = orva::test::App();
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBDatabase> Db;
  int FCount = 0;
};

TEST_F(TableViewers, WallThicknessRowsMatchAsPairsInAnyOrder) {
  struct TCase {
    const char* Name;
    TPairs A, B;
    bool Same;
    // Index 0 is grid row 1, in the order the side's own table was filled.
    std::vector<bool> YellowA, YellowB;  // per own row
  };
  // A row needs a partner with both values equal. {200, 190} against {200, 200} is yellow on both
  // sides although the defined thickness agrees, while {370, 365} is yellow in A and leaves B's
  // matched row plain.
  const TCase cases[] = {
      {"same rows in another order",
       {{240, 240}, {200, 190}},
       {{200, 190}, {240, 240}},
       true,
       {false, false},
       {false, false}},
      {"a defined thickness B lacks",
       {{240, 240}, {370, 365}},
       {{240, 240}},
       false,
       {false, true},
       {false}},
      {"another actual thickness", {{200, 190}}, {{200, 200}}, false, {true}, {true}},
      {"both empty", {}, {}, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts as the opposite of the expected verdict, so a run that never writes it fails.
    bool same = !c.Same;
    std::vector<bool> yellowA, yellowB;
    // Reads the painted marks from the form that ExecuteModal built, then answers for the user so
    // that the run ends.
    SetViewerHook([&](TVPQTableSettingForm& form) {
      for (bool sideA : {true, false}) {
        auto* panel = form.Panel(sideA);
        auto& yellow = sideA ? yellowA : yellowB;
        // Row 0 is the header. With both tables empty the loop must add nothing, since the
        // expected vectors are empty, and the plain-column check below must still give false for
        // row 1.
        const int rows = panel->Grid()->InnerGrid().RowCount();
        for (int r = 1; r < rows; ++r) yellow.push_back(panel->CellYellow(1, r));
        EXPECT_FALSE(panel->CellYellow(0, 1)) << "the row-number column stays plain";
      }
      return base::kMrCancel;
    });
    VPQWallThicknessModulusFrm::ExecuteModal(Walls(c.A), Walls(c.B), File("WallThickness.GSF"),
                                             same);
    EXPECT_EQ(same, c.Same);
    EXPECT_EQ(yellowA, c.YellowA);
    EXPECT_EQ(yellowB, c.YellowB);
    // The silent run gives the same verdict.
    bool silent = !c.Same;
    VPQWallThicknessModulusFrm::Execute(Walls(c.A), Walls(c.B), File("WallThickness.GSF"), silent);
    EXPECT_EQ(silent, c.Same);
  }
  // A missing side: not the same, nothing painted.
  bool same = true;
  // The verdict starts as true, so the check below shows that Execute writes it even when B is
  // null.
  VPQWallThicknessModulusFrm::Execute(Walls({{240, 240}}), nullptr, File("WallThickness.GSF"),
                                      same);
  EXPECT_FALSE(same);
}

// Three verdicts come from one call: A against B, and each side against its own reference. Yellow
// marks a difference between the sides, red one from the reference.
TEST_F(TableViewers, FormBoardPrioritiesCompareByPositionAndAgainstTheirReference) {
  struct TCase {
    const char* Name;
    TInts A, B;
    // False passes a null reference, which is not the same as an empty table. The verdict for that
    // side is then expected to be true.
    bool HasRefA, HasRefB;
    TInts RefA, RefB;
    bool SameAB, SameRefA, SameRefB;
    std::vector<bool> YellowA, RedA, YellowB;
  };
  // In "reordered" row 1 agrees and rows 2 and 3 differ (2 against 3, 3 against 2), so both sides
  // are yellow there; A equals its reference and has no red. In "B shorter" A's third row has no
  // partner. In the last case the sides agree, so nothing is yellow, but 2, 1 against 1, 2 makes
  // both of A's rows red.
  const TCase cases[] = {
      {"reordered",
       {1, 2, 3},
       {1, 3, 2},
       true,
       true,
       {1, 2, 3},
       {1, 2, 3},
       false,
       true,
       false,
       {false, true, true},
       {false, false, false},
       {false, true, true}},
      {"B shorter",
       {1, 2, 3},
       {1, 2},
       false,
       false,
       {},
       {},
       false,
       true,
       true,
       {false, false, true},
       {false, false, false},
       {false, false}},
      {"equal, A off its standard",
       {2, 1},
       {2, 1},
       true,
       false,
       {1, 2},
       {},
       true,
       false,
       true,
       {false, false},
       {true, true},
       {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    bool sameAB = !c.SameAB, refA = !c.SameRefA, refB = !c.SameRefB;
    std::vector<bool> yellowA, redA, yellowB;
    SetViewerHook([&](TVPQTableSettingForm& form) {
      for (bool sideA : {true, false}) {
        auto* panel = form.Panel(sideA);
        const int rows = panel->Grid()->InnerGrid().RowCount();
        for (int r = 1; r < rows; ++r) {
          (sideA ? yellowA : yellowB).push_back(panel->CellYellow(2, r));
          // Red is gathered for A alone; B's reference is judged by its verdict refB.
          if (sideA) redA.push_back(panel->CellRed(2, r));
          EXPECT_FALSE(panel->CellYellow(1, r)) << "the level column stays plain";
        }
      }
      // Just the first case has both references, so one picture is written although the loop runs
      // three times. The events are processed first to let the form lay itself out before it is
      // grabbed.
      if (const char* dir = std::getenv("VIEWER_SCREENSHOTS"); dir && c.HasRefA && c.HasRefB) {
        form.show();
        QApplication::processEvents();
        form.grab().save(QString::fromUtf8(dir) + "/form_priority.png");
      }
      return base::kMrCancel;
    });
    VPQFormBoardPriorityFrm::ExecuteModal(
        Priorities(c.A), Priorities(c.B), c.HasRefA ? Priorities(c.RefA) : nullptr,
        c.HasRefB ? Priorities(c.RefB) : nullptr, File("FormPriority.GSF"), sameAB, refA, refB);
    EXPECT_EQ(sameAB, c.SameAB);
    EXPECT_EQ(refA, c.SameRefA);
    EXPECT_EQ(refB, c.SameRefB);
    EXPECT_EQ(yellowA, c.YellowA);
    EXPECT_EQ(redA, c.RedA);
    EXPECT_EQ(yellowB, c.YellowB);
  }
  // A reference but no other side: no marks, and the reference verdict holds only for an
  // empty reference.
  for (const auto& [reference, expected] : {std::pair{TInts{1, 2}, false}, {TInts{}, true}}) {
    // With reference {1, 2} A holds the very same rows, yet refA must come out false because B is
    // missing. B has no reference, so refB must turn from false to true.
    bool sameAB = true, refA = !expected, refB = false;
    VPQFormBoardPriorityFrm::Execute(Priorities({1, 2}), nullptr, Priorities(reference), nullptr,
                                     File("FormPriority.GSF"), sameAB, refA, refB);
    EXPECT_FALSE(sameAB);
    EXPECT_EQ(refA, expected);
    EXPECT_TRUE(refB);
  }
}

TEST_F(TableViewers, TheWallFormShowsBothSidesAndCloses) {
  bool shown = false;
  SetViewerHook([&](TVPQTableSettingForm& form) {
    // Checked after the call: if the hook never ran, none of the expectations inside it would be
    // tested.
    shown = true;
    form.resize(800, 400);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("墙厚模数"));
    EXPECT_EQ(form.findChild<QGroupBox*>("gbProjA")->title(), QString::fromUtf8("审核工程"));
    EXPECT_EQ(form.findChild<QGroupBox*>("gbProjB")->title(), QString::fromUtf8("送审工程"));
    // Half of the 800 set above, so the two sides share the width equally.
    EXPECT_EQ(form.findChild<QWidget*>("pnlProjA")->width(), 400);
    // Column 1, row 2 is the defined thickness of A's second wall, {370, 365}.
    EXPECT_EQ(form.Panel(true)->Grid()->GridCore().QueryCellValue(1, 2), "370");
    if (const char* dir = std::getenv("VIEWER_SCREENSHOTS"))
      form.grab().save(QString::fromUtf8(dir) + "/form_wall.png");
    form.BtnClose()->click();
    // The dialog's own result after the click is turned into the modal answer that ExecuteModal
    // has to hand back.
    return form.result() == QDialog::Rejected ? base::kMrCancel : base::kMrOk;
  });
  bool same = true;
  EXPECT_EQ(
      VPQWallThicknessModulusFrm::ExecuteModal(Walls({{240, 240}, {370, 365}}), Walls({{240, 240}}),
                                               File("WallThickness.GSF"), same),
      base::kMrCancel);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(same);
}

}  // namespace
}  // namespace setup
