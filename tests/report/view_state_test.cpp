/*
 * Runs TVPQReportViewStateService against small models built in memory and checks both its answers
 * and the rows it leaves behind. Each test builds its own model, passes it to a new service
 * together with a work mode number, and then changes and reads options through that service. Some
 * options live in the ProjSetting row or in ReportExtInfo, so the models differ in which of those
 * tables and fields they have. That shows where a value is stored and what is answered when there
 * is no place for it.
 */
#include <gtest/gtest.h>

#include "report/report_view_state.h"
#include "report_fixture.h"

namespace lur::test {
namespace {

// Database "Business" with "ProjSetting" (one row) and, when asked, "ReportExtInfo" with a
// row for report 7.
std::shared_ptr<IZEBModel> ProjectModel(bool withExtInfo) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto setting = db->CreateTable("ProjSetting");
  AddField(*setting->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  AddField(*setting->Schema(), TZEBFieldKind::fkNormalData, "PopSetReportRangeForm",
           TZEBDataType::dtBoolean, "");
  AddField(*setting->Schema(), TZEBFieldKind::fkNormalData, "IsStatisticQtySeparately",
           TZEBDataType::dtBoolean, "");
  std::shared_ptr<IZEBTable> ext;
  if (withExtInfo) {
    ext = db->CreateTable("ReportExtInfo");
    AddField(*ext->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
    AddField(*ext->Schema(), TZEBFieldKind::fkNormalData, "ReportID", TZEBDataType::dtInteger, "");
    AddField(*ext->Schema(), TZEBFieldKind::fkNormalData, "FitPageQty", TZEBDataType::dtInteger,
             "");
  }
  // Fields are added before this switch and rows after it, the same order as in the model that the
  // last test builds by hand.
  model->SetState(TZEBState::Ready);
  auto row = setting->NewRecord();
  row->SetValue("ID", 1);
  // PopSetReportRangeForm is left unset in the row, so this is the only report option that starts
  // with a stored value.
  row->SetValue("IsStatisticQtySeparately", true);
  setting->Append(row);
  if (ext) {
    auto info = ext->NewRecord();
    info->SetValue("ID", 1);
    info->SetValue("ReportID", 7);
    // The 3 differs from the 1 that is answered when no row is found, so a failed lookup cannot
    // pass for a successful one.
    info->SetValue("FitPageQty", 3);
    ext->Append(info);
  }
  return model;
}

TEST(ReportViewState, FreshStateFollowsWorkModeAndProjectSettings) {
  struct {
    int Mode;
    bool Bill;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (auto c : cases) {
    TVPQReportViewStateService state(ProjectModel(false), static_cast<std::uint8_t>(c.Mode));
    EXPECT_EQ(state.IsBillQtyForReport(), c.Bill) << "work mode " << c.Mode;
    // The true comes from the row that ProjectModel fills; without the field the service answers
    // false.
    EXPECT_TRUE(state.IsStatisticQtySeparately());
    EXPECT_FALSE(state.IsMeasureItem());
    EXPECT_EQ(state.ReportID(), 0);
    EXPECT_TRUE(state.TemplateFolder().ends_with("data/ReportMetaData/"));
  }
}

TEST(ReportViewState, GetParamsAnswersTheSameListRefilled) {
  TVPQReportViewStateService state(ProjectModel(false), 1);
  state.SetCurElementTypeID(42);
  auto first = state.GetParams();
  state.SetMeasureItem(true);
  auto second = state.GetParams();
  // The two handles being equal means that a caller who kept the first one also sees the refilled
  // values.
  EXPECT_EQ(first, second);
  // Four after two calls shows that refilling replaces the entries; appending would give eight.
  // The assertion also stops the test before Item is read out of range.
  ASSERT_EQ(second->Count(), 4);
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(second->Item(i).Name());
  EXPECT_EQ(names, (std::vector<std::string>{"IsBillQtyForReport", "CurElementTypeID",
                                             "IsMeasureItem", "IsStatisticQtySeparately"}));
  // False follows from work mode 1, which the service was created with.
  EXPECT_EQ(second->Item(0).Value(), base::Variant(false));
  EXPECT_EQ(second->Item(1).DataType(), kLURTypeInteger);
  EXPECT_EQ(second->Item(1).Value(), base::Variant(42));
  EXPECT_EQ(second->Item(2).Value(), base::Variant(true));
}

TEST(ReportViewState, FitPageQtyFromReportExtInfo) {
  TVPQReportViewStateService without(ProjectModel(false), 0);
  without.SetFitPageQty(7, 5);
  // With no ReportExtInfo table the 5 written above is dropped, and the answer is 1.
  EXPECT_EQ(without.GetFitPageQty(7), 1);

  auto model = ProjectModel(true);
  TVPQReportViewStateService with(model, 0);
  EXPECT_EQ(with.GetFitPageQty(7), 3);
  with.SetFitPageQty(7, 2);
  EXPECT_EQ(with.GetFitPageQty(7), 2);
  // A report without a row answers 1 and ignores writes.
  with.SetFitPageQty(8, 4);
  EXPECT_EQ(with.GetFitPageQty(8), 1);
  // The ignored write has not appended a row for report 8 either.
  EXPECT_EQ(model->FindTable("Business", "ReportExtInfo")->Count(), 1);
}

TEST(ReportViewState, SettingsWriteThroughAndRangeTests) {
  auto model = ProjectModel(false);
  TVPQReportViewStateService state(model, 0);
  auto setting = model->FindTable("Business", "ProjSetting")->Item(0);
  state.SetStatisticQtySeparately(false);
  EXPECT_FALSE(setting->GetAsBoolean("IsStatisticQtySeparately"));
  state.SetPopSetReportRangeForm(true);
  EXPECT_TRUE(state.IsPopSetReportRangeForm());

  state.FirstKeyList().insert("A1");
  state.SecondKeyList().insert("5");
  state.FlaggedList().insert("9");
  // With false as first argument, a match in either key list puts the item out of range: "A1" is
  // in the first, and 5 matches the text "5" in the second. "B" with 9 passes, because FlaggedList
  // is not consulted.
  EXPECT_FALSE(state.IsInRange(false, "A1", 1));
  EXPECT_FALSE(state.IsInRange(false, "B", 5));
  EXPECT_TRUE(state.IsInRange(false, "B", 9));
  // With true only FlaggedList decides: 9 is listed and fails, while "A1" with 5 passes although
  // both values are in the other two lists.
  EXPECT_FALSE(state.IsInRange(true, "A1", 9));
  EXPECT_TRUE(state.IsInRange(true, "A1", 5));
  state.Reset();
  // Both values were excluded before, so true here needs both key lists to have lost their effect.
  EXPECT_TRUE(state.IsInRange(false, "A1", 5));
  // Without the report quantity rules the rule questions refuse to guess.
  EXPECT_THROW(state.QtyAppliesToEntType(3), ELUREngine);
}

TEST(ReportViewState, SettingsWithoutTheReportFieldsKeepChoicesForTheSession) {
  // A comparison whose settings row predates the report options.
  auto model = Engine()->CreateModel(false);
  auto setting = model->CreateDatabase("Business")->CreateTable("ProjSetting");
  AddField(*setting->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  model->SetState(TZEBState::Ready);
  auto row = setting->NewRecord();
  row->SetValue("ID", 1);
  setting->Append(row);

  TVPQReportViewStateService state(model, 0);
  EXPECT_FALSE(state.IsStatisticQtySeparately());
  EXPECT_FALSE(state.IsPopSetReportRangeForm());
  state.SetStatisticQtySeparately(true);
  state.SetPopSetReportRangeForm(true);
  EXPECT_TRUE(state.IsStatisticQtySeparately());
  // The two options differ here: the statistic choice is remembered by the service, while the
  // range form choice has no field to go to and stays false.
  EXPECT_FALSE(state.IsPopSetReportRangeForm());
}

}  // namespace
}  // namespace lur::test
