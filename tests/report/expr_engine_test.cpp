/*
 * Tests the report's expression language and the engine around it. An expression is compiled from
 * text and evaluated against a scope; TTableScope is a small one that turns field names into
 * column handles, reads the current record and walks the group for aggregates. The rest covers
 * engine lookup, the designer and preview calls and the parsing of export provider texts.
 */
#include <gtest/gtest.h>

#include <map>

#include "report/lur_engine.h"
#include "report/lur_expr.h"

namespace lur::test {
namespace {

// Fields A..C over a group of three records; parameter P.
class TTableScope : public ILURExprScope {
 public:
  int ResolveField(const std::string& source, const std::string& field) override {
    if (!source.empty() && source != "T") throw ELUREngine("no source " + source);
    for (int i = 0; i < 3; ++i)
      if (kNames[i] == field) return i;
    throw ELUREngine("no field " + field);
  }
  base::Variant FieldValue(int handle) override { return kRows[FCurrent][handle]; }
  base::Variant ParamValue(const std::string& name) override {
    if (name != "P") throw ELUREngine("no parameter " + name);
    return base::Variant(true);
  }
  void ForEachInGroup(const std::function<void()>& visit) override {
    // Aggregates move FCurrent over the group, so it is put back afterwards: in "Sum(C) + A" the
    // sum is 1 + 5 and A must again be the first record's 2, giving 8.
    int saved = FCurrent;
    for (FCurrent = 0; FCurrent < 3; ++FCurrent) visit();
    FCurrent = saved;
  }

 private:
  static inline const char* kNames[] = {"A", "B", "C"};
  static inline const base::Variant kRows[3][3] = {
      {base::Variant(2.0), base::Variant("x"), base::Variant::Null()},
      {base::Variant(3.5), base::Variant("y"), base::Variant(1)},
      {base::Variant(-1.0), base::Variant("x"), base::Variant(5)}};
  int FCurrent = 0;
};

TEST(ReportExpr, ValuesOnTheCurrentRecordAndItsGroup) {
  struct {
    const char* Text;
    const char* Want;
  } cases[] = {{"A * 2 + 1", "5"},
               {"T.A / 4", "0.5"},
               {"-A ^ 0", ""},
               {"B + 'z'", "xz"},
               {"'it''s'", "it's"},
               {"A / 0", ""},
               {"C + 1", ""},
               {"IsNull(C)", "True"},
               {"IIF(A > 1, 'big', 'small')", "big"},
               {"A = 2 and not B <> 'x'", "True"},
               {"C = Null or C < 1", "False"},
               {"Sum(A)", "4.5"},
               {"Min(A)", "-1"},
               {"Max(A)", "3.5"},
               {"Count()", "3"},
               {"Count(C)", "2"},
               {"Sum(C) + A", "8"},
               {"FRound(2.675, 2)", "2.68"},
               {"FloatToStr(1/3)", "0.333333333333333"},
               {"IIF(@P, [B], 'no')", "x"},
               {"sum(a)", ""}};
  for (auto& c : cases) {
    // A new scope for each case starts on the first record, where A is 2, B is x and C is null.
    TTableScope scope;
    std::string got;
    // An error and a null result both end as empty text, so a wanted "" does not tell which of the
    // two happened.
    try {
      got = LURValueText(TLURExpr::Compile(c.Text)->Evaluate(scope));
    } catch (const ELUREngine&) {
      got = "";  // "-A ^ 0" does not parse and "a" is not a field of this scope
    }
    EXPECT_EQ(got, c.Want) << c.Text;
  }
}

TEST(ReportExpr, CompileErrorsNameThePosition) {
  // Refused while compiling, before a scope is there; the message must hold the mark that
  // introduces the position.
  for (const char* text : {"A +", "(A", "Sum(A, B)", "Shell('rm')", "'open", "A B", "1..2", ""}) {
    try {
      TLURExpr::Compile(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ELUREngine& e) {
      EXPECT_NE(std::string(e.what()).find("第 "), std::string::npos) << e.what();
    }
  }
  TTableScope scope;
  EXPECT_THROW(TLURExpr::Compile("Sum(Sum(A))")->Evaluate(scope), ELUREngine);
  // Balanced brackets, but a thousand deep: this must end in an exception and not in an exhausted
  // stack.
  EXPECT_THROW(TLURExpr::Compile(std::string(1000, '(') + "1" + std::string(1000, ')')),
               ELUREngine);
}

TEST(ReportEngine, DefaultEngineIsOnePerProcess) {
  auto a = LUREngineUtils::GetEngine("");
  EXPECT_EQ(a, LUREngineUtils::GetEngine(""));
  // Both engines are alive while they are compared, so different addresses mean two objects.
  EXPECT_NE(LUREngineUtils::GetEngine("other"), LUREngineUtils::GetEngine("other"));
  EXPECT_FALSE(a->CreateDesigner()->Execute());
  EXPECT_EQ(a->CreatePreview(nullptr), nullptr);
}

TEST(ReportEngine, ExportProviderTexts) {
  // Spaces around keys and values are cut and the provider and type lowered, while the space
  // inside the path stays.
  auto p = ParseExportProvider(" Provider = ExcelWriter ; path=/tmp/a b.xlsx; type=Append ");
  EXPECT_EQ(p.Provider, "excelwriter");
  EXPECT_EQ(p.Path, "/tmp/a b.xlsx");
  EXPECT_EQ(p.Type, "append");
  EXPECT_EQ(ParseExportProvider("provider=excelwriter;path=x.xlsx").Type, "new");
  // In turn: an unknown provider, no path, an unknown type, an unknown key and a part without an
  // equals sign.
  for (const char* bad :
       {"provider=pdf; path=x", "provider=excelwriter", "provider=excelwriter; path=x; type=old",
        "provider=excelwriter; path=x; mode=new", "provider excelwriter"})
    EXPECT_THROW(ParseExportProvider(bad), ELUREngine) << bad;
  EXPECT_EQ(ParseExportProvider("provider=excelwriter;path=x;option=ignore").Option, "ignore");
  // Nothing to export without a template.
  EXPECT_FALSE(LUREngineUtils::GetEngine("")->CreateExporter()->Export(
      "provider=excelwriter; path=/tmp/x.xlsx; type=new"));
}

}  // namespace
}  // namespace lur::test
