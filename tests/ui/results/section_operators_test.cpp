/*
 * Checks which polygon dialog a section string opens and which results come back as "name;value"
 * texts. A fake set of dialogs is installed for each fixture test; it logs the category, polygon
 * id and parameters it receives and answers with preset values. The element type number passed to
 * Execute decides between select, edit and general dialogs. The last test uses no fixture and so
 * runs with no dialogs installed.
 */
#include "ui/results/section_operators.h"

#include <gtest/gtest.h>

#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

using namespace mxt::test;

// Records what was opened and answers as the user would.
class TFakeDialogs : public IVPQPolygonDialogs {
 public:
  int Select(int category, std::int32_t& polygonID, std::string& params,
             std::vector<double>& values) override {
    // Logged before Choose replaces the id, so Opened shows what the caller asked for and not the
    // answer.
    Opened.push_back("select " + std::to_string(category) + " " + std::to_string(polygonID));
    Params.push_back(params);
    // A negative Choose keeps the caller's polygon id.
    if (Choose >= 0) polygonID = Choose;
    values = Values;
    return 1;
  }
  int Edit(int category, std::int32_t polygonID, std::string& params, std::string&) override {
    Opened.push_back("edit " + std::to_string(category) + " " + std::to_string(polygonID));
    Params.push_back(params);
    return 1;
  }
  int SelectGeneral(int category, std::int32_t&, std::string&) override {
    Opened.push_back("general " + std::to_string(category));
    return 1;
  }
  int EditPolygon(mxt::TMXTPolyData&, bool&) override { return 0; }
  std::vector<std::string> Opened;
  std::vector<std::string> Params;
  std::int32_t Choose = -1;
  std::vector<double> Values;
};

class SectionOperators : public ::testing::Test {
 protected:
  void SetUp() override { SetPolygonDialogs(Dialogs); }
  // Uninstalls the fake, so that tests outside this fixture run without it.
  void TearDown() override { SetPolygonDialogs(nullptr); }
  std::shared_ptr<TFakeDialogs> Dialogs = std::make_shared<TFakeDialogs>();
};

TEST_F(SectionOperators, ColumnBaseOpensItsPolygonAndGivesTheChosenType) {
  auto model = Engine()->CreateModel(false);
  auto& geo = *model->CreateDatabase("Business")->CreateTable("ColumnBase_GEO")->Schema();
  Key(geo, "ID");
  Data(geo, "ColumnBaseType", kInt);
  model->SetState(zeb::TZEBState::Ready);
  auto row = AddRow(*model->FindTable("Business", "ColumnBase_GEO"), {{"ColumnBaseType", 2}});
  Dialogs->Choose = 281;
  std::vector<std::string> results;
  // The row's type decides the polygon, not the 999 in the section: type 2 opens 275, and the
  // chosen 281 returns as type 8. Both pairs differ by 273.
  EXPECT_TRUE(TVPQSelParamPolyOperator::Execute("柱基+999++", 28, results, row.get()));
  EXPECT_EQ(Dialogs->Opened, std::vector<std::string>{"select 13 275"});
  EXPECT_EQ(results, std::vector<std::string>{"ColumnBaseType;8"});
  // An id outside the table gives -1.
  Dialogs->Choose = 100;
  // The results still hold the earlier text; a single entry afterwards shows that they are
  // replaced, not appended to.
  TVPQSelParamPolyOperator::Execute("柱基+999++", 28, results, row.get());
  EXPECT_EQ(results, std::vector<std::string>{"ColumnBaseType;-1"});
}

TEST_F(SectionOperators, PileVolumesInCubicMetresAndWindowsOnlyShow) {
  // "%f" writes two decimals.
  Dialogs->Values = {1200, 2e9, 3e9, 4e9, 0, 0, 5e8};
  std::vector<std::string> results;
  TVPQSelParamPolyOperator::Execute("桩+42++", 54, results, nullptr);
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[0], "Height;1200.00");
  EXPECT_EQ(results[1], "Volume;2.00");
  EXPECT_EQ(results[2], "ShellVolume;4.00");
  EXPECT_EQ(results[3], "EarthVolume;3.00");
  EXPECT_EQ(results[6], "LooseEarthVolume;0.50");
  // The window check compares the whole log, so the pile's entry has to go first.
  Dialogs->Opened.clear();
  std::vector<std::string> none;
  TVPQSelParamPolyOperator::Execute("窗+12++", 10, none, nullptr);
  EXPECT_EQ(Dialogs->Opened, std::vector<std::string>{"edit 9 12"});
  EXPECT_TRUE(none.empty());
  TVPQSelParamPolyOperator::Execute("梁+5++", 15, none, nullptr);
  EXPECT_EQ(Dialogs->Opened.back(), "general 6");
}

// An element's section keeps its parameters before its insertion point; the dialogs get the
// parameters, not the point.
TEST_F(SectionOperators, TheDialogsGetTheSectionsParameters) {
  const struct {
    const char* Section;
    std::int32_t Type;
    const char* Opened;
    const char* Params;
  } cases[] = {
      {"0,0,450,1;900,0,450,1+211+D=900;L=15000;E=100;+450,0", 54, "select 4 211",
       "D=900;L=15000;E=100;"},
      {"0,0;3000,0;3000,1800;0,150+301+B=270;N=12+0,0", 29, "edit 11 301", "B=270;N=12"},
      {"+212+A=400+", 54, "select 4 212", "A=400"},
      // Parameters in the fourth part, the third without any.
      {"圆形桩+211+0+D=900;L=15000;", 54, "select 4 211", "D=900;L=15000;"},
      // None at all: the polygon's defaults, not the insertion point.
      {"0,0;1,0;1,1+211++0,0", 54, "select 4 211", ""},
  };
  for (const auto& c : cases) {
    // All cases share one fake, and each expects exactly one entry in both logs.
    Dialogs->Opened.clear();
    Dialogs->Params.clear();
    std::vector<std::string> results;
    TVPQSelParamPolyOperator::Execute(c.Section, c.Type, results, nullptr);
    EXPECT_EQ(Dialogs->Opened, std::vector<std::string>{c.Opened}) << c.Section;
    EXPECT_EQ(Dialogs->Params, std::vector<std::string>{c.Params}) << c.Section;
  }
}

TEST(SectionOperatorsDefault, WithoutTheLibraryEveryDialogIsCancelled) {
  std::vector<std::string> results;
  // Execute returns true even though nothing was chosen; the empty results are the sign of a
  // cancel. The polygon editor returns false instead and leaves its text untouched.
  EXPECT_TRUE(TVPQSelParamPolyOperator::Execute("柱帽+263++", 27, results, nullptr));
  EXPECT_TRUE(results.empty());
  std::string text = "0,0;1000,0;1000,1000";
  EXPECT_FALSE(TVPQPolygonEditorOperator::Edit(text));
  EXPECT_EQ(text, "0,0;1000,0;1000,1000");
}

}  // namespace
}  // namespace vpq
