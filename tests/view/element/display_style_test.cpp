/*
 * Checks how elements get their display style: which system default row a service picks for an
 * element, and how edits through the element's proxy turn into styles of the project. A test
 * builds a service from its own system rows and the fixture's project, then calls
 * RefreshDisplayStyle, which hangs the proxy on the element and so has to come before the style is
 * read or edited. Values not overridden are read from the default row, and the style ID stays -1
 * until an edit differs from it. The ID of an edited style is stored in the element's
 * DisplayStyleID, and several elements may carry the same one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "edit/log/command_logger.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/param/param_sub_writers.h"
#include "view/element/display_style_service.h"
#include "view/element/style_test_fixture.h"

namespace view::test {
namespace {

// Counts what the proxy tells its element.
class TStyleListener : public mxt::IMXTDisplayStyleObserver {
 public:
  void DisplayStyleChanged(mxt::IMXTDisplayStyle*) override { ++Count; }
  int Count = 0;
};

// Index, in the service's sorted default list, of the row the element's proxy falls back on. Rows
// are compared by address, so two rows with equal values are still told apart. The answer is -1
// when the element has no style (the cast of a null pointer gives null), when its style is not a
// proxy, or when the proxy has no default row.
int RowIDOf(const mxt::TMXTElementDrawObj& edo, const TMXTDisplayStyleService& service) {
  auto* proxy = dynamic_cast<TMXTDisplayStyleProxy*>(edo.GetDisplayStyle().get());
  const TMXTDefDisplayStyle* row = proxy ? proxy->GetDefaultStyle() : nullptr;
  if (!row) return -1;
  for (int i = 0; i < service.GetDefaultStyles().Count(); ++i)
    if (service.GetDefaultStyles().Item(i) == row) return i;
  return -1;
}

// The default rows of a type, found by the search over the sorted list.
struct TDefaultCase {
  const char* Name;
  std::vector<TStyleRow> Rows;
  int Type;
  int ExpectedIndex;  // in the sorted list
};

class DisplayStyles : public TStyleFixture {};

// The cases vary where the run of equal types lies in the sorted list, so that a search landing at
// its start, middle or end must still see the whole run. With types 1, 5, 5, 5, 9 a halving search
// lands on index 2, while the answer is index 1, the first of the run, since no expression is true
// and no row is empty.
TEST_F(DisplayStyles, DefaultRowsAreFoundByTypeAndMatch) {
  // The element's material is 现浇混凝土 throughout.
  const std::vector<TDefaultCase> cases = {
      {"one row is taken though its expression is false",
       {{1, 0, ""}, {2, 25, "Material='木'"}, {3, 30, ""}},
       25,
       1},
      {"none true: the empty row wins",
       {{1, 0, ""}, {2, 15, "Material='木'"}, {3, 15, ""}, {4, 15, "Material='钢'"}, {5, 40, ""}},
       15,
       2},
      {"the first true row ends the scan",
       {{1, 0, ""},
        {2, 15, "Material='木'"},
        {3, 15, "Material='现浇混凝土'"},
        {4, 15, ""},
        {5, 40, ""}},
       15,
       2},
      {"a run from index 1 hit in its middle is scanned from 1",
       {{1, 1, ""},
        {2, 5, "Material='a'"},
        {3, 5, "Material='b'"},
        {4, 5, "Material='c'"},
        {5, 9, ""}},
       5,
       1},
      {"a run after the hit is scanned forward from it",
       {{1, 0, ""}, {2, 5, "Material='x'"}, {3, 5, "Material='y'"}},
       5,
       1},
      {"a run before the last row is scanned backward from it",
       {{1, 5, "Material='x'"}, {2, 5, "Material='现浇混凝土'"}, {3, 7, ""}, {4, 8, ""}},
       5,
       1},
  };
  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The sorted list belongs to the service, so each case builds a new one; the project is
    // shared, hence the running element id.
    TMXTDisplayStyleService service(SystemStyles(c.Rows), Project);
    TTestEDO& edo = Element(id++, c.Type);
    service.RefreshDisplayStyle(&edo);
    EXPECT_EQ(RowIDOf(edo, service), c.ExpectedIndex);
  }
}

// Both rows have type 0, so only the expression can separate them. The solid colours 100 and 200
// show which row was taken.
TEST_F(DisplayStyles, WallsAreToldApartByTheirInnerOuterFlag) {
  TMXTDisplayStyleService service(
      SystemStyles({{1, 0, "InnerOuterFlag=1", 1, 100}, {2, 0, "InnerOuterFlag=0", 2, 200}}),
      Project);
  TTestEDO& outer = Element(1, 0, "页岩砖", 1);
  TTestEDO& inner = Element(2, 0, "页岩砖", 0);
  service.RefreshDisplayStyle(&outer);
  service.RefreshDisplayStyle(&inner);
  EXPECT_EQ(outer.GetDisplayStyle()->GetSolidColor(), 100);
  EXPECT_EQ(inner.GetDisplayStyle()->GetSolidColor(), 200);
}

// The only row is for type 0 and the element is of type 15. It still gets a style object, and none
// of that row's values 5, 6 and 40 may show through.
TEST_F(DisplayStyles, ATypeWithoutRowsDrawsWhiteAndOpaque) {
  TMXTDisplayStyleService service(SystemStyles({{1, 0, "", 5, 6, 40}}), Project);
  TTestEDO& beam = Element(1, 15);
  service.RefreshDisplayStyle(&beam);
  const auto& style = beam.GetDisplayStyle();
  ASSERT_TRUE(style);
  EXPECT_EQ(style->GetSolidColor(), 0xFFFFFF);
  EXPECT_EQ(style->GetBorderColor(), 0xFFFFFF);
  EXPECT_EQ(style->GetFillStyle(), 0);
  EXPECT_EQ(style->GetTransparent(), 100);
}

// Both types have a default row here, so the missing style comes from the element itself and not
// from a failed search. For type 51 the test also sets the reference kind UnitOwner. A null
// element must be accepted as well.
TEST_F(DisplayStyles, RegionsAndComplexParentsGetNoStyle) {
  TMXTDisplayStyleService service(SystemStyles({{1, 78, ""}, {2, 51, ""}}), Project);
  TTestEDO& region = Element(1, 78);
  TTestEDO& strip = Element(2, 51);
  strip.SetRefKind(mxt::erk::UnitOwner);
  service.RefreshDisplayStyle(&region);
  service.RefreshDisplayStyle(&strip);
  service.RefreshDisplayStyle(nullptr);
  EXPECT_FALSE(region.GetDisplayStyle());
  EXPECT_FALSE(strip.GetDisplayStyle());
}

TEST_F(DisplayStyles, EditsNotifyOnlyWhatChangesAndDropAnAllDefaultStyle) {
  TMXTDisplayStyleService service(SystemStyles({{1, 0, "", 7, 8}}), Project);
  TTestEDO& wall = Element(1, 0);
  service.RefreshDisplayStyle(&wall);
  auto style = wall.GetDisplayStyle();
  TStyleListener listener;
  style->AddListener(&listener);
  // The default row's border colour is 7, so this edit changes nothing: no notice and no style of
  // its own.
  style->SetBorderColor(7);
  EXPECT_EQ(listener.Count, 0) << "the value it already reads";
  EXPECT_EQ(style->GetDisplayStyleID(), -1);

  style->SetBorderColor(0x0000FF);
  style->SetTransparent(30);
  EXPECT_EQ(listener.Count, 2);
  ASSERT_NE(style->GetDisplayStyleID(), -1);
  EXPECT_EQ(Rows[0].EDO->GetAsInteger("DisplayStyleID"), style->GetDisplayStyleID());
  EXPECT_EQ(style->GetBorderColor(), 0x0000FF);
  EXPECT_EQ(style->GetSolidColor(), 8) << "still the default's";
  EXPECT_FALSE(style->IsDefaultTransparent());

  // Only the border colour and the transparency were overridden, so these five calls add two
  // notices, 2 + 2 = 4. Once nothing differs from the default, the own style is dropped, the
  // element's DisplayStyleID becomes null and the border reads 7 again.
  for (auto set :
       {&mxt::IMXTDisplayStyle::SetDefaultBorderColor, &mxt::IMXTDisplayStyle::SetDefaultFillColor,
        &mxt::IMXTDisplayStyle::SetDefaultFillStyle, &mxt::IMXTDisplayStyle::SetDefaultSolidColor,
        &mxt::IMXTDisplayStyle::SetDefaultTransparent})
    (style.get()->*set)(true);
  EXPECT_EQ(listener.Count, 4) << "two flags were already set";
  EXPECT_EQ(style->GetDisplayStyleID(), -1);
  EXPECT_TRUE(Rows[0].EDO->IsNull("DisplayStyleID"));
  EXPECT_EQ(style->GetBorderColor(), 7);
  // The proxy holds a bare pointer and outlives this local listener, so the listener is taken off
  // first.
  style->RemoveListener(&listener);
}

TEST_F(DisplayStyles, AnEditBracketMakesOneStyleAndAssignKeepsEqualValuesDefault) {
  TMXTDisplayStyleService service(SystemStyles({{1, 0, "", 7, 8}}), Project);
  TTestEDO& a = Element(1, 0);
  TTestEDO& b = Element(2, 0);
  service.RefreshDisplayStyle(&a);
  service.RefreshDisplayStyle(&b);
  TStyleListener listener;
  a.GetDisplayStyle()->AddListener(&listener);
  // Without the bracket each setter would make a style and a row of its own, as two edits in a row
  // do in the saving test below. Inside it both colours end up in one row, announced by one
  // notice.
  a.GetDisplayStyle()->BeginUpdate();
  a.GetDisplayStyle()->SetBorderColor(1);
  a.GetDisplayStyle()->SetSolidColor(2);
  a.GetDisplayStyle()->EndUpdate();
  EXPECT_EQ(listener.Count, 1);
  EXPECT_EQ(OwnTable()->Count(), 1);

  // Assign gives b the very style of a, the same ID and not a copy. Transparency was never changed
  // on a, so it stays flagged as default on b.
  b.GetDisplayStyle()->Assign(*a.GetDisplayStyle());
  EXPECT_EQ(b.GetDisplayStyle()->GetDisplayStyleID(), a.GetDisplayStyle()->GetDisplayStyleID());
  EXPECT_TRUE(b.GetDisplayStyle()->IsDefaultTransparent()) << "equal values stay default";
  a.GetDisplayStyle()->RemoveListener(&listener);
}

TEST_F(DisplayStyles, ElementsEditedAlikeShareOneStyleAndOneRow) {
  TMXTDisplayStyleService service(SystemStyles({{1, 0, ""}}), Project);
  TTestEDO& a = Element(1, 0);
  TTestEDO& b = Element(2, 0);
  service.RefreshDisplayStyle(&a);
  service.RefreshDisplayStyle(&b);
  // Equal values lead to the same pooled style, so the second edit adds neither a row nor a pool
  // entry.
  a.GetDisplayStyle()->SetSolidColor(0x123456);
  b.GetDisplayStyle()->SetSolidColor(0x123456);
  EXPECT_EQ(a.GetDisplayStyle()->GetDisplayStyleID(), b.GetDisplayStyle()->GetDisplayStyleID());
  EXPECT_EQ(OwnTable()->Count(), 1);
  EXPECT_EQ(service.GetPool().Count(), 1);

  // A new proxy built from the stored id finds the pooled style.
  service.RefreshDisplayStyle(&b);
  EXPECT_EQ(b.GetDisplayStyle()->GetSolidColor(), 0x123456);
}

TEST_F(DisplayStyles, SavingDeletesUnreferencedRowsAsOneCommand) {
  auto& logger = mxt::CommandLogger();
  // The model must be registered before its command log can be asked for. The logger does not
  // belong to the fixture, so the test releases the model again at its end.
  logger.RegisterModel(Project, "");
  TMXTDisplayStyleService service(SystemStyles({{1, 0, ""}}), Project);
  TTestEDO& a = Element(1, 0);
  service.RefreshDisplayStyle(&a);
  a.GetDisplayStyle()->SetSolidColor(1);
  a.GetDisplayStyle()->SetSolidColor(2);  // the row of colour 1 is nobody's now
  // Takes away what the two edits left pending before the undo steps are counted, so that the one
  // extra step afterwards is the save's own.
  Project->TakePendingCommand();
  ASSERT_EQ(OwnTable()->Count(), 2);
  auto log = logger.GetCommandLog(Project);
  std::vector<std::string> before, after;
  const int steps = log->GetUndoList(100, before);

  service.SaveDisplayStyles();
  EXPECT_EQ(OwnTable()->Count(), 1);
  EXPECT_EQ(OwnTable()->Item(0)->ID(), a.GetDisplayStyle()->GetDisplayStyleID());
  EXPECT_EQ(log->GetUndoList(100, after), steps + 1);
  EXPECT_NE(std::find(after.begin(), after.end(), "撤销 “保存显示样式” 的操作"), after.end());
  logger.ReleaseModel(Project.get());
}

TEST_F(DisplayStyles, AReadOnlyModelKeepsItsStylesInMemory) {
  auto& logger = mxt::CommandLogger();
  logger.RegisterModel(Project, "");
  TMXTDisplayStyleService service(SystemStyles({{1, 0, ""}}), Project);
  TTestEDO& a = Element(1, 0);
  service.RefreshDisplayStyle(&a);
  // Set only after the refresh, so the element already has its proxy when the edit comes. The edit
  // then gets a style ID and reads back, yet the table stays empty, the element's DisplayStyleID
  // stays null and saving adds no undo step.
  Project->SetReadOnly(true);
  a.GetDisplayStyle()->SetSolidColor(0x00FF00);
  EXPECT_EQ(a.GetDisplayStyle()->GetSolidColor(), 0x00FF00);
  EXPECT_NE(a.GetDisplayStyle()->GetDisplayStyleID(), -1);
  EXPECT_EQ(OwnTable()->Count(), 0);
  EXPECT_TRUE(Rows[0].EDO->IsNull("DisplayStyleID"));
  std::vector<std::string> before, after;
  const int steps = logger.GetCommandLog(Project)->GetUndoList(100, before);
  service.SaveDisplayStyles();
  EXPECT_EQ(logger.GetCommandLog(Project)->GetUndoList(100, after), steps);
  Project->SetReadOnly(false);
  logger.ReleaseModel(Project.get());
}

TEST_F(DisplayStyles, AModelWithoutStyleTableCreatesNothing) {
  // The project is replaced before the service and the element are made, so both work on the model
  // without the table. The edit still reads back from the proxy, and the table is not created on
  // demand.
  Project = StyledTakeoffModel(false);
  TMXTDisplayStyleService service(SystemStyles({{1, 0, ""}}), Project);
  TTestEDO& a = Element(1, 0);
  service.RefreshDisplayStyle(&a);
  a.GetDisplayStyle()->SetBorderColor(9);
  EXPECT_EQ(a.GetDisplayStyle()->GetBorderColor(), 9);
  EXPECT_FALSE(Project->FindTable("DisplayStyle"));
}

// Each type has a row for 页岩砖 and an empty one to fall back on. After the material changes to 木
// inside the bracket, the wall keeps its remembered row (10) while the type 36 element is matched
// anew and moves from 30 to 40. Closing the bracket lets the wall move on to 20.
TEST_F(DisplayStyles, OnlyFinishesAreMatchedAgainEveryTimeInALoadBracket) {
  TMXTDisplayStyleService service(SystemStyles({{1, 0, "Material='页岩砖'", 0, 10},
                                                {2, 0, "", 0, 20},
                                                {3, 36, "Material='页岩砖'", 0, 30},
                                                {4, 36, "", 0, 40}}),
                                  Project);
  TTestEDO& wall = Element(1, 0, "页岩砖");
  TTestEDO& finish = Element(2, 36, "页岩砖");
  service.BeginMatchCache();
  service.RefreshDisplayStyle(&wall);
  service.RefreshDisplayStyle(&finish);
  Rows[0].Mxt->SetAsString("Material", "木");
  Rows[1].Mxt->SetAsString("Material", "木");
  service.RefreshDisplayStyle(&wall);
  service.RefreshDisplayStyle(&finish);
  EXPECT_EQ(wall.GetDisplayStyle()->GetSolidColor(), 10) << "the element's row is remembered";
  EXPECT_EQ(finish.GetDisplayStyle()->GetSolidColor(), 40);
  service.EndMatchCache();
  service.RefreshDisplayStyle(&wall);
  EXPECT_EQ(wall.GetDisplayStyle()->GetSolidColor(), 20) << "the bracket closed";
}

// The default row has 1 for both colours, so painting overrides both. The result is compared with
// the number itself, so a change to kSwingWinSlabColour fails here.
TEST_F(DisplayStyles, ASwingWindowSlabIsPaintedThroughItsStyle) {
  TMXTDisplayStyleService service(SystemStyles({{1, 19, "", 1, 1}}), Project);
  TTestEDO& slab = Element(1, 19);
  service.RefreshDisplayStyle(&slab);
  mxt::MXTParamSubWriters::PaintStyle(slab, mxt::kSwingWinSlabColour);
  EXPECT_EQ(slab.GetDisplayStyle()->GetSolidColor(), 13642709);
  EXPECT_EQ(slab.GetDisplayStyle()->GetBorderColor(), 13642709);
  EXPECT_EQ(OwnTable()->Count(), 1) << "one style for the bracket";
}

}  // namespace
}  // namespace view::test
