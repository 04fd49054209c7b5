#include "cad/cad_label_parsing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"

namespace mxt::test {
namespace {

using namespace MXTIdentifyCADCommon;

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
    int a = -1;
    int b = -1;
    std::string matched = "stale";
    EXPECT_EQ(ParseSizeText(c.Text, a, b, matched), c.Found);
    EXPECT_EQ(a, c.A);
    EXPECT_EQ(b, c.B);
    EXPECT_EQ(matched, c.Matched);
    EXPECT_EQ(HasSizeText(c.Text), c.Found);
    EXPECT_EQ(NormalizeSizeText(c.Text), c.Found ? FormatSize(c.A, c.B) : "");
  }
  EXPECT_EQ(FormatSize(250, 500), "250*500");
}

TEST(LabelSizeText, ExactSizeIsTheWholeText) {
  int a = 0;
  int b = 0;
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
  struct TCase {
    const char* Text;
    const char* Name;
    int Spans;
    int B;
    int A;
  };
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
  EXPECT_EQ(StripSpanSuffix("KL1(2A)"), "KL1");
  EXPECT_EQ(StripSpanSuffix("KL1(12b) "), "KL1");
  EXPECT_EQ(StripSpanSuffix("KL1(2A) 300"), "KL1(2A) 300");
  EXPECT_EQ(StripSpanSuffix("KL1(C)"), "KL1(C)");
}

TEST(LabelSectionText, ElevationsSizesAndNames) {
  struct TCase {
    const char* Text;
    bool ParseSize;
    const char* Name;
    int First;
    int Second;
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
  ExtractSpacedSize(text, first, second);
  EXPECT_EQ(first, 300);
  EXPECT_EQ(text, "K L");
}

TEST(LabelSectionText, TrimCharsAreBlanksCommasAndParentheses) {
  EXPECT_EQ(TrimLabelChars(" ,(H-0.100)\r\n"), "H-0.100");
  EXPECT_EQ(TrimLabelChars("(,) \t"), "");
  EXPECT_EQ(TrimLabelChars("相对(1)"), "相对(1");
  EXPECT_TRUE(IsLabelTrimChar('\x01'));
  EXPECT_FALSE(IsLabelTrimChar('\xC3'));
}

TEST(LabelFoundation, LinesFillTheRecordInOrder) {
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
    AddRow(*Model->FindTable("Business", "CADOptions"),
           {{"ID", 1}, {"CADKLCode", "KL,WKL"}, {"CADLLCode", "ll"}, {"CADPileCode", "ZH,GZ"}});
    Source.Model = Model;
    Floors = std::make_shared<TCADFloorProvider>();
    Floors->Floor = Model->FindTable("Business", "Floor")->ByID(1);
    Drawing = std::make_unique<TMXTCADEdoContainer>(nullptr, false, Floors, &Source);
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTZEBDataSource Source;
  std::shared_ptr<TCADFloorProvider> Floors;
  std::unique_ptr<TMXTCADEdoContainer> Drawing;
};

TEST_F(LabelCodeTest, CodesMatchAnywhereIgnoringCase) {
  EXPECT_TRUE(TextHasBeamCode(*Drawing, "wkl3(2) 300×600"));
  // Full-width letters count as their ASCII forms.
  EXPECT_TRUE(TextHasBeamCode(*Drawing, "ＫＬ1"));
  EXPECT_TRUE(TextHasBeamCode(*Drawing, "LL2"));
  // An empty option names no code.
  EXPECT_FALSE(TextHasBeamCode(*Drawing, "Z1 200×200"));
  EXPECT_TRUE(MXTIdentifyCommon::TextHasPileCode(*Drawing, "gz-2"));
  EXPECT_FALSE(MXTIdentifyCommon::TextHasPileCapCode(*Drawing, "ZH1"));
  EXPECT_FALSE(MXTIdentifyCommon::TextHasOptionCode(*Drawing, "ZH1", "NoSuchOption"));
}

}  // namespace
}  // namespace mxt::test
