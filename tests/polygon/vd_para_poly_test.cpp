/*
 * Checks a parametric polygon whose parameters are edited through its sketch drawing. A library
 * built in memory links each parameter to a sketch item by VDID, and SetParamPoly loads one
 * polygon's parameters and sketch. The editor service then answers by drawing item ID: whether an
 * item is a parameter, which comes next, its text, and whether a typed value is accepted. A
 * decorator placed before that service evaluates numeric expressions and passes the result on.
 */
#include "polygon/vd_para_poly.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/dialogs.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/system_model_source.h"
#include "platform/engine_loader.h"
#include "polygon/param_editor_serve.h"
#include "polygon_test_support.h"

namespace vde {
namespace {

// Polygon 1 carries a sketch: a plain caption (ID 1), a name text (2, type 255), a code
// text (3, type 254) and the value texts of B (11) and H (12, type 253). Polygon 2 has one
// parameter and no sketch.
std::shared_ptr<zeb::IZEBModel> SketchLibrary() {
  // The sketch is pasted into a quoted value of the library text, so its quotes need a backslash
  // there; in C++ source that takes three.
  const std::string sketch =
      "<?xml version=\\\"1.0\\\"?><TavelorixVectorDrawing Version=\\\"1.4\\\"><DrawingItems>"
      "<DI DIT=\\\"1\\\" ID=\\\"1\\\" T=\\\"矩形\\\" FH=\\\"10\\\" IP=\\\"0,0\\\"/>"
      "<DI DIT=\\\"255\\\" ID=\\\"2\\\" T=\\\"宽度\\\" FH=\\\"10\\\" IP=\\\"0,20\\\"/>"
      "<DI DIT=\\\"254\\\" ID=\\\"3\\\" T=\\\"B\\\" FH=\\\"10\\\" IP=\\\"0,40\\\"/>"
      "<DI DIT=\\\"253\\\" ID=\\\"11\\\" T=\\\"b\\\" FH=\\\"10\\\" IP=\\\"50,0\\\"/>"
      "<DI DIT=\\\"253\\\" ID=\\\"12\\\" T=\\\"h\\\" FH=\\\"10\\\" IP=\\\"50,20\\\"/>"
      "</DrawingItems></TavelorixVectorDrawing>";
  orva::TSystemModelSource source;
  // The blanks in " 300 " and the mixed case of "Abc" serve the trimming and comparison checks.
  // The ~ leaves polygon 2 without a sketch.
  source.AddText(
      "database DB\n"
      "table ParamPoly\nfield ParamPolyID Key\nfield PolyName String\n"
      "field SectionPoly String\nfield VectorDrawing Blob\n"
      "columns ParamPolyID PolyName SectionPoly VectorDrawing\n"
      "values 1 \"矩形\" \"0,0;B,0;B,H;0,H\" \"" +
          sketch +
          "\"\n"
          "values 2 \"单参\" \"0,0;D,0;D,D\" ~\n"
          "table ParamPolyParam\nfield ID Key\nfield ParamPolyID Integer\n"
          "field ParamCode String\nfield DefVal String\nfield DataType Integer\n"
          "field ValidateExpr String\nfield InvalidMsg String\nfield VDID Integer\n"
          "columns ID ParamPolyID ParamCode DefVal DataType ValidateExpr InvalidMsg VDID\n"
          "values 1 1 \"B\" \" 300 \" 7 \"B>0\" \"宽度必须大于0\" 11\n"
          "values 2 1 \"H\" \"Abc\" 7 \"\" \"\" 12\n"
          "values 3 2 \"D\" \"600\" 7 \"D>0\" \"\" 5\n"
          "table ParamPolyRetVal\nfield ID Key\nfield ParamPolyID Integer\nfield RetValID Integer\n"
          "field RetValCode String\nfield RetValFunc String\nfield QtyID Integer\n",
      "sketch.txt");
  return source.Build(*zeb::ZEBEngineUtils::GetEngine(""));
}

class VDParaPolyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parameter text kinds must be known before a sketch is loaded, as its items of types 253
    // to 255 become those classes.
    RegisterVectorParamTextClasses();
    FPoly = std::make_unique<TMXTVDParaPoly>(SketchLibrary());
  }
  // Declared before FPoly, so it is destroyed after it: the registered measurer outlives the
  // drawing that may use it.
  testing::TDrawingTestScope FScope;
  std::unique_ptr<TMXTVDParaPoly> FPoly;
};

TEST_F(VDParaPolyTest, TheSketchLoadsWithItsParameterTextKinds) {
  FPoly->SetParamPoly("", 1);
  auto& drawing = FPoly->Drawing();
  ASSERT_EQ(drawing.GetItemCount(), 5);
  EXPECT_EQ(drawing.GetItem(0)->ItemType(), 1);
  EXPECT_NE(dynamic_cast<TVectorVarName*>(drawing.GetItem(1)), nullptr);
  EXPECT_NE(dynamic_cast<TVectorVarCode*>(drawing.GetItem(2)), nullptr);
  EXPECT_NE(dynamic_cast<TVectorVarValue*>(drawing.GetItem(3)), nullptr);
  EXPECT_EQ(dynamic_cast<TVectorText&>(*drawing.GetItem(3)).Text(), "b");

  // The same drawing object takes the next polygon's (missing) sketch.
  TVectorDrawing* before = &drawing;
  FPoly->SetParamPoly("", 2);
  // Code that holds the drawing by reference stays valid across a change of polygon; only the
  // contents are replaced.
  EXPECT_EQ(&FPoly->Drawing(), before);
  EXPECT_EQ(FPoly->Drawing().GetItemCount(), 0);
}

TEST_F(VDParaPolyTest, TheServiceAnswersByDrawingItem) {
  FPoly->SetParamPoly("", 1);
  IVDParamEditorServe& serve = FPoly->EditorServe();
  EXPECT_TRUE(serve.IsParamItem(11));
  EXPECT_FALSE(serve.IsParamItem(1));
  EXPECT_EQ(serve.GetNextItemID(11), 12);
  EXPECT_EQ(serve.GetNextItemID(12), 11);  // wraps
  EXPECT_EQ(serve.GetNextItemID(1), 11);   // no parameter: the first
  // A non-empty start value shows that GetItemText overwrites the text, and clears it for an item
  // without a parameter.
  std::string text = "start";
  serve.GetItemText(11, text);
  EXPECT_EQ(text, "300");
  serve.GetItemText(1, text);
  EXPECT_EQ(text, "");

  std::string message;
  EXPECT_FALSE(serve.CheckValue(11, "-1", message));
  EXPECT_EQ(message, "宽度必须大于0");
  EXPECT_TRUE(serve.CheckValue(11, "450", message));
  // On success the message carries the accepted value; on failure it is the refusal text.
  EXPECT_EQ(message, "450");
  EXPECT_FALSE(serve.CheckValue(1, "450", message));

  // False means nothing changed: the comparison ignores case and the stored "Abc" keeps its
  // spelling.
  EXPECT_FALSE(serve.SetValue(12, "ABC"));  // same text in another case
  EXPECT_EQ(FPoly->Params()[1].Value, "Abc");
  EXPECT_TRUE(serve.SetValue(12, "  700 "));
  EXPECT_EQ(FPoly->Params()[1].Value, "700");
  EXPECT_FALSE(serve.SetValue(1, "1"));

  FPoly->SetParamPoly("", 2);
  EXPECT_EQ(FPoly->EditorServe().GetNextItemID(5), 5);  // a single parameter
}

TEST_F(VDParaPolyTest, TheNumericExpressionRuleHandsOnTheNumber) {
  FPoly->SetParamPoly("", 1);
  TEditorServeNumExprDecorator rule(FPoly->EditorServe(), true);
  struct TCase {
    const char* Typed;
    bool Ok;
    const char* Message;
  };
  // Results are rounded to four decimals, so 2/3 ends in 7. 0-5 evaluates to -5, which the rule
  // lets through and B>0 then refuses.
  const TCase cases[] = {
      {"300*2", true, "600"},
      {"1/3", true, "0.3333"},
      {"2/3", true, "0.6667"},
      {"abc", false, "请输入数值或数值表达式！"},
      {"", false, "请输入数值或数值表达式！"},
      {"0-5", false, "宽度必须大于0"},  // the number reaches the polygon's own check
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(rule.CheckValue(11, c.Typed, message), c.Ok) << c.Typed;
    EXPECT_EQ(message, c.Message) << c.Typed;
  }
  // The other calls go straight through.
  EXPECT_EQ(rule.GetNextItemID(11), 12);
  // Setting through the decorator reaches the same parameter list, changing B from 300 to 600.
  EXPECT_TRUE(rule.SetValue(11, "600"));
  EXPECT_EQ(FPoly->Params()[0].Value, "600");
}

}  // namespace
}  // namespace vde
