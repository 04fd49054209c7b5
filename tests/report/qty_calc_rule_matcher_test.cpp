// Match texts of calculation rules over drawn elements of a small hand-drawn takeoff model: a
// wall, a wall-face finish on it without a material of its own, and a ditch given its slope
// per side.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/element_model_startup.h"
#include "report/qty_calc_rule_matcher.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"

namespace lur::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

// One model serves the whole suite: SetUpTestSuite writes the plan to a file and opens it as
// FSide, and the tests look elements up by name and match texts against them. They must not change
// those elements, as the next test sees the same ones. The test that needs rule rows makes a
// separate engine and model for them.
class RuleMatcherFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mxt::MXTElementModelStartup::Initialize();
    // The data files are looked for beside the test binary, so the working directory does not
    // matter. The link read here exists on Linux.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    ::ZEBCreateEngine(&FEngine);
    samplegen::TSamplePlan plan;
    plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
    plan.Extent = {20000, 20000};
    TSampleElement wall;
    wall.TypeID = 0;
    wall.Name = "墙";
    wall.Kind = TShapeKind::Line;
    wall.Points = {{0, 0}, {6000, 0}};
    wall.Geo = {{"Thickness", "240"},
                {"AxisOffset", "120"},
                {"Width", "240"},
                {"Len", "6000"},
                {"Type", "0"},
                {"StartPtTopElev", "层顶标高"},
                {"EndPtTopElev", "层顶标高"},
                {"StartPtBottomElev", "层底标高"},
                {"EndPtBottomElev", "层底标高"}};
    wall.Mxt = {{"Material", "现浇混凝土"}};
    // The key is needed before the finish is built: it becomes the finish's ParentKey, which ties
    // the finish to its host wall.
    const int wallKey = plan.Add(std::move(wall)).Key;
    TSampleElement finish;
    finish.TypeID = 36;
    finish.Name = "墙面";
    finish.Kind = TShapeKind::Line;
    finish.Points = {{0, 120}, {6000, 120}};
    finish.ParentKey = wallKey;
    // No material among these values, and no Mxt values as the wall has, so a text on the finish's
    // material has to go through the host.
    finish.Geo = {{"Thickness", "20"},
                  {"AxisOffset", "0"},
                  {"Width", "20"},
                  {"Len", "1"},
                  {"StartPtTopElev", "层顶标高"},
                  {"EndPtTopElev", "层顶标高"},
                  {"StartPtBottomElev", "层底标高"},
                  {"EndPtBottomElev", "层底标高"}};
    plan.Add(std::move(finish));
    TSampleElement ditch;
    ditch.TypeID = 41;
    ditch.Name = "沟槽";
    ditch.Kind = TShapeKind::Line;
    ditch.Points = {{0, -3000}, {6000, -3000}};
    // Slopes are stored per side, 0.3 left and 0.5 right, and no plain SlopeFactor, so a text
    // naming that gets a derived value.
    ditch.Geo = {{"BottomWidth", "800"},
                 {"Depth", "1200"},
                 {"LeftWorkingFaceWidth", "0"},
                 {"RightWorkingFaceWidth", "0"},
                 {"LeftSlopeFactor", "0.3"},
                 {"RightSlopeFactor", "0.5"},
                 {"AxisOffset", "400"},
                 {"StartPtBottomElev", "层底标高-1.2"},
                 {"EndPtBottomElev", "层底标高-1.2"}};
    plan.Add(std::move(ditch));
    // The process id keeps test processes running at the same time from writing over each other's
    // file.
    FFile = fs::temp_directory_path() / ("zeb_rule_matcher_" + std::to_string(getpid()) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (bin / "data" / "CalcRules" / "12.zeb").string(), plan);
    // Saved first, because the side below is opened by file name and not from the model in memory.
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = new samplegen::TSampleSide(*FEngine, FFile.string(),
                                       (bin / "data" / "SysInfo.ZEB").string(), false);
  }
  static void TearDownTestSuite() {
    // The side goes before the file it was opened from.
    delete FSide;
    FSide = nullptr;
    fs::remove(FFile);
  }

  // Walks the container for the first element, not deleted, whose record has this Description. The
  // names in the plan are distinct, so the first hit is the one meant. A missing name throws
  // rather than giving null, and the test then fails with the name in the message.
  static const mxt::TMXTElementDrawObj& Named(const std::string& name) {
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (mxt::TMXTElementDrawObj* edo = it->Current();
          edo && !edo->IsDeleted() && edo->GetElementRecord()->GetAsString("Description") == name)
        return *edo;
    throw std::runtime_error("no element " + name);
  }
  // Makes a fresh matcher for each call, so no result carries over between cases. Kind 1 is the
  // one that takes a rule row's condition from MatchExpr; here the text comes straight from the
  // caller instead.
  static bool Matches(const std::string& element, const std::string& text) {
    TMXTQtyCalcRuleMatcher matcher(FSide->Model()->DatabaseByName("Business").get(), 1);
    matcher.MatchText(Named(element), text);
    return matcher.GetResult();
  }

  static inline std::shared_ptr<zeb::IZEBEngine> FEngine;
  static inline samplegen::TSampleSide* FSide = nullptr;
  static inline fs::path FFile;
};

TEST_F(RuleMatcherFixture, TextsOverTheElementsProperties) {
  struct TCase {
    const char* Element;
    const char* Text;
    bool Result;
  };
  const std::vector<TCase> cases{
      {"墙", "", true},
      {"墙", "Thickness = 240", true},
      {"墙", "Thickness > 300", false},
      {"墙", "(Thickness >= 200) and (Material = '现浇混凝土')", true},
      {"墙", "Material = '砖'", false},
      // The ditch has no slope of its own: its steeper side counts.
      {"沟槽", "SlopeFactor = 0.5", true},
      {"沟槽", "SlopeFactor < 0.4", false},
      // A wall is no ditch: its "SlopeFactor" has no value, and a comparison with none fails.
      {"墙", "SlopeFactor = 0", false},
      // The finish has no material: it compares the one the library's material match gives
      // its host wall's material (cast concrete takes cement mortar).
      {"墙面", "Material = '水泥砂浆'", true},
      {"墙面", "Material = '混合砂浆'", false},
      {"墙面", "Material = '现浇混凝土'", false},
  };
  // The element and text are printed on failure, as the line alone would not tell which case
  // broke.
  for (const auto& c : cases)
    EXPECT_EQ(Matches(c.Element, c.Text), c.Result) << c.Element << " " << c.Text;
}

TEST_F(RuleMatcherFixture, AnUnknownNameCompilesAndFailsOnlyWhenRead) {
  TMXTQtyCalcRuleMatcher matcher(nullptr, 1);
  std::string message;
  try {
    matcher.MatchText(Named("墙"), "NoSuchProperty = 1");
  } catch (const std::exception& e) {
    // Kept outside the try block so that both checks below can look at it. It stays empty if
    // nothing is thrown, and the first check then fails.
    message = e.what();
  }
  EXPECT_FALSE(message.empty()) << "the drawn row has no such field";
  // This text means "unknown identifier". Its absence shows that the name got past compiling and
  // the error came from the read.
  EXPECT_EQ(message.find("未知的标识符"), std::string::npos) << message;
}

TEST_F(RuleMatcherFixture, RuleRowsByTheirKindsMatchText) {
  // A scratch rule table of each kind, and one written before rules had conditions.
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  auto model = engine->CreateModel(false);
  auto db = model->CreateDatabase("Rules");
  // Makes the tables RuleMatchExpr, RuleSubjectMatchExpr and Rule; the last gets the ID field
  // alone.
  for (const char* field : {"MatchExpr", "SubjectMatchExpr", ""}) {
    auto schema = db->CreateTable(std::string("Rule") + field)->Schema();
    schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID", zeb::TZEBDataType::dtInteger);
    if (*field)
      schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, field, zeb::TZEBDataType::dtString);
  }
  // The fields are all defined before the model turns Ready, and rows are appended only after it.
  model->SetState(zeb::TZEBState::Ready);
  // Appends a new row to the table of that kind and hands back the stored record, so a text can be
  // set on it afterwards.
  auto ruleOf = [&](const char* field) {
    auto table = db->TableByName(std::string("Rule") + field);
    return table->Append(table->NewRecord());
  };
  struct TCase {
    const char* Field;
    std::uint8_t Kind;
  };
  for (const TCase& c : {TCase{"MatchExpr", 1}, TCase{"SubjectMatchExpr", 0}}) {
    SCOPED_TRACE(c.Field);
    auto rule = ruleOf(c.Field);
    // One matcher and one rule serve all four texts. Each MatchRule therefore has to pick up the
    // changed text and replace the former result: the last text must turn true into false.
    TMXTQtyCalcRuleMatcher matcher(nullptr, c.Kind);
    for (const auto& [text, result] : std::vector<std::pair<const char*, bool>>{
             {"", true}, {"   ", true}, {" Thickness = 240 ", true}, {"Thickness = 1", false}}) {
      // Blanks around a condition do not count: a text of blanks alone matches like an empty one,
      // and the padded text compares 240 with the wall's 240.
      rule->SetAsString(c.Field, text);
      matcher.MatchRule(Named("墙"), *rule);
      EXPECT_EQ(matcher.GetResult(), result) << "'" << text << "'";
    }
    // The other kind's field is not read.
    TMXTQtyCalcRuleMatcher other(nullptr, c.Kind == 1 ? 0 : 1);
    // The wall is 240 thick, so this text would give false if it were read. The other kind looks
    // for a field this table does not have and so finds no condition.
    rule->SetAsString(c.Field, "Thickness = 1");
    other.MatchRule(Named("墙"), *rule);
    EXPECT_TRUE(other.GetResult());
  }
  TMXTQtyCalcRuleMatcher matcher(nullptr, 1);
  matcher.MatchRule(Named("墙"), *ruleOf(""));
  EXPECT_TRUE(matcher.GetResult()) << "a rule without a condition field applies to every element";
}

// Assign takes quantity and expressions from a store record and the unit from a dictionary row.
// The blanks and the tab in the input show that the texts are trimmed on the way.
TEST(ReportQtyRecordObj, TakesTheStoreRecordAndItsDictionaryRow) {
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  auto model = engine->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto schema = db->CreateTable("QtyDict")->Schema();
  schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID", zeb::TZEBDataType::dtInteger);
  schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "Unit", zeb::TZEBDataType::dtShortString);
  model->SetState(zeb::TZEBState::Ready);
  auto table = db->TableByName("QtyDict");
  for (const char* unit : {"m", " m3 "}) {
    auto row = table->NewRecord();
    row->SetAsString("Unit", unit);
    table->Append(row);
  }
  mxt::TMXTReportQtyRecord record;
  record.Quantity = 2.5;
  record.Expression = " L*H ";
  record.Expression2 = "\t6*3 ";
  record.HasExpression = true;
  TMXTReportQtyRecordObj obj;
  // Item(1) is the second row, the one with the padded m3; the expected SortKey 1 equals its
  // zero-based position.
  obj.Assign(record, table->Item(1));
  EXPECT_EQ(obj.SortKey, 1);
  EXPECT_EQ(obj.UnitText, "m3");
  EXPECT_EQ(obj.Expr, "L*H");
  EXPECT_EQ(obj.DetailExpr, "6*3");
  EXPECT_EQ(obj.Value, 2.5);
  EXPECT_TRUE(obj.HasExpr);
  ASSERT_NE(obj.QtyRecord, nullptr);
  EXPECT_TRUE(obj.QtyRecord->IsSame(*table->Item(1)));
}

}  // namespace
}  // namespace lur::test
