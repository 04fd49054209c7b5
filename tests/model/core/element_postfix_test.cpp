/*
 * Checks how the postfix of an element, such as 300*500, is put together from the fields its
 * AddinInfo column lists. The fixture builds a business model with one beam and a small system
 * model that names the two section fields. Update writes a list, runs UpdateElementPostfix and
 * reads back the Postfix column, so a test is mostly a list and the text expected for it. The run
 * may also rewrite AddinInfo, which is why the tests look at both columns.
 */
#include "model/core/element_postfix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file_utils.h"
#include "model/core/common_utils.h"
#include "model/core/takeoff_fixture.h"

namespace mxt::test {
namespace {

constexpr auto kDouble = zeb::TZEBDataType::dtDouble;

// A beam (type 15) and a column (type 25) with their _GEO and _MXT rows, and the system
// model's section schema naming SectionWidth and SectionHeight for the beam only.
class TPostfixFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FModel = Engine()->CreateModel(true);
    auto db = FModel->CreateDatabase("Business");
    AddTypeTable(*db);
    auto element = db->CreateTable("Element")->Schema();
    Key(*element, "ElementID");
    Ref(*element, "ElementTypeID", "ElementTypeDict");
    Data(*element, "Description", kShort);
    Data(*element, "Postfix", kShort);
    Data(*element, "AddinInfo", kShort);
    auto dict = db->CreateTable("BeamTypeDict")->Schema();
    Key(*dict, "ID");
    Data(*dict, "Value", kInt);
    Data(*dict, "ElementTypeID", kInt);
    Data(*dict, "TypeIndex", kInt);
    Data(*dict, "Name", kShort);

    auto geo = db->CreateTable("Beam_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    // OrderNum is an extended property of the field and sets the place of its part in the postfix,
    // whatever order AddinInfo lists.
    ExtProp(*Data(*geo, "SectionWidth", kInt), "OrderNum", "1");
    auto height = Data(*geo, "SectionHeight", kInt);
    ExtProp(*height, "OrderNum", "2");
    ExtProp(*height, "Unit", "mm");
    ExtProp(*Data(*geo, "Height", kInt), "OrderNum", "3");
    ExtProp(*Data(*geo, "SectionTypeID", kInt), "OrderNum", "9");
    ExtProp(*Data(*geo, "EndPtGradChangeHeight", kInt), "OrderNum", "9");
    // Areas and volumes are stored in millimetres and shown in the field's unit: 1500000 becomes
    // 1.5 m2, and 2500000000 becomes 2.5 m3.
    auto area = Data(*geo, "Area", kInt);
    ExtProp(*area, "OrderNum", "4");
    ExtProp(*area, "Unit", "m2");
    // The sample volume of 2500000000 is beyond a 32-bit integer, so this field is a double.
    auto volume = Data(*geo, "Volume", kDouble);
    ExtProp(*volume, "OrderNum", "5");
    ExtProp(*volume, "Unit", "m3");
    auto length = Data(*geo, "Len", kFloat);
    ExtProp(*length, "OrderNum", "6");
    ExtProp(*length, "Unit", "m");
    auto hidden = Data(*geo, "Hidden", kInt);
    ExtProp(*hidden, "OrderNum", "7");
    // The flag is an expression over the same row. With SectionTypeID 1 it is false and the field
    // is hidden; at 9 it is true.
    ExtProp(*hidden, "VisibleFlag", "SectionTypeID > 5");
    auto type = Data(*geo, "Type", kInt);
    ExtProp(*type, "OrderNum", "0");
    // This is a copy of the field's properties, so the lookup settings take effect only through
    // SetProps below.
    auto props = type->Props();
    props.LookupKind = 1;
    props.LookupTable = "BeamTypeDict";
    props.LookupResultField = "Value";
    props.LookupDisplayField = "Name";
    type->SetProps(props);
    ExtProp(*Data(*geo, "Remark", kShort), "OrderNum", "0");
    // Deliberately no integer. It does no harm until a list names this field.
    ExtProp(*Data(*geo, "BadOrder", kInt), "OrderNum", "1a");
    auto mxt = db->CreateTable("Beam_MXT")->Schema();
    Key(*mxt, "ID");
    Ref(*mxt, "ElementID", "Element");
    // Lives in the _MXT table, so a postfix that shows the grade proves that both property tables
    // are searched.
    ExtProp(*Data(*mxt, "Grade", kShort), "OrderNum", "8");
    auto columnGeo = db->CreateTable("Column_GEO")->Schema();
    Key(*columnGeo, "ID");
    Ref(*columnGeo, "ElementID", "Element");
    ExtProp(*Data(*columnGeo, "SectionWidth", kInt), "OrderNum", "1");
    // The tables and fields are complete before the model becomes Ready, and rows are added only
    // after that. The system model below follows the same order.
    FModel->SetState(zeb::TZEBState::Ready);

    auto types = FModel->FindTable("Business", "ElementTypeDict");
    AddRow(*types, {{"ID", 15}, {"Code", "Beam"}});
    AddRow(*types, {{"ID", 25}, {"Code", "Column"}});
    // The pick-list row for the beam's Type: the value 2 is shown as its Name.
    AddRow(*FModel->FindTable("Business", "BeamTypeDict"),
           {{"Value", 2}, {"ElementTypeID", 15}, {"TypeIndex", 0}, {"Name", "框架梁"}});
    FElement = AddRow(*FModel->FindTable("Business", "Element"),
                      {{"ID", 1}, {"ElementTypeID", 15}, {"Description", "KL1"}});
    FGeo = AddRow(*FModel->FindTable("Business", "Beam_GEO"), {{"ElementID", 1},
                                                               {"SectionWidth", 300},
                                                               {"SectionHeight", 500},
                                                               {"Height", 3000},
                                                               {"SectionTypeID", 1},
                                                               {"EndPtGradChangeHeight", 700},
                                                               {"Area", 1500000},
                                                               {"Volume", 2500000000.0},
                                                               {"Len", 2500.0},
                                                               {"Hidden", 42},
                                                               {"Type", 2},
                                                               {"Remark", "第 二 跨"},
                                                               {"BadOrder", 1}});
    AddRow(*FModel->FindTable("Business", "Beam_MXT"), {{"ElementID", 1}, {"Grade", "C30"}});

    FSys = Engine()->CreateModel(true);
    auto schema = FSys->CreateDatabase("DB")->CreateTable("ElementSectionFieldSchema")->Schema();
    Key(*schema, "ElementTypeID");
    Data(*schema, "SectionWidthFieldName", kShort);
    Data(*schema, "SectionHeightFieldName", kShort);
    FSys->SetState(zeb::TZEBState::Ready);
    // Pairing with an asterisk depends on this row. It is found by the element type, so 15 is the
    // only type here whose sizes are paired.
    AddRow(*FSys->FindTable("DB", "ElementSectionFieldSchema"),
           {{"ID", 15},
            {"SectionWidthFieldName", "SectionWidth"},
            {"SectionHeightFieldName", "SectionHeight"}});
  }

  std::string Update(const std::string& addin) {
    // The list is written anew on each call because an earlier run may have removed names from it.
    FElement->SetValue("AddinInfo", base::Variant(addin));
    MXTCommonUtils::UpdateElementPostfix(FElement, FSys.get());
    return FElement->GetAsString("Postfix");
  }

  std::shared_ptr<zeb::IZEBModel> FModel, FSys;
  std::shared_ptr<zeb::IZEBRecord> FElement, FGeo;
};

TEST_F(TPostfixFixture, PartsFollowTheListedFields) {
  struct TCase {
    const char* AddinInfo;
    const char* Postfix;
  };
  // Section sizes are joined with an asterisk and other parts with a blank. Type and Remark both
  // have OrderNum 0, yet the name of the type comes first, while the remark goes to the end in
  // quotes. A name without a field is passed over, and an empty list clears the postfix.
  const TCase cases[] = {
      {"SectionWidth;SectionHeight", "300*500"},
      {"SectionHeight;SectionWidth", "300*500"},  // OrderNum, not the listed order
      {"SectionWidth;SectionHeight;Height", "300*500*3000"},
      {"SectionWidth;Height", "300*3000"},  // Height pairs with the width
      {"SectionWidth", "300"},              // one section field: no pairing
      {"Remark;SectionWidth;SectionHeight", "300*500 \"第 二 跨\""},
      {"Area;Volume", "1.5 2.5"},
      {"Len", "2500"},  // a float field keeps its text
      {"Type;SectionWidth", "框架梁 300"},
      {"Grade;SectionWidth;SectionHeight", "300*500 C30"},
      {"NoSuchField;SectionWidth", "300"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.AddinInfo);
    EXPECT_EQ(Update(c.AddinInfo), c.Postfix);
  }
  // The display name shows the stored postfix.
  Update("SectionWidth;SectionHeight");
  // The last case left an empty postfix, so a filled one had to be stored first. The display name
  // is the description with the postfix in square brackets.
  EXPECT_EQ(MXTCommonUtils::GetElementDisplayName(*FElement), "KL1[300*500]");
}

TEST_F(TPostfixFixture, BeamWithChangingSectionShowsBothHeights) {
  // SectionHeight is listed without its partner, so it is an ordinary part.
  EXPECT_EQ(Update("SectionHeight"), "500");
  // A SectionTypeID of 0 brings in the end height: 500 at one end and 700 at the other give
  // 500/700. With 1, as set up, the end height is ignored.
  FGeo->SetValue("SectionTypeID", base::Variant(0));
  EXPECT_EQ(Update("SectionHeight"), "500/700");
  FGeo->SetValue("EndPtGradChangeHeight", base::Variant(500));
  // Equal heights are shown once, even though the section type still asks for both.
  EXPECT_EQ(Update("SectionHeight"), "500");
}

TEST_F(TPostfixFixture, HiddenFieldsLeaveTheStoredList) {
  EXPECT_EQ(Update("SectionWidth;Hidden;NoSuchField"), "300");
  // Only the hidden field is dropped from the list. The unknown name adds nothing to the postfix
  // but stays stored.
  EXPECT_EQ(FElement->GetAsString("AddinInfo"), "SectionWidth;NoSuchField");
  // Once gone it does not come back when the flag turns true.
  FGeo->SetValue("SectionTypeID", base::Variant(9));
  // Called directly, since Update would write the list again and hide the fact that Hidden is gone
  // from it.
  MXTCommonUtils::UpdateElementPostfix(FElement, FSys.get());
  EXPECT_EQ(FElement->GetAsString("Postfix"), "300");
  // Listed again while 9 > 5 holds, the field shows its value 42.
  EXPECT_EQ(Update("SectionWidth;Hidden"), "300 42");
}

TEST_F(TPostfixFixture, RowsAndSchemasThatChangeTheOutcome) {
  // A property row leads to the same element.
  FElement->SetValue("AddinInfo", base::Variant("SectionWidth;SectionHeight"));
  // The _GEO row is passed instead of the Element row; the postfix still lands in the element it
  // belongs to.
  MXTCommonUtils::UpdateElementPostfix(FGeo, FSys.get());
  EXPECT_EQ(FElement->GetAsString("Postfix"), "300*500");
  // Without the system model there is no pairing.
  FElement->SetValue("AddinInfo", base::Variant("SectionWidth;SectionHeight"));
  MXTCommonUtils::UpdateElementPostfix(FElement, nullptr);
  // The sizes remain in their order but are joined with a blank, because no schema says that they
  // form a pair.
  EXPECT_EQ(FElement->GetAsString("Postfix"), "300 500");
  // A pick-list value without a lookup row adds nothing.
  FGeo->SetValue("Type", base::Variant(5));
  // No dictionary row has the value 5, so the type vanishes from the text without leaving an extra
  // blank. The sizes still pair although Type stands between them in the list.
  EXPECT_EQ(Update("SectionWidth;Type;SectionHeight"), "300*500");
}

TEST_F(TPostfixFixture, AnOrderThatIsNoIntegerRaisesBeforeWriting) {
  // Stores a known postfix first, so the checks at the end can tell an untouched column from an
  // empty one.
  Update("SectionWidth;SectionHeight");
  FElement->SetValue("AddinInfo", base::Variant("SectionWidth;BadOrder"));
  EXPECT_THROW(MXTCommonUtils::UpdateElementPostfix(FElement, FSys.get()), base::Exception);
  EXPECT_EQ(FElement->GetAsString("AddinInfo"), "SectionWidth;BadOrder");
  // Both columns keep their values from before the call, so the order numbers are read before
  // anything is written.
  EXPECT_EQ(FElement->GetAsString("Postfix"), "300*500");
}

TEST_F(TPostfixFixture, ShippedSectionSchemaPairsBeamSizes) {
  const std::string fileName = base::GetExePath() + "data/SysInfo.ZEB";
  if (!base::FileExists(fileName)) GTEST_SKIP() << "no shipped models beside the tests";
  // Replaces the small system model of the fixture, so the pairing now rests on the loaded section
  // schema alone.
  FSys = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load(fileName, *FSys);
  FSys->SetState(zeb::TZEBState::Ready);
  EXPECT_EQ(Update("SectionWidth;SectionHeight"), "300*500");
}

TEST(ElementPostfix, RowsWithoutAddinInfoStayAsTheyAre) {
  auto model = TakeoffModel();  // Element rows with "Postfix" but no "AddinInfo"
  auto rows = AddElement(*model, 1, 0, 1, "Q1");
  // A marker value: an update that did run would replace it, since no fields are listed for this
  // row.
  rows.Element->SetValue("Postfix", base::Variant("240"));
  MXTCommonUtils::UpdateElementPostfix(rows.Element, nullptr);
  EXPECT_EQ(rows.Element->GetAsString("Postfix"), "240");
}

}  // namespace
}  // namespace mxt::test
