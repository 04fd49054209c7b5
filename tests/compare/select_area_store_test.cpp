// The selection areas a comparison keeps per side: texts joined and read back by kind, the
// floor ids and change flags the compare flow reads, points written with a decimal point
// whatever the locale and read in either form, and writes that never become undo steps.

#include "compare/select_area_store.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "compare/compare_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/command_log.h"

namespace vpq {
namespace {

namespace area = VPQRecordSelectArea;
using TAreaTexts = std::vector<std::string>;

// Fixture of an opened comparison whose cases write through the area functions and then look at
// the stored row directly, or set the row by hand and read it through the functions.
class StoredAreas : public test::SampleComparison {
 protected:
  // Looks the row up anew on each call, so a case that deletes or creates rows sees the current
  // state. A missing table and an empty one both give null, so callers that use the result at once
  // need a row to be there.
  std::shared_ptr<zeb::IZEBRecord> Row() {
    auto table = Project->GetModel()->FindTable("VPQ", "SelectSimilarArea");
    return table && table->Count() > 0 ? table->Item(0) : nullptr;
  }
  // Both sides' texts as the user left them before a case.
  void Reset() {
    auto row = Row();
    for (const char* f : {"PolyPointsA", "PolyPointsB", "RectPointsA", "RectPointsB"})
      row->SetAsString(f, "");
    row->SetAsBoolean("IsPolyA", false);
    row->SetAsBoolean("IsPolyB", false);
    // Takes the pending command that the direct edits above may have left, so a case starts
    // without them.
    Project->GetModel()->TakePendingCommand();
  }
};

// Area texts in the stored form: a comma between X and Y, a semicolon between points, two
// decimals. An "@" separates whole areas in one field.
constexpr char kAreaR1[] = "0.00,0.00;0.00,100.00;200.00,100.00;200.00,0.00";
constexpr char kAreaR2[] = "-5.50,1.25;-5.50,9.00;3.00,9.00;3.00,1.25";
constexpr char kAreaP1[] = "1.00,2.00;3.00,4.00;5.00,-6.00";

TEST_F(StoredAreas, AreasAreJoinedAndReadBackByTheKindStoredLast) {
  struct TCase {
    const char* Name;
    std::function<void()> Store;
    bool IsPoly;
    TAreaTexts Areas;                 // LoadArea of side A
    std::vector<std::size_t> Points;  // points of each area
  };
  // In "empty areas around one" the field splits at "@" into two empty parts, the area and another
  // empty part, and the empty ones must be dropped. IsPolyA is still false from Reset, so the
  // rectangle field is read although its area has three points: the flag picks the field, not the
  // shape.
  const std::vector<TCase> cases = {
      {"a rectangle then a polygon",
       [&] {
         area::SaveArea(*Project, true, false, kAreaR1);
         area::SaveArea(*Project, true, true, kAreaP1);
       },
       true,
       {kAreaP1},
       {3}},
      {"two rectangles",
       [&] {
         area::SaveArea(*Project, true, false, kAreaR1);
         area::SaveArea(*Project, true, false, kAreaR2);
       },
       false,
       {kAreaR1, kAreaR2},
       {4, 4}},
      {"empty areas around one",
       [&] { Row()->SetAsString("RectPointsA", std::string("@@") + kAreaP1 + "@"); },
       false,
       {kAreaP1},
       {3}},
      {"a one-point area",
       [&] { area::SaveArea(*Project, true, false, "7.00,8.00"); },
       false,
       {"7.00,8.00"},
       {1}},
      {"an empty polygon", [&] { area::SaveArea(*Project, true, true, ""); }, true, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    c.Store();
    // Starts as the opposite of the expected kind, so a LoadArea that left it alone would fail the
    // check.
    bool isPoly = !c.IsPoly;
    const TAreaTexts areas = area::LoadArea(*Project, true, isPoly);
    EXPECT_EQ(isPoly, c.IsPoly);
    EXPECT_EQ(areas, c.Areas);
    // Bounded by both sizes, because a count mismatch is reported above without ending the test
    // and must not lead to a read past the end.
    for (std::size_t i = 0; i < areas.size() && i < c.Points.size(); ++i)
      EXPECT_EQ(area::ParsePoints(areas[i]).size(), c.Points[i]);
    bool isPolyB = true;
    EXPECT_TRUE(area::LoadArea(*Project, false, isPolyB).empty()) << "side B untouched";
  }
  // The rectangle stays stored beside the polygon.
  Reset();
  area::SaveArea(*Project, true, false, kAreaR1);
  area::SaveArea(*Project, true, true, kAreaP1);
  EXPECT_EQ(Row()->GetAsString("RectPointsA"), kAreaR1);
  EXPECT_EQ(Row()->GetAsString("PolyPointsA"), kAreaP1);
  area::ClearArea(*Project, true);
  // Starts true, so the false below shows that clearing also set the kind back to rectangle.
  bool isPoly = true;
  EXPECT_TRUE(area::LoadArea(*Project, true, isPoly).empty());
  EXPECT_FALSE(isPoly);
  EXPECT_EQ(Row()->GetAsString("RectPointsA"), "");
}

TEST_F(StoredAreas, WithoutARowReadsGiveDefaultsAndWritesMakeIt) {
  Project->GetModel()->FindTable("VPQ", "SelectSimilarArea")->DeleteAll();
  bool isPoly = true;
  EXPECT_TRUE(area::LoadArea(*Project, true, isPoly).empty());
  EXPECT_TRUE(isPoly) << "left as the caller set it";
  EXPECT_EQ(area::GetSelFloorID(true, *Project), -1);
  EXPECT_FALSE(area::GetSelectChanged(*Project));
  area::ClearArea(*Project, true);
  EXPECT_EQ(Row(), nullptr) << "clearing makes no row";
  // The last argument says that areas were drawn and the one before it is the mode. Drawn areas
  // raise IsSelectChange even though the mode stays off.
  area::SetCurSelectedArea(*Project, false, true);
  ASSERT_NE(Row(), nullptr);
  EXPECT_TRUE(Row()->GetAsBoolean("IsSelectChange"));
  EXPECT_FALSE(Row()->GetAsBoolean("IsCurSelectedArea"));
}

TEST_F(StoredAreas, FloorsAndModeSetTheChangeFlagTheFlowReads) {
  EXPECT_EQ(area::GetSelFloorID(true, *Project), -1) << "a new comparison chose no floor";
  area::SetSelFloorID(true, *Project, 3);
  area::SetSelFloorID(false, *Project, 4);
  EXPECT_EQ(area::GetSelFloorID(true, *Project), 3);
  EXPECT_EQ(area::GetSelFloorID(false, *Project), 4);
  EXPECT_TRUE(Row()->GetAsBoolean("IsSelectChange"));
  EXPECT_FALSE(area::GetSelectChanged(*Project)) << "never asked before the first run";
  // IsNewProject hides the change flag: IsSelectChange was already true above, yet
  // GetSelectChanged answers false until this is cleared.
  Row()->SetAsBoolean("IsNewProject", false);
  EXPECT_TRUE(area::GetSelectChanged(*Project));

  // The form's OK with the check box as it was and no area drawn: nothing changed.
  area::SetCurSelectedArea(*Project, false, false);
  EXPECT_FALSE(area::GetSelectChanged(*Project));
  area::SetSelFloorID(true, *Project, 3);
  EXPECT_FALSE(area::GetSelectChanged(*Project)) << "the same floor again";
  // Each call sets the flag anew from two questions: does the mode differ from the stored one, and
  // were areas drawn? Off to on gives true, on again gives false, and on again with areas gives
  // true.
  area::SetCurSelectedArea(*Project, true, false);
  EXPECT_TRUE(area::GetSelectChanged(*Project)) << "the mode was switched on";
  area::SetCurSelectedArea(*Project, true, false);
  EXPECT_FALSE(area::GetSelectChanged(*Project));
  area::SetCurSelectedArea(*Project, true, true);
  EXPECT_TRUE(area::GetSelectChanged(*Project)) << "areas drawn";
}

TEST_F(StoredAreas, WritesAreNoUndoStepButAskForASave) {
  // Clears the pending command and the modified mark first, so the checks below speak for the five
  // writes that follow and not for the setup.
  Project->GetModel()->TakePendingCommand();
  Project->MarkModified(false);
  area::SaveArea(*Project, true, false, kAreaR1);
  area::SaveArea(*Project, false, true, kAreaP1);
  area::SetSelFloorID(true, *Project, 2);
  area::SetCurSelectedArea(*Project, true, true);
  area::ClearArea(*Project, false);
  EXPECT_EQ(Project->GetModel()->TakePendingCommand(), nullptr) << "nothing left to log";
  if (auto log = Project->GetCommandLog()) {
    EXPECT_FALSE(log->CanUndo());
  }
  EXPECT_TRUE(Project->IsModified());
}

TEST(AreaPoints, PointsAreWrittenWithADecimalPointAndReadInEitherForm) {
  // A locale with decimal commas, where the machine has one; writing must not follow it.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  std::string text;
  area::AppendPointText({1250, -340.5}, text);
  area::AppendPointText({0.125, 7}, text);
  // Restored before the checks, so the rest of the program does not run on with decimal commas.
  std::setlocale(LC_NUMERIC, old.c_str());
  // 0.125 is exact in binary, and rounding halves to even would write 0.12; the expected 0.13
  // needs halves rounded away from zero.
  EXPECT_EQ(text, "1250.00,-340.50;0.13,7.00");
  std::string field;
  area::AppendAreaText(field, "a");
  area::AppendAreaText(field, "b");
  EXPECT_EQ(field, "a@b");

  struct TCase {
    const char* Text;
    std::vector<geom::THVNVector2d> Points;
  };
  // The number of comma parts decides the reading. Two parts are X and Y; four are two numbers
  // with decimal commas, so "1250,00,-340,50" pairs up as 1250.00 and -340.50.
  for (const TCase& c :
       {TCase{"1250.00,-340.50", {{1250, -340.5}}}, TCase{"1250,00,-340,50", {{1250, -340.5}}},
        TCase{"1,2;3.5,-4", {{1, 2}, {3.5, -4}}}, TCase{"", {}}}) {
    SCOPED_TRACE(c.Text);
    const auto points = area::ParsePoints(c.Text);
    ASSERT_EQ(points.size(), c.Points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_DOUBLE_EQ(points[i].X, c.Points[i].X);
      EXPECT_DOUBLE_EQ(points[i].Y, c.Points[i].Y);
    }
  }
  // One or three parts fit neither form, and a single bad point, as the "7" in "1,2;7", rejects
  // the whole text.
  for (const char* bad : {"12", "a,b", "1,2,3", "1.5,x", "1,2;7"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(area::ParsePoints(bad), base::EConvertError);
  }
}

}  // namespace
}  // namespace vpq
