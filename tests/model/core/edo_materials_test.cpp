/*
 * Checks the text rules for materials and sections: which names count as concrete, how one value
 * is taken from a parameter text, and which material an attached element gets from its host. The
 * string rules run over tables of cases, and the host rule reads two tables of a small model built
 * by a fixture. Results that may be empty start as "junk", so a function that leaves its output
 * untouched fails.
 */
#include "model/core/edo_materials.h"

#include <gtest/gtest.h>

#include "base/exception.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

using namespace MXTEDOCommon;

TEST(EdoMaterials, ConcreteRule) {
  struct TCase {
    const char* Material;
    bool Concrete;
  };
  // Containing 混凝土 or 砼 is not enough: 现浇混凝土 and C30砼 count, while 混凝土砌块 and 砼空心砖 do not. 加气混凝土
  // alone is refused but 加气混凝土外墙 is accepted, so looking for 加气 anywhere in the name would break
  // the rule.
  for (auto c : std::vector<TCase>{{"加气混凝土", false},
                                   {"砖混凝土混合", false},
                                   {"砼空心砖", false},
                                   {"砼小型空心", false},
                                   {"现浇混凝土", true},
                                   {"混凝土砌块", false},
                                   {"轻集料混凝土块", false},
                                   {"预制砼块", false},
                                   {"砼", true},
                                   {"C30砼", true},
                                   {"加气混凝土外墙", true},
                                   {"砖", false},
                                   {"", false}})
    EXPECT_EQ(IsConcreteMaterial(c.Material), c.Concrete) << c.Material;
}

TEST(EdoMaterials, SectionParameters) {
  struct TCase {
    const char* Text;
    const char* Name;
    int Kind;
    const char* Value;
  };
  // Named texts are searched by name, even with kind -1. Texts without names need the kind to turn
  // the name into a position: under kind 6, "h" is index 2, so "240;120;60" gives 60 and "240;120"
  // gives an empty value.
  for (auto c : std::vector<TCase>{{"a=240;b=120;h=60", "B", 6, "120"},
                                   {"a=240;b=120;h=60", "h", -1, "60"},
                                   {"240;120;60", "h", 6, "60"},
                                   {"240;120;60", "h", -1, ""},
                                   {"240;120;60", "x", 6, ""},
                                   {"240;120", "h", 6, ""},
                                   {"a=1;b=2", "h2", 103, ""},
                                   {"", "a", 6, ""}}) {
    std::string value = "junk";
    GetSectionParam(c.Text, c.Name, c.Kind, value);
    EXPECT_EQ(value, c.Value) << c.Text << " " << c.Name << " " << c.Kind;
  }
  // Positions count from 0, and -1 stands for a name or kind that has no position.
  EXPECT_EQ(SectionParamIndex("h2", 103), 3);
  EXPECT_EQ(SectionParamIndex("h", 103), -1);
  EXPECT_EQ(SectionParamIndex("a", 137), 0);  // names ignore case
  EXPECT_EQ(SectionParamIndex("a", 7), -1);
}

TEST(EdoMaterials, DelimitedItems) {
  std::string value;
  // Semicolons and blanks both separate items, quotes keep a blank inside one, and the part up to
  // "=" is dropped. Item 2 is therefore c=3 and item 3 is "d=x y".
  GetDelimitedItemValue("a=1;b=2 c=3;\"d=x y\"", 2, value);
  EXPECT_EQ(value, "3");
  GetDelimitedItemValue("a=1;b=2 c=3;\"d=x y\"", 3, value);
  EXPECT_EQ(value, "x y");
  // Only items 0 and 1 exist. An index past the end raises here, where GetSectionParam gives an
  // empty value.
  EXPECT_THROW(GetDelimitedItemValue("a=1;b=2", 2, value), base::Exception);
}

class MatchMaterial : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto match = db->CreateTable("MatchMaterial")->Schema();
    Key(*match, "ID");
    Data(*match, "SubjectElementTypeID", kInt);
    Data(*match, "ObjectElementTypeID", kInt);
    Data(*match, "SubjectMaterial", kShort);
    Data(*match, "ObjectMaterial", kShort);
    auto dict = db->CreateTable("MaterialDict")->Schema();
    Key(*dict, "ID");
    Data(*dict, "ElementTypeID", kInt);
    Data(*dict, "Description", kShort);
    // Both tables get their fields before the model becomes Ready, and rows are added only
    // afterwards.
    Model->SetState(zeb::TZEBState::Ready);
    auto m = db->TableByName("MatchMaterial");
    AddRow(*m, {{"SubjectElementTypeID", 0},
                {"ObjectElementTypeID", 36},
                {"SubjectMaterial", "砖"},
                {"ObjectMaterial", "水泥砂浆"}});
    // Differs from the row above only in the subject type and the resulting material, so a lookup
    // that ignored the host's type would be noticed.
    AddRow(*m, {{"SubjectElementTypeID", 86},
                {"ObjectElementTypeID", 36},
                {"SubjectMaterial", "砖"},
                {"ObjectMaterial", "抗裂砂浆"}});
    auto d = db->TableByName("MaterialDict");
    // Two entries share type 37, and the test expects the first one as the default.
    AddRow(*d, {{"ElementTypeID", 37}, {"Description", "瓷砖"}});
    AddRow(*d, {{"ElementTypeID", 37}, {"Description", "石材"}});
    AddRow(*d, {{"ElementTypeID", 36}, {"Description", "涂料"}});
  }
  std::shared_ptr<zeb::IZEBModel> Model;
};

TEST_F(MatchMaterial, RowThenTypeDefault) {
  struct TCase {
    int Own, Host;
    const char* HostMaterial;
    const char* Expected;
  };
  // The host is the subject and the attached element the object. Type 36 on a 砖 host of type 0
  // finds its row; on 混凝土 it finds none and takes the dictionary's 涂料. Type 40 is in neither table
  // and gives an empty text.
  for (auto c : std::vector<TCase>{{36, 0, "砖", "水泥砂浆"},
                                   {36, 86, "砖", "抗裂砂浆"},
                                   {36, 0, "混凝土", "涂料"},
                                   {37, 0, "砖", "瓷砖"},
                                   {40, 0, "砖", ""}}) {
    std::string material = "junk";
    MatchAttachedMaterial(c.Own, c.Host, c.HostMaterial, *Model, material);
    EXPECT_EQ(material, c.Expected) << c.Own << "/" << c.Host << "/" << c.HostMaterial;
  }
}

}  // namespace
}  // namespace mxt::test
