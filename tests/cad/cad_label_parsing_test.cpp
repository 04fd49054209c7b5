/*
 * Pins down how label texts from a drawing are read and how their lines and neighbours are found.
 * The early tests feed plain strings to the size, beam name, elevation and foundation parsers and
 * compare the outputs, including what a refused text leaves behind. LabelCodeTest then needs a
 * model with an options row, because the codes to look for come from there, and LabelDrawingTest
 * puts real texts and lines on a drawing to search for leaders and stacked labels. The closing
 * tests cover the text form of curves and small geometry helpers.
 */
#include "cad/cad_label_parsing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_fixture.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"

namespace mxt::test {
namespace {

using namespace MXTIdentifyCADCommon;

// One text with the outputs it must give. A, B and Matched count for refused texts too: the parser
// has to hand back 0, 0 and an empty match, not leave the caller's values.
struct TLabelSizeCase {
  const char* Text;
  bool Found;
  int A;
  int B;
  const char* Matched;
};

TEST(LabelSizeText, ReadsEverySignAndRefusesZero) {
  const TLabelSizeCase cases[] = {
      {"300x600", true, 300, 600, "300x600"},
      {"300X600", true, 300, 600, "300X600"},
      {"300*600", true, 300, 600, "300*600"},
      {"300×600", true, 300, 600, "300×600"},
      {"KL1 300 × 600 more", true, 300, 600, "300 × 600"},
      // The slash and Y tails are part of the match but not of the size.
      {"200×500/400 Y500×300", true, 200, 500, "200×500/400 Y500×300"},
      {"0×600", false, 0, 0, ""},
      {"300×0", false, 0, 0, ""},
      {"KL1", false, 0, 0, ""},
      {"300 600", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Neither -1 nor "stale" is an expected result in the table, so a parser that returned early
    // without writing its outputs would be noticed.
    int a = -1;
    int b = -1;
    std::string matched = "stale";
    EXPECT_EQ(ParseSizeText(c.Text, a, b, matched), c.Found);
    EXPECT_EQ(a, c.A);
    EXPECT_EQ(b, c.B);
    EXPECT_EQ(matched, c.Matched);
    EXPECT_EQ(HasSizeText(c.Text), c.Found);
    // Normalizing drops everything around the size and unifies the sign: "KL1 300 × 600 more"
    // becomes "300*600", and a text without a size becomes empty.
    EXPECT_EQ(NormalizeSizeText(c.Text), c.Found ? FormatSize(c.A, c.B) : "");
  }
  EXPECT_EQ(FormatSize(250, 500), "250*500");
}

TEST(LabelSizeText, ExactSizeIsTheWholeText) {
  int a = 0;
  int b = 0;
  // Blanks around the size and around its sign are tolerated, but any other text, such as the
  // leading "KL1" below, makes the whole text fail.
  EXPECT_TRUE(ParseExactSize(" 300 × 600 ", a, b));
  EXPECT_EQ(a, 300);
  EXPECT_EQ(b, 600);
  EXPECT_FALSE(ParseExactSize("KL1 300×600", a, b));
  // A zero is refused but still handed back.
  EXPECT_FALSE(ParseExactSize("0*600", a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 600);
}

TEST(LabelBeamName, SpanCountsAndSuffixes) {
  // B is the first number of the size and A the second, the reverse of their order in
  // TLabelSizeCase: 300×600 gives B 300 and A 600.
  struct TCase {
    const char* Text;
    const char* Name;
    int Spans;
    int B;
    int A;
  };
  // The letter adds to the number before it, one for A and two for B: (2A) gives 2 + 1 = 3 and
  // (3B) gives 3 + 2 = 5. A letter without a number adds nothing, so the count stays at 1. A label
  // without a size reports 0 for both sides.
  const TCase cases[] = {
      {"KL1(2A) 300×600", "KL1(2A)", 3, 300, 600},
      {"KL2(3B) 250×500", "KL2(3B)", 5, 250, 500},
      {"KL3 (A)", "KL3 (A)", 1, 0, 0},
      {"WKL4(2) 300x700", "WKL4(2)", 2, 300, 700},
      {"L5 200*400", "L5", 1, 200, 400},
      // No name before the parenthesis: the count is not read.
      {"(3) 200*400", "(3)", 1, 200, 400},
      {"KL6(x)", "KL6(x)", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TMXTBeamLabel label = ParseBeamLabel(c.Text);
    EXPECT_EQ(label.Name, c.Name);
    EXPECT_EQ(label.Spans, c.Spans);
    EXPECT_EQ(label.B, c.B);
    EXPECT_EQ(label.A, c.A);
  }
  // The suffix goes only when it closes the text, trailing blanks aside, and holds a number with
  // an optional A or B in either case. With a size behind it, or with only a letter inside, the
  // text comes back unchanged.
  EXPECT_EQ(StripSpanSuffix("KL1(2A)"), "KL1");
  EXPECT_EQ(StripSpanSuffix("KL1(12b) "), "KL1");
  EXPECT_EQ(StripSpanSuffix("KL1(2A) 300"), "KL1(2A) 300");
  EXPECT_EQ(StripSpanSuffix("KL1(C)"), "KL1(C)");
}

TEST(LabelSectionText, ElevationsSizesAndNames) {
  struct TCase {
    const char* Text;
    // Decides whether a size written without blanks is taken out of the name. A size spaced into
    // separate words is read either way, as the "KL1 300 x 600" row shows with false.
    bool ParseSize;
    const char* Name;
    int First;
    int Second;
    // 0 when the text gives no elevation, 1 when it follows 相对 or an H with a sign, 2 when it
    // follows 标高. ElevText keeps the digits and sign as written, and is "0" when there is none.
    std::uint8_t ElevKind;
    const char* ElevText;
  };
  const TCase cases[] = {
      {"KL1 相对 -0.050", true, "KL1 相对", 0, 0, 1, "-0.050"},
      {"梁顶标高 3.250", true, "梁顶标高", 0, 0, 2, "3.250"},
      {"KL1 300×600 (H-0.100)", true, "KL1", 300, 600, 1, "-0.100"},
      // Every digit before the point belongs to the elevation.
      {"KL2 H-12.350", true, "KL2", 0, 0, 1, "-12.350"},
      {"h+3.600 L3", false, "L3", 0, 0, 1, "+3.600"},
      // A number before the keyword is not the elevation.
      {"1.500 相对 -0.300", false, "1.500 相对", 0, 0, 1, "-0.300"},
      {"KL1 300 x 600", false, "KL1", 300, 600, 0, "0"},
      {"KL1 300×600", true, "KL1", 300, 600, 0, "0"},
      // With sizing off a written size stays in the name unless it is spaced.
      {"KL1 300×600", false, "KL1 300×600", 0, 0, 0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TMXTBeamSectionLabel label;
    // Starting from 7 proves that a label without a size sets both numbers back to 0.
    label.First = label.Second = 7;
    ParseBeamSectionLabel(c.Text, c.ParseSize, label);
    EXPECT_EQ(label.Name, c.Name);
    EXPECT_EQ(label.First, c.First);
    EXPECT_EQ(label.Second, c.Second);
    EXPECT_EQ(label.ElevKind, c.ElevKind);
    EXPECT_EQ(label.ElevText, c.ElevText);
  }
  // Nothing left for the name: the caller's name stays.
  TMXTBeamSectionLabel label;
  label.Name = "KL9";
  ParseBeamSectionLabel("(H-0.100)", true, label);
  EXPECT_EQ(label.Name, "KL9");
  EXPECT_EQ(label.ElevText, "-0.100");
}

TEST(LabelSectionText, SpacedSizeTakesTheLastAndJoinsTheRest) {
  // Splits into eight words. The last three form the size and are removed; the earlier "200 * 400"
  // is not a second candidate and stays among the five words joined by line breaks.
  std::string text = "KL1 (2A) 200 * 400 300 × 600";
  int first = 0;
  int second = 0;
  ExtractSpacedSize(text, first, second);
  EXPECT_EQ(first, 300);
  EXPECT_EQ(second, 600);
  EXPECT_EQ(text, "KL1\r\n(2A)\r\n200\r\n*\r\n400");
  // Three words alone are not searched.
  text = "300 x 600";
  first = second = 0;
  ExtractSpacedSize(text, first, second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(text, "300 x 600");
  // Quotes group, commas separate.
  text = "\"K L\",300,X,600";
  // The quoted part counts as one word, so there are four words here, one more than the three that
  // were left alone above. The quotes themselves do not survive.
  ExtractSpacedSize(text, first, second);
  EXPECT_EQ(first, 300);
  EXPECT_EQ(text, "K L");
}

TEST(LabelSectionText, TrimCharsAreBlanksCommasAndParentheses) {
  EXPECT_EQ(TrimLabelChars(" ,(H-0.100)\r\n"), "H-0.100");
  EXPECT_EQ(TrimLabelChars("(,) \t"), "");
  // Only the two ends are trimmed, so the closing parenthesis goes while the opening one, now
  // inside the text, stays.
  EXPECT_EQ(TrimLabelChars("相对(1)"), "相对(1");
  EXPECT_TRUE(IsLabelTrimChar('\x01'));
  // Bytes of 0x80 and above must not count as blanks. Where char is signed they are negative, and
  // a bare "not above a blank" comparison would eat into UTF-8 letters.
  EXPECT_FALSE(IsLabelTrimChar('\xC3'));
}

TEST(LabelFoundation, LinesFillTheRecordInOrder) {
  // The old values show that a field whose line is absent is emptied, not kept. Lines beyond the
  // last field, like "extra" below, are dropped and not appended to it.
  TMXTPileIdentifyInfo pile{"old", "old", "old", "old"};
  MXTIdentifyCommon::SplitPileLabel(pile, "ZH1\r\nPHC-500\r\n12000");
  EXPECT_EQ(pile.Name, "ZH1");
  EXPECT_EQ(pile.PileType, "PHC-500");
  EXPECT_EQ(pile.Height, "12000");
  EXPECT_EQ(pile.TopElevation, "");
  TMXTPileCapIdentifyInfo cap{"x", "x", "x"};
  MXTIdentifyCommon::SplitPileCapLabel(cap, "CT1\r\n-1.500\r\n800\r\nextra");
  EXPECT_EQ(cap.Name, "CT1");
  EXPECT_EQ(cap.BottomElevation, "-1.500");
  EXPECT_EQ(cap.Height, "800");
  TMXTIsolatedFDIdentifyInfo fd{"x", "x", "x"};
  MXTIdentifyCommon::SplitIsolatedFDLabel(fd, "J1");
  EXPECT_EQ(fd.Name, "J1");
  EXPECT_EQ(fd.Height, "");
}

// A drawing whose options name beam and foundation codes.
class LabelCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto floor = db->CreateTable("Floor")->Schema();
    Key(*floor, "FloorID");
    Data(*floor, "StructuralElevation", kFloat);
    auto options = db->CreateTable("CADOptions")->Schema();
    Key(*options, "ID");
    for (const char* name : {"CADKLCode", "CADLCode", "CADLLCode", "CADPileCode"})
      Data(*options, name, kShort);
    Model->SetState(zeb::TZEBState::Ready);
    AddRow(*Model->FindTable("Business", "Floor"), {{"ID", 1}, {"StructuralElevation", 0.0}});
    // An option holds a comma-separated list of codes. CADLCode is deliberately absent from the
    // row so that the tests meet an option without a value.
    AddRow(*Model->FindTable("Business", "CADOptions"),
           {{"ID", 1}, {"CADKLCode", "KL,WKL"}, {"CADLLCode", "ll"}, {"CADPileCode", "ZH,GZ"}});
    Source.Model = Model;
    Floors = std::make_shared<TCADFloorProvider>();
    Floors->Floor = Model->FindTable("Business", "Floor")->ByID(1);
    Drawing = std::make_unique<TMXTCADEdoContainer>(nullptr, false, Floors, &Source);
  }

  // Members are destroyed in reverse order, so Drawing goes first, while the Source it was given
  // by address and the Floors still exist. Keep it declared last.
  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTZEBDataSource Source;
  std::shared_ptr<TCADFloorProvider> Floors;
  std::unique_ptr<TMXTCADEdoContainer> Drawing;
};

TEST_F(LabelCodeTest, CodesMatchAnywhereIgnoringCase) {
  EXPECT_TRUE(TextHasBeamCode(*Drawing, "wkl3(2) 300×600"));
  // Full-width letters count as their ASCII forms.
  EXPECT_TRUE(TextHasBeamCode(*Drawing, "ＫＬ1"));
  // Here the option is in lower case and the text in upper case, so case is ignored on both sides.
  EXPECT_TRUE(TextHasBeamCode(*Drawing, "LL2"));
  // An empty option names no code.
  EXPECT_FALSE(TextHasBeamCode(*Drawing, "Z1 200×200"));
  // Matches the second code of "ZH,GZ", so the whole list is searched.
  EXPECT_TRUE(MXTIdentifyCommon::TextHasPileCode(*Drawing, "gz-2"));
  EXPECT_FALSE(MXTIdentifyCommon::TextHasPileCapCode(*Drawing, "ZH1"));
  // An option the table has no column for answers false, just like one without a value.
  EXPECT_FALSE(MXTIdentifyCommon::TextHasOptionCode(*Drawing, "ZH1", "NoSuchOption"));
}

TEST(LabelFieldFlag, FlagIsAnExpressionOverTheRecord) {
  auto model = Engine()->CreateModel(false);
  auto schema = model->CreateDatabase("Business")->CreateTable("Element")->Schema();
  Key(*schema, "ID");
  ExtProp(*Data(*schema, "Type", kShort), "VisibleFlag", "Len>0");
  ExtProp(*Data(*schema, "Len", kInt), "VisibleFlag", "False");
  Data(*schema, "Remark", kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto row = AddRow(*model->FindTable("Business", "Element"), {{"ID", 1}, {"Len", 5}});
  using MXTIdentifyCommon::IsFieldVisible;
  EXPECT_TRUE(IsFieldVisible(*row, "Type", "VisibleFlag"));
  EXPECT_FALSE(IsFieldVisible(*row, "Len", "VisibleFlag"));
  EXPECT_FALSE(IsFieldVisible(*row, "Remark", "VisibleFlag"));
  EXPECT_FALSE(IsFieldVisible(*row, "Missing", "VisibleFlag"));
  // The expression is evaluated on each call against the row's current values: Len>0 held for 5
  // and fails for 0 with nothing reloaded.
  row->SetAsInteger("Len", 0);
  EXPECT_FALSE(IsFieldVisible(*row, "Type", "VisibleFlag"));
}

// Texts 300 high (start and end points at mid height), lines of any layer.
class LabelDrawingTest : public TCADDrawingTest {
 protected:
  TMXTCADTextEDO* Label(const std::string& text, double x, double y) {
    return Text("T", text, x, y, 300);
  }
};

TEST_F(LabelDrawingTest, LeaderIsTheNearestCrossingLineAtTheStartElseAtTheEnd) {
  TMXTCADTextEDO* name = Label("KL1", 0, 0);  // start (0, 150), end (600, 150)
  // A line only the end reaches (800 from the start, 200 from the end) is the fallback.
  TMXTCADLineEDO* atEnd = Line("L", 800, -1000, 800, 1000);
  EXPECT_EQ(MXTIdentifyCADCommon::FindLabelLeaderForText(*Drawing, *name, 0, false), atEnd);
  // Lines along the text, and one whose end stops more than half a height short of the
  // start's level, do not count; one that stops within half a height does.
  Line("L", -1000, 100, -100, 100);
  // Stops at y = -10, 160 below the start's level of 150 and so past the 150 that half a height
  // allows. The next line stops at 10, only 140 below.
  Line("L", -30, -1000, -30, -10);
  TMXTCADLineEDO* reaching = Line("L", -50, -1000, -50, 10);
  EXPECT_EQ(MXTIdentifyCADCommon::FindLabelLeaderForText(*Drawing, *name, 0, false), reaching);
  // As near as the first (the distance is to the segment): the first stays; nearer wins.
  Line("L", 50, -1000, 50, 10);
  // Both segments end 140 below the start and 50 to its side, about 148.7 away, so the tie keeps
  // the earlier one. The line through x = 100 is only 100 away and wins.
  EXPECT_EQ(MXTIdentifyCADCommon::FindLabelLeaderForText(*Drawing, *name, 0, false), reaching);
  TMXTCADLineEDO* through = Line("L", 100, -1000, 100, 1000);
  EXPECT_EQ(MXTIdentifyCADCommon::FindLabelLeaderForText(*Drawing, *name, 0, false), through);
  // Nothing is selected in this drawing.
  EXPECT_EQ(MXTIdentifyCADCommon::FindLabelLeaderForText(*Drawing, *name, 0, true), nullptr);
}

TEST_F(LabelDrawingTest, StackedLabelReadsTopToBottomAndStartsWithALineBreak) {
  TMXTCADTextEDO* name = Label("KL1(2A)", 0, 0);
  TMXTCADTextEDO* above = Label("G2", 0, 400);
  TMXTCADTextEDO* size = Label("300×600", 0, -400);
  TMXTCADTextEDO* elevation = Label("(H-0.100)", 0, -800);
  Label("far", 0, -1800);  // more than two heights below the stack
  // Turned by a quarter and placed on the size text's row, it is missing from the expected label:
  // position alone does not admit a text of another direction.
  Drawing->AddText("T", "turned", CADTextPlace(300, -400, geom::kHalfPi), 0, cadva::Bottom,
                   cadha::Left, 300);
  std::vector<std::int32_t> ids;
  std::string text;
  ASSERT_TRUE(MXTIdentifyCADCommon::CollectMultiLineLabel(*Drawing, *name, 0, nullptr, ids, text));
  // Each line is preceded by a break, the first included. The ids follow the same top to bottom
  // order as the lines, not the order in which the texts were added.
  EXPECT_EQ(text, "\r\nG2\r\nKL1(2A)\r\n300×600\r\n(H-0.100)");
  EXPECT_EQ(ids, (std::vector<std::int32_t>{above->GetEDOID(), name->GetEDOID(), size->GetEDOID(),
                                            elevation->GetEDOID()}));
  // A filter keeps texts out; the name itself always comes.
  ASSERT_TRUE(MXTIdentifyCADCommon::CollectMultiLineLabel(
      *Drawing, *name, 0, [](TMXTCADTextEDO& t) { return t.GetText() != "G2"; }, ids, text));
  // The same ids and text variables are passed again without clearing, so the text must be
  // replaced and not appended to.
  EXPECT_EQ(text, "\r\nKL1(2A)\r\n300×600\r\n(H-0.100)");
}

TEST_F(LabelDrawingTest, WithALeaderTheStackKeepsItsOffsetFromIt) {
  TMXTCADTextEDO* name = Label("KL1", 0, 0);
  Line("L", -50, -2000, -50, 1000);
  Label("300×600", 0, -400);
  Label("(H-0.100)", 400, -800);  // its start 450 from the leader, the name's 50
  std::vector<std::int32_t> ids;
  std::string text;
  ASSERT_TRUE(MXTIdentifyCADCommon::CollectMultiLineLabel(*Drawing, *name, 0, nullptr, ids, text));
  EXPECT_EQ(text, "\r\nKL1\r\n300×600");
  // Far from the leader but on the name's own base line and overlapping the stack: the
  // second round takes it, after the name.
  Label("WKL", 500, 0);
  // KL1 covers x from 0 to 600 and WKL begins at 500, hence the overlap. The elevation text is
  // still left out, since it sits on another base line.
  ASSERT_TRUE(MXTIdentifyCADCommon::CollectMultiLineLabel(*Drawing, *name, 0, nullptr, ids, text));
  EXPECT_EQ(text, "\r\nKL1\r\nWKL\r\n300×600");
  // Leading blanks move the start along the text.
  TMXTCADTextEDO* spaced = Label("  KL1", 0, 1000);  // 5 characters, 1000 wide
  const geom::THVNVector2d start = MXTIdentifyCADCommon::TextStartAfterSpaces(*spaced);
  // Each character is 200 wide, so two blanks move x from 0 to 400. Y is the base line at 1000
  // plus half the height of 300.
  EXPECT_NEAR(start.X, 400, 1e-9);
  EXPECT_NEAR(start.Y, 1150, 1e-9);
}

TEST(LabelLines, TextFormRoundTripsAndReadsBadFieldsAsZero) {
  using namespace MXTIdentifyCADCommon;
  // The first field is the kind, -1 for a straight line, followed by the start and end points. An
  // arc carries its radius as a sixth field.
  auto line = ParseLineText("-1,0,0,1000.5,2");
  ASSERT_FALSE(line->IsArc());
  EXPECT_EQ(line->EndPt(), (geom::THVNVector2d{1000.5, 2}));
  EXPECT_EQ(LineToText(*line), "-1,0,0,1000.5,2");
  auto arc = ParseLineText("2,0,0,1000,0,500");
  // Must stop the test on failure, because the casts below are only valid for an arc.
  ASSERT_TRUE(arc->IsArc());
  EXPECT_EQ(static_cast<geom::THVNArc2d&>(*arc).Kind(), geom::THVNArcType::CW);
  EXPECT_EQ(static_cast<geom::THVNArc2d&>(*arc).Radius(), 500);
  EXPECT_EQ(LineToText(*arc), "2,0,0,1000,0,500");
  EXPECT_EQ(LineToText(geom::THVNLine2d({1.0 / 3, 0}, {0, 0})), "-1,0.333333,0,0,0");
  // The unreadable kind becomes 0, which is no arc. The 1 is the start's X, the unreadable y its
  // Y, and the absent end point reads as zeros.
  auto bad = ParseLineText("x,1,y");
  EXPECT_FALSE(bad->IsArc());
  EXPECT_EQ(bad->StartPt(), (geom::THVNVector2d{1, 0}));
  EXPECT_EQ(bad->EndPt(), (geom::THVNVector2d{0, 0}));
}

TEST(LabelLines, HelpersOnPointsAndCurves) {
  using namespace MXTIdentifyCADCommon;
  std::vector<geom::THVNVector2d> points{{0, 0}, {1, 1}, {0, 0}, {1, 1.0005}, {2, 2}};
  // Duplicates need not be neighbours: the second (0, 0) goes although (1, 1) lies between. (1,
  // 1.0005) is within 0.001 of (1, 1) and goes too; the first of each stays.
  RemoveDuplicatePoints(points, 0.001);
  EXPECT_EQ(points, (std::vector<geom::THVNVector2d>{{0, 0}, {1, 1}, {2, 2}}));
  AppendPoint(points, {3, 3});
  DeletePoint(points, 0);
  // An index past the end is ignored, which leaves 3 + 1 - 1 = 3 points.
  DeletePoint(points, 9);
  EXPECT_EQ(points.front(), (geom::THVNVector2d{1, 1}));
  EXPECT_EQ(points.size(), 3u);

  const geom::THVNLine2d a({0, 0}, {10, 0});
  EXPECT_TRUE(CurvesOverlap(a, geom::THVNLine2d({5, 0}, {20, 0})));
  EXPECT_TRUE(CurvesOverlap(a, geom::THVNLine2d({8, 0}, {2, 0})));
  // Beside a, or on its line beyond it, is no overlap.
  EXPECT_FALSE(CurvesOverlap(a, geom::THVNLine2d({5, 1}, {20, 1})));
  EXPECT_FALSE(CurvesOverlap(a, geom::THVNLine2d({20, 0}, {30, 0})));

  geom::THVNVector2d v{3, 4};
  NormalizeVector(v);
  EXPECT_NEAR(v.X, 0.6, 1e-12);
  // A vector this short is left as it is instead of being scaled up to length 1.
  geom::THVNVector2d zero{0.0005, 0};
  NormalizeVector(zero);
  EXPECT_EQ(zero.X, 0.0005);
  EXPECT_NEAR(UnitVector(geom::kHalfPi).Y, 1, 1e-12);

  // An offset equal to the tolerance still passes, and opposite directions count as the same line.
  // The last check has no offset at all, so its angle of 0.01 alone refuses it.
  EXPECT_TRUE(SameLineAs({{0, 0}, 0}, {{100, 5}, geom::kPi}, 5));
  EXPECT_FALSE(SameLineAs({{0, 0}, 0}, {{100, 6}, 0}, 5));
  EXPECT_FALSE(SameLineAs({{0, 0}, 0}, {{100, 0}, 0.01}, 5));

  TMXTSpanRecord record;
  FillSpanRecord(record, a, 200, 1, 2);
  ASSERT_TRUE(record.Line);
  EXPECT_EQ(record.Line->EndPt(), a.EndPt());
  EXPECT_EQ(record.Width, 200);
}

}  // namespace
}  // namespace mxt::test
