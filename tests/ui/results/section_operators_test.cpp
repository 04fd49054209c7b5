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
  int Select(int category, std::int32_t& polygonID, std::string&,
             std::vector<double>& values) override {
    Opened.push_back("select " + std::to_string(category) + " " + std::to_string(polygonID));
    if (Choose >= 0) polygonID = Choose;
    values = Values;
    return 1;
  }
  int Edit(int category, std::int32_t polygonID, std::string&, std::string&) override {
    Opened.push_back("edit " + std::to_string(category) + " " + std::to_string(polygonID));
    return 1;
  }
  int SelectGeneral(int category, std::int32_t&, std::string&) override {
    Opened.push_back("general " + std::to_string(category));
    return 1;
  }
  int EditPolygon(mxt::TMXTPolyData&, bool&) override { return 0; }
  std::vector<std::string> Opened;
  std::int32_t Choose = -1;
  std::vector<double> Values;
};

class SectionOperators : public ::testing::Test {
 protected:
  void SetUp() override { SetPolygonDialogs(Dialogs); }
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
  EXPECT_TRUE(TVPQSelParamPolyOperator::Execute("柱基+999++", 28, results, row.get()));
  EXPECT_EQ(Dialogs->Opened, std::vector<std::string>{"select 13 275"});
  EXPECT_EQ(results, std::vector<std::string>{"ColumnBaseType;8"});
  // An id outside the table gives -1.
  Dialogs->Choose = 100;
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
  Dialogs->Opened.clear();
  std::vector<std::string> none;
  TVPQSelParamPolyOperator::Execute("窗+12++", 10, none, nullptr);
  EXPECT_EQ(Dialogs->Opened, std::vector<std::string>{"edit 9 12"});
  EXPECT_TRUE(none.empty());
  TVPQSelParamPolyOperator::Execute("梁+5++", 15, none, nullptr);
  EXPECT_EQ(Dialogs->Opened.back(), "general 6");
}

TEST(SectionOperatorsDefault, WithoutTheLibraryEveryDialogIsCancelled) {
  std::vector<std::string> results;
  EXPECT_TRUE(TVPQSelParamPolyOperator::Execute("柱帽+263++", 27, results, nullptr));
  EXPECT_TRUE(results.empty());
  std::string text = "0,0;1000,0;1000,1000";
  EXPECT_FALSE(TVPQPolygonEditorOperator::Edit(text));
  EXPECT_EQ(text, "0,0;1000,0;1000,1000");
}

}  // namespace
}  // namespace vpq
