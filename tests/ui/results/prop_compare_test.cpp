#include "ui/results/prop_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/variant.h"
#include "compare/field_compare.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

// Raw values decide; the keys, which the property conditions never list, count as the same.
bool Same(const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t) {
  if (a.Kind() == zeb::TZEBFieldKind::fkPrimaryKey || a.Name() == "ElementID") return true;
  return SameRawValue(a, b);
}

class PropDiffTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = mxt::test::TakeoffModel();
    WallA = mxt::test::AddElement(*Model, 1, 0, 1, "Q-南1");
    WallB = mxt::test::AddElement(*Model, 2, 0, 1, "Q-南1");
    Door = mxt::test::AddElement(*Model, 3, 4, 1, "M-1");
    WallB.Geo->SetValue("Thickness", 370.0);
  }
  std::shared_ptr<zeb::IZEBModel> Model;
  mxt::test::TElementRows WallA, WallB, Door;
  TVPQPropDiffTable Diffs;
};

TEST_F(PropDiffTable, ElementsOfOneTypeMarkWhatDiffers) {
  Diffs.CompareElementRecords(WallA.Element, WallB.Element, Same);
  EXPECT_TRUE(Diffs.IsPropertyDifferent("Thickness"));
  EXPECT_FALSE(Diffs.IsPropertyDifferent("Description"));
  EXPECT_FALSE(Diffs.IsPropertyDifferent("Width"));
  EXPECT_FALSE(Diffs.IsPropertyDifferent("Material"));
  EXPECT_EQ(Diffs.Verdict("Grade"), 0);
  // Another type compares nothing, so nothing is yellow.
  Diffs.Clear();
  Diffs.CompareElementRecords(WallA.Element, Door.Element, Same);
  EXPECT_TRUE(Diffs.Empty());
  EXPECT_FALSE(Diffs.IsPropertyDifferent("Width"));
}

TEST_F(PropDiffTable, FirstVerdictStandsAndMissingSidesMarkAll) {
  // The earlier pair decides "Note": equal there, different in the later pair.
  WallA.EDO->SetValue("Note", "x");
  WallB.EDO->SetValue("Note", "x");
  WallB.Geo->SetValue("Note", "other");
  Diffs.CompareRecords(WallA.EDO, WallB.EDO, 0, Same);
  Diffs.CompareRecords(WallA.Geo, WallB.Geo, 0, Same);
  EXPECT_EQ(Diffs.Verdict("Note"), 0);
  EXPECT_EQ(Diffs.Verdict("Thickness"), 1);
  // Only one side has the record: its fields differ, its keys are not marked.
  Diffs.Clear();
  Diffs.CompareRecords(nullptr, WallB.Mxt, 0, Same);
  EXPECT_TRUE(Diffs.IsPropertyDifferent("Material"));
  EXPECT_EQ(Diffs.Verdict("ElementID"), -1);
  // A detached record compares nothing.
  Diffs.Clear();
  Diffs.CompareRecords(Model->FindTable("Business", "Wall_GEO")->NewRecord(), WallB.Geo, 0, Same);
  EXPECT_TRUE(Diffs.Empty());
}

// A wall drawing's own values in the fixture's private layout, byte by byte: a field-count
// byte, then per field a flag byte (0: a value) and the value (short texts as a length byte
// and their bytes, int32 and float64 little-endian): top, grade 30, width 240, note "n".
std::string OwnWallValues(const std::string& top) {
  std::string bytes = {4, 0, static_cast<char>(top.size())};
  bytes += top;
  bytes += std::string("\0\x1e\0\0\0", 5);
  bytes += std::string("\0\0\0\0\0\0\0\x6e\x40", 9);
  bytes += std::string("\0\x01n", 3);
  return bytes;
}

TEST_F(PropDiffTable, ADrawingsOwnValuesAreMarkedAsItsElementWeighsThem) {
  // The element weighs its top and thickness; the drawing's copy of the top comes from a
  // layout that cannot say so.
  Model->SetState(zeb::TZEBState::Design);
  for (const char* name : {"StartPtTopElev", "Thickness"}) {
    auto field = Model->FindTable("Business", "Wall_GEO")->Schema()->Fields().Find(name);
    auto props = field->Props();
    props.ValueClass = 1;
    field->SetProps(props);
  }
  Model->SetState(zeb::TZEBState::Ready);
  const auto weighed = [](const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t,
                          std::uint8_t valueClass) {
    return valueClass == 0 || a.Name() == "ElementID" || SameRawValue(a, b);
  };
  const auto schema = mxt::test::PropSchema();
  const struct {
    const char* Case;
    std::string OwnA, OwnB;
    bool SchemaB;
    int Top, Width;
  } cases[] = {
      // Both element rows say "层顶标高": only the drawings' own tops tell them apart.
      {"own tops differ", OwnWallValues("3"), OwnWallValues("3.5"), true, 1, 0},
      {"own values equal", OwnWallValues("3"), OwnWallValues("3"), true, 0, 0},
      {"one side without own values", OwnWallValues("3"), OwnWallValues("3"), false, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    WallA.EDO->SetValue("PropData", base::Variant::FromBytes(c.OwnA));
    WallB.EDO->SetValue("PropData", base::Variant::FromBytes(c.OwnB));
    auto a = mxt::test::PropValuesOf(WallA, schema);
    auto b = mxt::test::PropValuesOf(WallB, c.SchemaB ? schema : nullptr);
    ASSERT_NE(a->GetPropDataRecord(), nullptr);
    Diffs.Clear();
    Diffs.CompareDrawnElements(*a, *b, 0, weighed);
    EXPECT_EQ(Diffs.Verdict("StartPtTopElev"), c.Top);
    EXPECT_EQ(Diffs.Verdict("Width"), c.Width);
    EXPECT_EQ(Diffs.Verdict("Thickness"), 1) << "the element rows are still compared";
    EXPECT_EQ(Diffs.Verdict("Material"), 0);
  }
}

TEST(PropDiffTableFields, PropertyOnlyInOneSideAndSectionInfo) {
  auto model = mxt::test::Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  for (const char* name : {"A", "B"}) {
    auto& schema = *db->CreateTable(name)->Schema();
    mxt::test::Key(schema, "ID");
    mxt::test::Data(schema, "SectionTypeID", mxt::test::kInt);
    mxt::test::Data(schema, "SectionInfo", mxt::test::kShort);
    if (std::string(name) == "B") mxt::test::Data(schema, "OnlyB", mxt::test::kInt);
  }
  model->SetState(zeb::TZEBState::Ready);
  auto a = mxt::test::AddRow(*model->FindTable("Business", "A"),
                             {{"SectionTypeID", 2}, {"SectionInfo", "1+2"}});
  auto b = mxt::test::AddRow(*model->FindTable("Business", "B"),
                             {{"SectionTypeID", 2}, {"SectionInfo", "1+3"}});
  TVPQPropDiffTable diffs;
  diffs.CompareRecords(a, b, 0, Same);
  EXPECT_TRUE(diffs.IsPropertyDifferent("OnlyB"));
  EXPECT_EQ(diffs.Verdict("SectionTypeID"), 0);
  EXPECT_TRUE(diffs.IsPropertyDifferent("SectionTypeID")) << "the section text differs";
}

TEST(PropText, ValuesAsTheElementSheetShowsThem) {
  auto model = mxt::test::Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto& lintel = *db->CreateTable("Lintel_GEO")->Schema();
  mxt::test::Key(lintel, "ID");
  mxt::test::Data(lintel, "SectionWidth", mxt::test::kFloat);
  auto& beam = *db->CreateTable("Beam_GEO")->Schema();
  mxt::test::Key(beam, "ID");
  mxt::test::Data(beam, "ElementTypeID", mxt::test::kInt);
  mxt::test::Data(beam, "SectionTypeID", mxt::test::kInt);
  mxt::test::Data(beam, "SectionHeight", mxt::test::kInt);
  mxt::test::Data(beam, "EndPtGradChangeHeight", mxt::test::kInt);
  mxt::test::Data(beam, "TopElev", mxt::test::kFloat);
  mxt::test::ExtProp(*mxt::test::Data(beam, "Len", mxt::test::kFloat), "Unit", "mm");
  mxt::test::Data(beam, "Note", mxt::test::kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto noLintel =
      mxt::test::AddRow(*model->FindTable("Business", "Lintel_GEO"), {{"SectionWidth", 0.0}});
  auto lintelRow =
      mxt::test::AddRow(*model->FindTable("Business", "Lintel_GEO"), {{"SectionWidth", 240.0}});
  auto beams = model->FindTable("Business", "Beam_GEO");
  auto varying = mxt::test::AddRow(*beams, {{"ElementTypeID", 15},
                                            {"SectionTypeID", 0},
                                            {"SectionHeight", 600},
                                            {"EndPtGradChangeHeight", 400},
                                            {"TopElev", 3.14159}});
  auto even = mxt::test::AddRow(*beams, {{"ElementTypeID", 15},
                                         {"SectionTypeID", 0},
                                         {"SectionHeight", 600},
                                         {"EndPtGradChangeHeight", 600}});
  auto slab = mxt::test::AddRow(*beams, {{"ElementTypeID", 2},
                                         {"SectionTypeID", 0},
                                         {"SectionHeight", 600},
                                         {"EndPtGradChangeHeight", 400}});
  using VPQPropText::ElementValueText;
  struct Case {
    std::shared_ptr<zeb::IZEBRecord> record;
    const char* field;
    const char* shown;
    const char* expected;
  };
  const Case cases[] = {
      {noLintel, "SectionWidth", "0", ""},          {lintelRow, "SectionWidth", "240", "240"},
      {varying, "SectionHeight", "600", "600/400"}, {even, "SectionHeight", "600", "600"},
      {slab, "SectionHeight", "600", "600"},  // not a beam
      {varying, "TopElev", "3.14159", "3.142"},     {varying, "Note", "[无]", ""},
      {varying, "Note", "层顶标高", "层顶标高"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ElementValueText(*c.record->Field(c.field), c.shown), c.expected) << c.field;
  EXPECT_EQ(VPQPropText::CaptionWithUnit(*varying->Field("Len"), "长度"), "长度(mm)");
  EXPECT_EQ(VPQPropText::CaptionWithUnit(*varying->Field("Note"), "备注"), "备注");
  // Computed values behind expressions: one value for all shown drawn elements, or none.
  EXPECT_EQ(VPQPropText::WithElevation("层顶标高", {3599.6, 3599.6}), "层顶标高(3.6)");
  EXPECT_EQ(VPQPropText::WithElevation("层顶标高", {3600, 3300}), "层顶标高");
  EXPECT_EQ(VPQPropText::WithElevation("层顶标高", {}), "层顶标高");
  EXPECT_EQ(VPQPropText::WithDepth("设计深度", {1550.5}, false), "设计深度(1550.5)");
  EXPECT_EQ(VPQPropText::WithDepth("设计深度", {1550.4}, true), "设计深度(1550)");
  EXPECT_EQ(VPQPropText::WithDepth("设计深度", {1550, 1200}, false), "?");
  EXPECT_TRUE(VPQPropText::SameValue(1e6, 1e6 * (1 + 1e-13)));
  EXPECT_FALSE(VPQPropText::SameValue(0, 2e-12));
  EXPECT_TRUE(VPQPropText::InAddinInfo("Thickness;material", "Material"));
  EXPECT_FALSE(VPQPropText::InAddinInfo("Thickness;Material", "Thick"));
}

// Room 7 of finish type 36 (wall faces) as a run records it: two finish elements, the first
// with two drawn elements; the audited drawn element (21) lies where two submitted ones do.
TEST(FinishWalk, ListsTheRoomsFinishesAndPairsTheirDrawnElements) {
  TVPQRoomFinishRelation relation(nullptr);
  relation.AddRoomFinishes(true, 7,
                           {{36, "墙面-客厅", 11, 21},
                            {36, "墙面-客厅", 11, 22},
                            {36, "墙面-厨房", 12, 23},
                            {33, "地面-客厅", 13, 24}});
  EXPECT_EQ(VPQFinishWalk::FinishElements(relation.RoomHasFinishEnt(true), 7, 36),
            (std::vector<std::string>{"墙面-客厅", "墙面-厨房"}));
  EXPECT_EQ(VPQFinishWalk::FinishElements(relation.RoomHasFinishEnt(true), 7, 33),
            std::vector<std::string>{"地面-客厅"});
  EXPECT_TRUE(VPQFinishWalk::FinishElements(relation.RoomHasFinishEnt(false), 7, 36).empty());
  EXPECT_EQ(VPQFinishWalk::FinishEdoIDs(relation.FinishEntHasEdos(true), 7, 36, "墙面-客厅"),
            (std::vector<std::int32_t>{21, 22}));
  EXPECT_EQ(VPQFinishWalk::FinishEdoIDs(relation.FinishEntHasEdos(true), 7, 36, "墙面-厨房"),
            std::vector<std::int32_t>{23});
  EXPECT_TRUE(VPQFinishWalk::FinishEdoIDs(relation.FinishEntHasEdos(true), -1, 36, "").empty());

  TVPQSavedEDOCompareRelation saved(nullptr);
  saved.AddPair({{36, "墙面-客厅", 21, "A/1"}},
                {{36, "墙面-客厅", 31, "A/1"}, {36, "墙面-客厅", 32, "A/2"}});
  saved.AddPair({{36, "墙面-客厅", 22, "B/1"}, {36, "墙面-客厅", 25, "B/2"}},
                {{36, "墙面-客厅", 33, "B/1"}});
  // A key of the relation: two drawn elements of the other side, the first one chosen.
  auto match = VPQFinishWalk::MatchPosition(saved.AFindB(), saved.InGroupA(), "(21)A/1");
  EXPECT_EQ(match.Matched, "(31)A/1");
  EXPECT_TRUE(match.Multiple);
  EXPECT_EQ(VPQFinishWalk::Hints(match),
            std::make_pair(std::string("审核图元[21]与送审图元[31,32]位置匹配。"),
                           std::string("送审图元[31,32]与审核图元[21]位置匹配。")));
  // A member of a group finds the group's match; one drawn element is no multiple match.
  match = VPQFinishWalk::MatchPosition(saved.AFindB(), saved.InGroupA(), "(25)B/2");
  EXPECT_EQ(match.Group, "(22)B/1;(25)B/2");
  EXPECT_EQ(match.Matched, "(33)B/1");
  EXPECT_FALSE(match.Multiple);
  EXPECT_EQ(VPQFinishWalk::Hints(match).first, "审核图元[22,25]与送审图元[33]位置匹配。");
  // Unmatched: nothing chosen, and an empty list reads "-".
  match = VPQFinishWalk::MatchPosition(saved.AFindB(), saved.InGroupA(), "(99)C/1");
  EXPECT_TRUE(match.Matched.empty());
  EXPECT_FALSE(match.Multiple);
  EXPECT_EQ(VPQFinishWalk::IdList(""), "-");
}

}  // namespace
}  // namespace vpq
