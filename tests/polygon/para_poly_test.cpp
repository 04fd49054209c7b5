#include "polygon/para_poly.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/dialogs.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/system_model_source.h"
#include "model/core/model_exception.h"
#include "platform/engine_loader.h"

namespace vde {
namespace {

// Polygons written by hand:
//  1 a B x H rectangle with its insertion point in the middle, B checked, H's formula
//    failing without a message;
//  2 integer parameters: N (a byte with a range message) and M (a byte without one), a
//    float F, and a text T that no formula checks;
//  3 no parameters and no section;
//  4 a pile whose return values refer to each other, one of them to itself.
std::shared_ptr<zeb::IZEBModel> ParaPolyLibrary() {
  orva::TSystemModelSource source;
  source.AddText(
      "database DB\n"
      "table ParamPoly\nfield ParamPolyID Key\nfield PolyName String\n"
      "field SectionPoly String\nfield InsPointX String\nfield InsPointY String\n"
      "columns ParamPolyID PolyName SectionPoly InsPointX InsPointY\n"
      "values 1 \"矩形\" \"0,0;B,0;B,H;0,H\" \"B/2\" \"H/2+0.5\"\n"
      "values 2 \"整数\" \"0,0;N,0,M,1\" ~ ~\n"
      "values 3 \"空\" \"\" ~ ~\n"
      "values 4 \"桩\" \"0,0,D/2,1;D,0,D/2,1\" ~ ~\n"
      "table ParamPolyParam\nfield ID Key\nfield ParamPolyID Integer\nfield ParamId Integer\n"
      "field ParamCode String\nfield DefVal String\nfield ParamName String\nfield Unit String\n"
      "field InputMode Integer\nfield PickList String\nfield DataType Integer\n"
      "field ValidateExpr String\nfield InvalidMsg String\nfield VDID Integer\n"
      "columns ID ParamPolyID ParamId ParamCode DefVal ParamName Unit InputMode PickList "
      "DataType ValidateExpr InvalidMsg VDID\n"
      "values 1 1 1 \"B\" \"300\" \" 宽度 \" \"mm\" 2 \"\" 7 \"B>0\" \"宽度必须大于0\" 11\n"
      "values 2 1 2 \"H\" \"500\" \"高度\" \" \" 2 \"\" 7 \"H<100\" \"\" 12\n"
      "values 3 2 1 \"N\" \"5\" \"个数\" \"\" 2 \"\" 4 \"N>=0\" \"\" 0\n"
      "values 4 2 2 \"M\" \"7\" \"层数\" \"\" 2 \"\" 4 \"M>=0\" \"层数在0到255之间\" 0\n"
      "values 5 2 3 \"F\" \"2.7\" \"系数\" \"\" 2 \"\" 7 \"F>=0\" \"\" 0\n"
      "values 6 2 4 \"T\" \"x\" \"说明\" \"\" 2 \"\" 2 \"\" \"\" 0\n"
      "values 7 4 1 \"D\" \"600\" \"桩径\" \"mm\" 2 \"\" 7 \"D>0\" \"\" 0\n"
      "values 8 4 2 \"L\" \"10000\" \"桩长\" \"mm\" 2 \"\" 7 \"L>0\" \"\" 0\n"
      "table ParamPolyRetVal\nfield ID Key\nfield ParamPolyID Integer\nfield RetValID Integer\n"
      "field RetValCode String\nfield RetValFunc String\nfield QtyID Integer\n"
      "columns ID ParamPolyID RetValID RetValCode RetValFunc QtyID\n"
      "values 1 1 0 \"S\" \"B*H\" 100\n"
      "values 2 1 1 \"HALF\" \"S/2\" 101\n"
      "values 3 1 2 \"LOOP\" \"LOOP+1\" 102\n"
      "values 4 4 0 \"PL\" \"L\" 0\n"
      "values 5 4 1 \"PV\" \"3.14159*D*D/4*L\" 0\n"
      "values 6 4 6 \"PE\" \"PV\" 0\n"
      "values 7 4 2 \"PS\" \"PV*0.1\" 0\n",
      "parampoly.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

class ParaPolyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(FDialogs);
    FPoly = std::make_unique<TMXTParaPoly>(ParaPolyLibrary());
  }
  void TearDown() override { base::SetDialogService(nullptr); }
  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    for (const auto& p : FPoly->Params()) values.push_back(p.Value);
    return values;
  }
  std::shared_ptr<base::TAnsweringDialogService> FDialogs;
  std::unique_ptr<TMXTParaPoly> FPoly;
};

TEST_F(ParaPolyTest, LoadsParametersAndEvaluatesTheSectionAndInsertionPoint) {
  FPoly->SetParamPoly("", 1);
  ASSERT_EQ(FPoly->ParamPolyID(), 1);
  ASSERT_EQ(FPoly->Params().size(), 2u);
  EXPECT_EQ(FPoly->Params()[0].Name, "宽度(mm)");  // trimmed, unit appended
  EXPECT_EQ(FPoly->Params()[1].Name, "高度");      // a blank unit adds nothing
  EXPECT_EQ(FPoly->Params()[0].VDID, 11);
  EXPECT_EQ(FPoly->GetParamValuesText(), "B=300;H=500;");

  std::string section;
  ASSERT_TRUE(FPoly->GetSectionPolyText(section));
  EXPECT_EQ(section, "0,0;300,0;300,500;0,500");
  std::string point;
  ASSERT_TRUE(FPoly->GetInsertPointText(point));
  EXPECT_EQ(point, "150,250.5");

  // The arc values of a vertex are kept in the same layout.
  FPoly->SetParamPoly("", 2);
  section.clear();
  ASSERT_TRUE(FPoly->GetSectionPolyText(section));
  EXPECT_EQ(section, "0,0;5,0,7,1");

  FPoly->SetParamPoly("", 3);
  section.clear();
  EXPECT_TRUE(FPoly->GetSectionPolyText(section));
  EXPECT_EQ(section, "");
  EXPECT_TRUE(FDialogs->Texts().empty());
}

TEST_F(ParaPolyTest, ValuesTextAssignsByPositionOnlyWhenTheFieldCountMatches) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"B=400;H=600;", {"400", "600"}},
      {"400;600", {"400", "600"}},  // no codes: by position
      {"H=1;B=2;", {"1", "2"}},     // codes are not compared
      {"400;", {"300", "500"}},     // too few
      {"1;2;3;", {"300", "500"}},   // too many
      {"", {"300", "500"}},
  };
  for (const auto& c : cases) {
    FPoly->LoadPoly(1);  // back to the defaults
    FPoly->SetParamValuesText(c.Text);
    EXPECT_EQ(Values(), c.Expected) << c.Text;
  }
}

TEST_F(ParaPolyTest, NewObjectWithIdZeroLoadsNothingAndAMissingIdIsPrompted) {
  FPoly->SetParamPoly("1;", 0);
  EXPECT_EQ(FPoly->ParamPolyID(), 0);
  EXPECT_TRUE(FPoly->Params().empty());
  EXPECT_TRUE(FDialogs->Texts().empty());

  FPoly->SetParamPoly("", 99);
  EXPECT_EQ(FPoly->ParamPolyID(), 0);
  EXPECT_EQ(FDialogs->Texts(), std::vector<std::string>{"无法定位ID = 99的多边形"});
}

TEST_F(ParaPolyTest, CheckParamValueByTypeRangeAndFormula) {
  FPoly->SetParamPoly("", 2);  // N byte, M byte with message, F float, T unchecked text
  struct TCase {
    int Index;
    const char* Text;
    bool Ok;
    const char* Message;
  };
  const TCase cases[] = {
      {0, "255", true, ""},
      {0, "256", false, "属性值必须>=0且<=255"},
      {0, "-1", false, "属性值必须>=0且<=255"},
      {0, "1.5", false, "当前属性值必须是整数"},
      {1, "256", false, "层数在0到255之间"},  // the parameter's own message replaces it
      {2, "abc", false, "当前属性值必须是数值"},
      {2, "1.50", true, ""},
      {2, "  ", true, ""},       // blanks count as 0
      {3, "letters", true, ""},  // no formula: no check at all
      {0, "", false, "请输入参数的数值。"},
  };
  for (const auto& c : cases) {
    std::string message = "stale";
    EXPECT_EQ(FPoly->CheckParamValue(c.Index, c.Text, message), c.Ok) << c.Index << c.Text;
    EXPECT_EQ(message, c.Message) << c.Index << c.Text;
  }
  // A check never changes the stored value.
  EXPECT_EQ(Values(), (std::vector<std::string>{"5", "7", "2.7", "x"}));

  // A formula that answers false without a message accepts the value.
  FPoly->SetParamPoly("", 1);
  std::string message;
  EXPECT_TRUE(FPoly->CheckParamValue(1, "500", message));
  EXPECT_FALSE(FPoly->CheckParamValue(0, "-3", message));
  EXPECT_EQ(message, "宽度必须大于0");  // the formula sees the value tried
}

TEST_F(ParaPolyTest, SetParamValueNormalisesByTypeAndKeepsRefusedValues) {
  FPoly->SetParamPoly("", 2);
  EXPECT_TRUE(FPoly->SetParamValue(0, " 12 "));
  EXPECT_TRUE(FPoly->SetParamValue(2, "1.50"));
  EXPECT_FALSE(FPoly->SetParamValue(0, "300"));
  EXPECT_EQ(Values(), (std::vector<std::string>{"12", "7", "1.5", "x"}));
  EXPECT_EQ(FDialogs->Texts(), std::vector<std::string>{"属性值必须>=0且<=255"});
}

TEST_F(ParaPolyTest, ExpressionsAndVariables) {
  FPoly->SetParamPoly("", 2);
  // "N" is read as an integer, any other name as a float: the same text differs.
  FPoly->Params()[0].Value = "2.7";
  EXPECT_DOUBLE_EQ(FPoly->Evaluate("N"), 0.0);
  EXPECT_DOUBLE_EQ(FPoly->Evaluate("F"), 2.7);
  EXPECT_DOUBLE_EQ(FPoly->Evaluate("300\r\n*2"), 600.0);

  try {
    FPoly->Evaluate("'abc'");
    ADD_FAILURE() << "a text result must fail";
  } catch (const mxt::EMXTException& e) {
    EXPECT_STREQ(e.what(), "计算式格式有误: 'abc'");
  }

  FPoly->SetExternalParam(" Width ", 1.23456);
  FPoly->SetExternalParam("WIDTH", 2.34567);  // same name: replaced, rounded to 3 places
  EXPECT_DOUBLE_EQ(FPoly->Evaluate("width*1000"), 2346.0);
  FPoly->SetParamPoly("", 1);  // loading another polygon keeps them
  double value = 0;
  std::string error;
  EXPECT_TRUE(FPoly->CalcExpression("Width+B", value, error));
  EXPECT_DOUBLE_EQ(value, 302.346);
  FPoly->ClearExternalParams();
  EXPECT_FALSE(FPoly->CalcExpression("Width+B", value, error));
  EXPECT_EQ(FDialogs->Texts().back(), "计算式格式有误: Width+B");
}

TEST_F(ParaPolyTest, ReturnValuesNestAndACycleFailsWithAMessage) {
  FPoly->SetParamPoly("B=2;H=3;", 1);
  double value = -1;
  std::string error;
  ASSERT_TRUE(FPoly->GetQtyValue(101, value, error));  // HALF = S/2 = B*H/2
  EXPECT_DOUBLE_EQ(value, 3.0);
  value = -1;
  EXPECT_TRUE(FPoly->GetQtyValue(555, value, error));  // no such row: untouched
  EXPECT_DOUBLE_EQ(value, -1.0);
  EXPECT_TRUE(FDialogs->Texts().empty());

  EXPECT_FALSE(FPoly->GetQtyValue(102, value, error));
  ASSERT_EQ(FDialogs->Texts().size(), 1u);
  EXPECT_EQ(FDialogs->Texts()[0], "返回值[LOOP]的计算式引用了自身");
  // The polygon stays usable after the failure.
  EXPECT_TRUE(FPoly->GetQtyValue(100, value, error));
  EXPECT_DOUBLE_EQ(value, 6.0);
}

TEST_F(ParaPolyTest, ReadersOfReturnValues) {
  FPoly->SetParamPoly("D=1000;L=2;", 4);
  TPileRetVal pile;
  ASSERT_TRUE(FPoly->GetPileRetVals(pile));
  EXPECT_DOUBLE_EQ(pile.Length, 2.0);
  EXPECT_NEAR(pile.Volume, 1570795.0, 1e-6);
  EXPECT_NEAR(pile.EarthVolume, 1570795.0, 1e-3);  // through PV, rounded to 3 places
  EXPECT_NEAR(pile.ShellVolume, 157079.5, 1e-3);
  EXPECT_DOUBLE_EQ(pile.HardRockVolume, 0.0);  // optional rows absent

  double height = 0, volume = 0;
  EXPECT_FALSE(FPoly->GetFoundationRetVals(height, volume));
  TSumpRetVal sump;
  EXPECT_FALSE(FPoly->GetSumpRetVals(sump));
  // The pile has a row 2 but no row 3.
  EXPECT_EQ(FDialogs->Texts(), (std::vector<std::string>{"基础体积参数不完整，请检查数据库。",
                                                         "集水坑参数不完整，请检查数据库。"}));
}

TEST_F(ParaPolyTest, ValidateAllAndThePropertyRows) {
  FPoly->SetParamPoly("", 3);
  EXPECT_FALSE(FPoly->ValidateAll());  // nothing to confirm
  FPoly->SetParamPoly("", 1);
  EXPECT_TRUE(FPoly->ValidateAll());
  FPoly->Params()[0].Value = "-1";
  EXPECT_FALSE(FPoly->ValidateAll());
  EXPECT_EQ(FDialogs->Texts(), std::vector<std::string>{"宽度必须大于0"});

  mxt::IMXTProp& prop = *FPoly;
  ASSERT_EQ(prop.GetCount(), 2);
  mxt::TPropInfo info;
  prop.GetPropInfo(1, info);
  EXPECT_EQ(info.Name, "高度");
  EXPECT_EQ(info.Value, "500");
  EXPECT_EQ(info.DataType, 7);
  EXPECT_TRUE(info.Visible);
  EXPECT_TRUE(info.Expanded);
}

}  // namespace
}  // namespace vde
