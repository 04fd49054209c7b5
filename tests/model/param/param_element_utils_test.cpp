/*
 * Checks how a parameter text is read, how the child rows of a parametric element are found, and
 * which name pattern and element type belong to a kind. The three are linked: a kind number
 * selects a pattern, the parent's name fills its %s, and the result names the child row to look
 * for below that parent. The row lookup is run both without and with a cache scope and has to give
 * the same answers.
 */
#include "model/param/param_element_utils.h"

#include <gtest/gtest.h>

#include "base/exception.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

// The text is split at the plus signs into an ignored first piece, the type, the assignments and
// the base point. With fewer than three pieces the type is -1, while a type that is no number
// reads 0. Spaces around names and values are kept, and W without an equals sign is a parameter
// with an empty value.
TEST(ParamPolyInfo, ReadsTypeParametersAndBasePoint) {
  struct TCase {
    const char* Text;
    int Type;
    std::vector<std::pair<std::string, std::string>> Params;
    geom::THVNVector2d Base;
  } cases[] = {
      {"x+183+H1=600;H2=100+10,20", 183, {{"H1", "600"}, {"H2", "100"}}, {10, 20}},
      {"x+183", -1, {}, {}},
      {"x+abc+H1=600", 0, {{"H1", "600"}}, {}},
      {"+179+H1=;CC=1200.5;W", 179, {{"H1", ""}, {"CC", "1200.5"}, {"W", ""}}, {}},
      {"x+255+ A = 1 +", 255, {{" A ", " 1 "}}, {}},
      {"", -1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TParamPolyInfo info(c.Text);
    EXPECT_EQ(info.GetType(), c.Type);
    // Asserted, not just expected, because the loop below indexes c.Params by the parsed count.
    ASSERT_EQ(info.ParamCount(), static_cast<int>(c.Params.size()));
    for (int i = 0; i < info.ParamCount(); ++i)
      EXPECT_EQ(info.Param(i), c.Params[static_cast<std::size_t>(i)]);
    EXPECT_EQ(info.GetBasePoint(), c.Base);
  }
}

// An empty value, a word, or a decimal read as a whole number gives 0: N=2.0 is 2 as a float but 0
// as an int. A name that does not occur throws instead, so absent and empty stay distinguishable.
TEST(ParamPolyInfo, TypedValuesMatchNamesWithoutCase) {
  TParamPolyInfo info("x+183+h1=600;H2=;CC=1200.5;N=2.0;T=abc");
  struct TCase {
    const char* Name;
    double Float;
    int Int;
  } cases[] = {
      {"H1", 600, 600}, {"h2", 0, 0}, {"CC", 1200.5, 0}, {"N", 2, 0}, {"T", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(info.GetFloat(c.Name), c.Float);
    EXPECT_EQ(info.GetInt(c.Name), c.Int);
  }
  EXPECT_EQ(info.GetText("cc"), "1200.5");
  EXPECT_THROW(info.GetFloat("Missing"), base::Exception);
}

class SubElementRows : public ::testing::Test {
 protected:
  std::shared_ptr<zeb::IZEBModel> Model = SectionModel();
};

TEST_F(SubElementRows, KindRowsAreFoundByTheirNamePattern) {
  auto window = AddSectionElement(*Model, 1, 10, "PC-1", {});
  AddSectionElement(*Model, 2, 19, "飘窗_PC-1_顶板", {}, 1);
  AddSectionElement(*Model, 3, 19, "飘窗_PC-1_底板", {}, 1);
  // Same name, but a child of another window.
  auto other = AddSectionElement(*Model, 4, 10, "PC-2", {});
  // Row 5 carries PC-1 in its name but has element 4 as its parent, so no lookup for element 1 may
  // return it.
  AddSectionElement(*Model, 5, 19, "飘窗_PC-1_底座", {}, 4);
  AddSectionElement(*Model, 6, 19, "飘窗_PC-2_顶板", {}, 4);

  using MXTParamElementUtils::FindSubElementRecord;
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    // The optional limits the cache scope to one pass of the loop; the first pass runs without it.
    std::optional<MXTParamElementUtils::TSubRecordCacheScope> cache;
    if (cached) cache.emplace();
    auto top = FindSubElementRecord(*window.Element, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->ID(), 2);
    EXPECT_EQ(FindSubElementRecord(*window.Element, 1)->ID(), 3);
    EXPECT_EQ(FindSubElementRecord(*window.Element, 4), nullptr);
    EXPECT_EQ(FindSubElementRecord(*window.Element, 21), nullptr) << "no such kind";
    // Each element finds its own children, also while rows are kept for the first.
    EXPECT_EQ(FindSubElementRecord(*other.Element, 0)->ID(), 6);
  }
  EXPECT_TRUE(MXTParamElementUtils::HasParamSubElements(*window.Element));
  EXPECT_FALSE(
      MXTParamElementUtils::HasParamSubElements(*Model->FindTable("Business", "Element")->ByID(2)));
}

TEST(SubNamePatterns, EachFamilyNamesItsKinds) {
  using namespace MXTParamElementUtils;
  EXPECT_EQ(SubNamePattern(10, 20), "飘窗_%s_飘窗左侧外墙面2");
  EXPECT_EQ(SubElementType(10, 3), 9);
  EXPECT_EQ(SubNamePattern(29, 7), "楼梯_%s_梯梁3");
  EXPECT_EQ(SubElementType(29, 0), 30);
  EXPECT_EQ(SubNamePattern(11, 7), "老虎窗_%s_板洞");
  EXPECT_EQ(SubElementType(11, 6), 5);
  // Unknown kinds and families answer with an empty pattern or type -1, not with an exception.
  EXPECT_EQ(SubNamePattern(29, 8), "");
  EXPECT_EQ(SubNamePattern(19, 0), "");
  EXPECT_EQ(SubElementType(11, 11), -1);
}

}  // namespace
}  // namespace mxt::test
