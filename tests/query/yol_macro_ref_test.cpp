/*
 * Covers references of the form name[condition].statistic and the SQL subquery built from them.
 * Splitting gives the name, the condition and a statistic index; building takes a table, a field,
 * that index, a number for the alias and a list of master references. Those references become
 * joins, one level of hops at a time, before a callback supplies the WHERE condition and can look
 * up the join aliases. The expected SQL is compared as a whole string, blanks included, so a
 * change of spacing in the builder shows up here.
 */
#include <gtest/gtest.h>

#include "query/yol_exception.h"
#include "query/yol_macro_ref.h"

namespace query {
namespace {

TEST(YOLMacroRef, SplitsNameConditionAndStatistic) {
  // The condition runs to the bracket that closes the first one, so "a[1] = 2" keeps its inner
  // pair. Blanks around the parts are trimmed, but the dot must follow the closing bracket
  // directly: "X[c] .Sum" is no macro. A name is required, while an empty condition is allowed.
  const struct {
    const char* Text;
    bool Macro;
    const char* Name;
    const char* Condition;
    int Aggregate;
  } cases[] = {
      {"Length[Floor = 1].Sum", true, "Length", "Floor = 1", 1},
      {" Beam.Length [ a[1] = 2 ]. distinctaverage ", true, "Beam.Length", "a[1] = 2", 11},
      {"X[c]", true, "X", "c", 0},
      {"X[c].Exist", true, "X", "c", 6},
      {"X[]", true, "X", "", 0},
      {"[c].Sum", false, "", "", 0},
      {"X[c]Sum", false, "", "", 0},
      {"X[c] .Sum", false, "", "", 0},
      {"X]c[", false, "", "", 0},
      {"X[c", false, "", "", 0},
      {"Length", false, "", "", 0},
  };
  for (const auto& c : cases) {
    std::string name;
    std::string condition;
    // Starting from -1 proves that a macro without a statistic has its 0 written by the call.
    int aggregate = -1;
    ASSERT_EQ(SplitMacroRef(c.Text, name, condition, 1, aggregate), c.Macro) << c.Text;
    // For a text that is no macro only the return value counts; the outputs are not looked at.
    if (!c.Macro) continue;
    EXPECT_EQ(name, c.Name) << c.Text;
    EXPECT_EQ(condition, c.Condition) << c.Text;
    EXPECT_EQ(aggregate, c.Aggregate) << c.Text;
  }
}

TEST(YOLMacroRef, UnknownStatisticIsRaisedAtThePosition) {
  std::string name;
  std::string condition;
  int aggregate = 0;
  try {
    // The shape is right and only the statistic is unknown, so this raises instead of returning
    // false as a malformed text does.
    SplitMacroRef("X[c].Total", name, condition, 7, aggregate);
    FAIL() << "no exception";
  } catch (const EYOLException& e) {
    EXPECT_STREQ(e.what(), "非法的条件宏统计类型[Total]");
    EXPECT_EQ(e.Position(), 7);
  }
}

TEST(YOLMacroRef, QueriesOfEachStatisticWithoutJoins) {
  // Makes a condition callback that returns a fixed text and also checks that no joins were built.
  // It keeps only the pointer, which is enough because the callers pass string literals.
  auto condition = [](const char* sql) {
    return [sql](TYOLTableRelationMap& joins) {
      EXPECT_EQ(joins.Count(), 0);
      return std::string(sql);
    };
  };
  // The number 3 gives the alias MT_3, which also prefixes the result column. Sum and average are
  // wrapped in ISNULL(..., 0), since SQL gives NULL for them over no rows. Statistics 0 and 7
  // return plain values and exclude NULL ones; a condition given as well is bracketed first, so an
  // OR inside it can't escape the AND.
  EXPECT_EQ(BuildMacroQuery("Beam", "Length", 1, 3, {}, condition("MT_3.Floor = 1")),
            " ISNULL((SELECT SUM(MT_3.Length) AS MT_3_Length_SUM FROM Beam AS MT_3  WHERE "
            "MT_3.Floor = 1), 0) ");
  EXPECT_EQ(BuildMacroQuery("T", "X", 6, 1, {}, nullptr),
            " EXISTS(SELECT TOP 1 MT_1.X AS MT_1_X_EXIST FROM T AS MT_1 ) ");
  EXPECT_EQ(BuildMacroQuery("T", "X", 0, 2, {}, condition("c")),
            " (SELECT MT_2.X AS MT_2_X_NONE FROM T AS MT_2  WHERE (c) AND (MT_2.X IS NOT NULL)) ");
  // User and Open are reserved words and get brackets, but the result name MT_2_Open_DISTINCT
  // needs none.
  EXPECT_EQ(BuildMacroQuery("User", "Open", 7, 2, {}, nullptr),
            " (SELECT DISTINCT MT_2.[Open] AS MT_2_Open_DISTINCT FROM [User] AS MT_2  WHERE "
            "MT_2.[Open] IS NOT NULL) ");
  EXPECT_EQ(BuildMacroQuery("T", "X", 11, 1, {}, nullptr),
            " ISNULL((SELECT AVG(DISTINCT MT_1.X) AS MT_1_X_AVERAGE FROM T AS MT_1 ), 0) ");
}

TEST(YOLMacroRef, JoinsFollowMasterReferencesLevelByLevel) {
  // Two references share their first hop; a third starts with an optional hop, which makes
  // its deeper hop optional too.
  const TYOLMasterRefParserInfoDynArray refs = {
      {"", {"FloorID", "BuildingID"}, {true, true}, {"Floor", "Building"}, {"ID", "ID"}, "Name"},
      {"", {"floorid"}, {true}, {"Floor"}, {"ID"}, "Elev"},
      {"", {"TypeID", "MaterialID"}, {false, true}, {"ElemType", "Material"}, {"ID", "ID"}, "Code"},
  };
  TYOLMasterRefCompileInfos infos;
  // Level 0 holds the first hops. FloorID and floorid merge regardless of case under the first
  // spelling, and Fields gathers what is needed from Floor: BuildingID for the next hop and Elev
  // as a final value.
  infos.Build("Beam", refs, 0);
  ASSERT_EQ(infos.Count(), 2);
  EXPECT_EQ(infos.Items(0).FieldName, "FloorID");
  EXPECT_EQ(infos.Items(0).OwnerTable, "Beam");
  EXPECT_EQ(infos.Items(0).Fields, (std::vector<std::string>{"BuildingID", "Elev"}));
  EXPECT_EQ(infos.Items(0).Paths.size(), 2u);
  EXPECT_FALSE(infos.Items(1).InnerJoin);
  // A rebuild replaces the previous level. The owner is now the table joined one level up, and the
  // Elev reference has dropped out because it has a single hop.
  infos.Build("Beam", refs, 1);
  ASSERT_EQ(infos.Count(), 2);
  EXPECT_EQ(infos.Items(0).OwnerTable, "Floor");
  EXPECT_EQ(infos.Items(1).OwnerTable, "ElemType");
  EXPECT_FALSE(infos.Items(1).InnerJoin);
  // No reference has a third hop, so an empty list marks the end of the levels.
  infos.Build("Beam", refs, 2);
  EXPECT_EQ(infos.Count(), 0);

  std::vector<std::pair<std::string, std::string>> seen;
  // Aliases are numbered level by level: Floor and ElemType take 1 and 2, Building and Material 3
  // and 4. Material is joined with LEFT although its own flag is true, because an inner join would
  // drop the beams that have no ElemType. The callback must see the joins in this same order, and
  // its empty answer leaves out the WHERE.
  EXPECT_EQ(BuildMacroQuery("Beam", "Code", 5, 3, refs,
                            [&seen](TYOLTableRelationMap& joins) {
                              for (int i = 0; i < joins.Count(); ++i)
                                seen.emplace_back(joins.Items(i).TableName, joins.Items(i).Alias);
                              return std::string();
                            }),
            " ISNULL((SELECT COUNT(MT_3.Code) AS MT_3_Code_COUNT FROM Beam AS MT_3 "
            "     INNER JOIN Floor AS MT_3_Join_1 ON MT_3.FloorID = MT_3_Join_1.ID "
            " LEFT JOIN ElemType AS MT_3_Join_2 ON MT_3.TypeID = MT_3_Join_2.ID "
            " INNER JOIN Building AS MT_3_Join_3 ON MT_3_Join_1.BuildingID = MT_3_Join_3.ID "
            " LEFT JOIN Material AS MT_3_Join_4 ON MT_3_Join_2.MaterialID = MT_3_Join_4.ID ), 0) ");
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"Floor", "MT_3_Join_1"},
                                                                    {"ElemType", "MT_3_Join_2"},
                                                                    {"Building", "MT_3_Join_3"},
                                                                    {"Material", "MT_3_Join_4"}}));
}

}  // namespace
}  // namespace query
