/*
 * Checks a set of free helper functions: texts stored in blobs, rounding, names and lists, element
 * type tables, plane geometry, model queries and file copying. Where a pair of functions writes
 * and reads the same form, the tests send a value both ways; elsewhere they compare with fixed
 * answers, chosen close to the limits. The tests do not depend on one another. The model query
 * test builds its own model, and the folder test works in a temporary folder that it clears before
 * and after.
 */
#include "model/core/common_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/app_info.h"

#include "base/encoding.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "geom/curve.h"
#include "model/core/model_exception.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

using namespace MXTCommonUtils;

TEST(BlobTextTest, LengthPrefixedTextsRoundTripAndShortBlobsFail) {
  // An empty text still writes its length, two zero bytes at width 2. A null value is accepted
  // when reading and gives an empty text too.
  EXPECT_EQ(TextToBlob("", 2).AsBytes(), std::string("\0\0", 2));
  EXPECT_EQ(BlobToText(base::Variant::Null()), "");
  EXPECT_TRUE(StreamToBlob(*std::make_unique<base::TMemoryStream>()).IsNull());
  for (int width : {1, 2, 4}) {
    SCOPED_TRACE(width);
    // The text takes 7 bytes, 4 for the two Chinese characters and 3 for the blank, A and 1, so
    // the blob holds 8, 9 or 11 bytes with its prefix.
    const auto blob = TextToBlob("墙体 A1", width);
    // GBK bytes on the stream: two per Chinese character.
    EXPECT_EQ(blob.AsBytes().size(), static_cast<std::size_t>(width) + 7);
    EXPECT_EQ(BlobToTextEx(blob, width, true), "墙体 A1");
  }
  EXPECT_TRUE(TextToBlob("abc", 3).IsNull());  // no such width: nothing written

  // A length that promises more than follows.
  const auto broken =
      base::Variant::FromBytes(std::string("\x05\x00"
                                           "ab",
                                           4));
  // The prefix, low byte first, announces 5 bytes and 2 follow. Catching by hand lets the test
  // compare text and number of the error, and ADD_FAILURE reports the case where nothing is
  // thrown.
  try {
    BlobToText(broken);
    ADD_FAILURE();
  } catch (const EMXTException& e) {
    EXPECT_STREQ(e.what(), "错误的流格式(字符串长度+字符串内容)");
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  // With false as the last argument the same broken blob gives an empty text instead of an
  // exception.
  EXPECT_EQ(BlobToTextEx(broken, 2, false), "");
  // A one-byte prefix can state at most 255, so 256 bytes must be refused rather than written with
  // a wrapped length.
  EXPECT_THROW(TextToBlob(std::string(256, 'x'), 1), EMXTException);
}

TEST(NumberTest, RoundingAndVersions) {
  struct TCase {
    double X;
    std::int64_t Rounded;
  };
  // Halves go away from zero, and there is a little slack below the half: 2.4999 already gives 3
  // while 2.4998 gives 2. The last case needs a result wider than 32 bits.
  for (const TCase& c : std::vector<TCase>{
           {-2.5, -3}, {2.5, 3}, {2.4999, 3}, {2.4998, 2}, {-0.4, 0}, {1e10 + 0.5, 10000000001}})
    EXPECT_EQ(RoundHalfAway(c.X), c.Rounded) << c.X;
  // The double nearest to 1.005 lies slightly below it, so rounding without slack would give 1.00.
  EXPECT_DOUBLE_EQ(RoundTo(2, 1.005), 1.01);
  EXPECT_DOUBLE_EQ(RoundTo(0, -1.5), -2);
  EXPECT_EQ(FormatFloatDigits(2, 3.14159), "3.14");
  // The digits are an upper limit, and trailing zeros go together with the point.
  EXPECT_EQ(FormatFloatDigits(2, 3.0), "3");
  // The first two parts count, 9 * 1000 + 144, and the third is ignored. A part that is no number
  // counts as 0, so "x.7" gives 7.
  EXPECT_EQ(VersionToInt("9.144.2"), 9144);
  EXPECT_EQ(VersionToInt("x.7"), 7);
  EXPECT_EQ(VersionToInt(""), 0);
}

TEST(NameTest, ProjectNames) {
  std::string message;
  EXPECT_FALSE(IsValidProjectName("", message));
  EXPECT_EQ(message, "工程名称不能为空");
  EXPECT_TRUE(IsValidProjectName(std::string(255, 'a'), message));
  EXPECT_TRUE(IsValidProjectName("办公楼 A 栋", message));
  for (const std::string& bad :
       {std::string(256, 'a'), std::string("a|b"), std::string("a/b"), std::string("a\"b")}) {
    EXPECT_FALSE(IsValidProjectName(bad, message)) << bad;
    // One message covers both reasons, a name that is too long and a forbidden character, so it
    // cannot be used to tell them apart.
    EXPECT_EQ(message,
              "工程名称长度不能超过255个字符\r\n且不能包含如下字符之一:\r\n\\ / : * ? \" < > |");
  }
}

TEST(NameTest, PlusListsAndSectionTexts) {
  TMXTPolyData data{"截面", std::nullopt, "A", "B"};
  const std::string text = PolyDataToText(data);
  // Without a point the last plus remains, which keeps the number of parts at four and lets the
  // parser see that the point is missing.
  EXPECT_EQ(text, "截面+A+B+");
  TMXTPolyData read;
  ParsePlusList(text, read);
  EXPECT_EQ(read.Name, "截面");
  EXPECT_FALSE(read.Point.has_value());
  data.Point = geom::THVNVector2d(1.5, -2);
  // Coordinates are written with six decimals and a comma between them, so finer digits do not
  // survive the round trip.
  EXPECT_EQ(PolyDataToText(data), "截面+A+B+1.500000,-2.000000");
  ParsePlusList(PolyDataToText(data), read);
  ASSERT_TRUE(read.Point.has_value());
  EXPECT_EQ(read.Point->Y, -2);
  ParsePlusList("only+two", read);  // too few parts: unchanged
  EXPECT_EQ(read.Name, "截面");
  // All fields empty gives an empty text, not a row of bare plus signs.
  EXPECT_EQ(PolyDataToText({}), "");

  auto info = ParseSectionInfo("矩形+12+x+y");
  EXPECT_EQ(info.Name, "矩形");
  EXPECT_EQ(info.Id, 12);
  EXPECT_EQ(info.Part4, "y");
  // Two parts are too few and leave the id at -1. With three parts the text is accepted, but b is
  // no number, so the id becomes 0.
  EXPECT_EQ(ParseSectionInfo("a+b").Id, -1);
  EXPECT_EQ(ParseSectionInfo("a+b+c").Id, 0);
}

TEST(NameTest, TypeSetTexts) {
  // 300 is dropped without an error, whereas a part that is not a number makes the whole call
  // throw, as the last check shows.
  EXPECT_EQ(TextToTypeSet("3,300,5"), (TMXTElementTypeSet{3, 5}));
  EXPECT_EQ(TypeSetToText({255, 0, 17}), "0,17,255");
  EXPECT_EQ(TypeSetToText({}), "");
  EXPECT_EQ(TextToTypeSet(""), TMXTElementTypeSet{});
  EXPECT_THROW(TextToTypeSet("1,a"), base::EConvertError);
}

TEST(NameTest, FullWidthToHalfWidth) {
  EXPECT_EQ(FullWidthToHalfWidth("０１２３４５６７８９"), "0123456789");
  // Of the three marks after the wide 1, a wide space, a Chinese full stop and a wide comma, a
  // single plain comma is left. The Chinese character passes unchanged.
  EXPECT_EQ(FullWidthToHalfWidth("ＫＺ－１　。，墙"), "KZ-1,墙");
  // Characters whose GBK trail byte is 0xA3 or 0xA1 stay whole (0x81A3, 0x8EA1).
  EXPECT_EQ(FullWidthToHalfWidth("仯０帯ａ"), "仯0帯a");
  // This character lies outside the basic Unicode plane and has no two-byte GBK code, so it must
  // come through without being forced into one.
  EXPECT_EQ(FullWidthToHalfWidth("𠀀a"), "𠀀a");
}

TEST(NameTest, SmallTextRoutines) {
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc"), "abc");
  EXPECT_EQ(GetTextAfterLastDot("DB.Table.Field"), "Field");
  EXPECT_EQ(GetTextAfterLastDot("Field"), "Field");
  EXPECT_TRUE(IsAllAlpha("Abc"));
  EXPECT_FALSE(IsAllAlpha("Ab1"));
  EXPECT_FALSE(IsAllAlpha(""));
  EXPECT_TRUE(IsElevationFieldName("toPElev"));
  // Case does not matter, but the bare ending is not enough to count as an elevation field.
  EXPECT_FALSE(IsElevationFieldName("Elev"));
  EXPECT_FALSE(IsModelChangingCommand("ZoomAll"));
  EXPECT_FALSE(IsModelChangingCommand("ShowEDODeduct3dStdNEIsometricView"));
  EXPECT_TRUE(IsModelChangingCommand("DrawWall"));
  // The second piece between semicolons, counted from 1, is "b c,d". With false it is cut again,
  // at the blank as well as at the comma, into b, c and d. The second index counts from 0, so 1 is
  // c, and 9, being out of range, falls back to b.
  EXPECT_EQ(GetSubStringEx("a;b c,d;e", ';', 2, false, ',', 1), "c");
  EXPECT_EQ(GetSubStringEx("a;b c,d;e", ';', 2, false, ',', 9), "b");
  EXPECT_EQ(GetSubStringEx("a;b c,d;e", ';', 2, true, ',', 1), "b c,d");
  auto ids = ParseIdList("1: 墙\r\n7:柱\r\nplain", true);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[1].Text, "柱");
  EXPECT_EQ(ids[1].Id, 7);
  // A line without a colon is kept, with the whole line as its text.
  EXPECT_EQ(ids[2].Text, "plain");
  std::vector<std::int32_t> values{5, -1, 3, 3};
  SortIntegers(values);
  EXPECT_EQ(values, (std::vector<std::int32_t>{-1, 3, 3, 5}));
}

TEST(ElementTypeTest, FamiliesAndKinds) {
  struct TCase {
    int Type;
    TMXTElementTypeSet Family;
  };
  // Sets compare by content, so the order inside the braces is free. Each family contains the type
  // asked for, and 33 has no relatives and stands alone.
  for (const TCase& c : std::vector<TCase>{
           {1, {0, 1, 86}},
           {18, {15, 17, 18, 47}},
           {88, {44, 88}},
           {84, {80, 84}},
           {90, {150, 151, 153, 90}},
           {91, {150, 151, 153, 91, 74, 75, 250}},
           {100, {150, 151, 153, 100, 25, 26}},
           {95, {150, 151, 153, 95, 15, 17, 47}},
           {98, {150, 151, 153, 98, 54}},
           {33, {33}},
       })
    EXPECT_EQ(GetTypeFamilySet(c.Type), c.Family) << c.Type;
  EXPECT_TRUE(TypeSetHasFlagged({1, 94}));
  EXPECT_FALSE(TypeSetHasFlagged({89, 99}));
  EXPECT_FALSE(TypeSetHasFlagged({}));
  // Kind 0 is a real answer, so callers must test for -1, which type 0 gets here, and not for
  // zero.
  for (auto [type, kind] : std::vector<std::pair<int, int>>{{26, 0},
                                                            {94, 1},
                                                            {81, 2},
                                                            {96, 3},
                                                            {54, 4},
                                                            {83, 5},
                                                            {16, 6},
                                                            {11, 8},
                                                            {10, 9},
                                                            {56, 10},
                                                            {0, -1}})
    EXPECT_EQ(GetParamPolyKind(type), kind) << type;
  EXPECT_EQ(ColumnBaseTypeOfIndex(8), 281);
  // Index 8 still has a type while 9 does not. In the other direction 0 is a valid index, and -1
  // again means no match.
  EXPECT_EQ(ColumnBaseTypeOfIndex(9), -1);
  EXPECT_EQ(IndexOfColumnCapType(263), 0);
  EXPECT_EQ(IndexOfColumnCapType(273), -1);
}

TEST(GeometryTest, ArcsFromPoints) {
  // Three points on one line define no circle; the result is a straight piece with radius 0, a
  // value that must not be used as a divisor.
  auto straight = ArcFromPoints({0, 0}, {1, 1}, {2, 2});
  EXPECT_EQ(straight->Kind(), geom::THVNArcType::None);
  EXPECT_EQ(straight->Radius(), 0);
  auto minor = ArcFromPoints({1, 0}, {0.7071, 0.7071}, {0, 1});
  EXPECT_EQ(minor->Kind(), geom::THVNArcType::CCW);
  // The coordinates 0.7071 are rounded, so the radius can match 1 only within a loose tolerance.
  EXPECT_NEAR(minor->Radius(), 1, 1e-3);
  auto clockwise = ArcFromPoints({0, 1}, {0.7071, 0.7071}, {1, 0});
  EXPECT_EQ(clockwise->Kind(), geom::THVNArcType::CW);
  // The middle point on the long way round: a major arc.
  auto major = ArcFromPoints({1, 0}, {-1, 0}, {0, -1});
  // From (1,0) over (-1,0) to (0,-1) is a sweep of 270 degrees, more than a half circle.
  EXPECT_EQ(major->Kind(), geom::THVNArcType::CCWMajor);

  // Here the second point is the centre, not a point on the arc. The start fixes the radius at 10,
  // the end gives a direction, and the last argument asks for clockwise. Up to (0,20) is 90
  // degrees counterclockwise but 270 clockwise, so the same points give a minor or a major arc.
  auto quarter = ArcFromPointsEx({10, 0}, {0, 0}, {0, 20}, false);
  EXPECT_EQ(quarter->Kind(), geom::THVNArcType::CCW);
  EXPECT_NEAR(quarter->EndPt().Y, 10, 1e-9);  // pulled onto the circle
  EXPECT_EQ(ArcFromPointsEx({10, 0}, {0, 0}, {0, -20}, false)->Kind(), geom::THVNArcType::CCWMajor);
  EXPECT_EQ(ArcFromPointsEx({10, 0}, {0, 0}, {0, 20}, true)->Kind(), geom::THVNArcType::CWMajor);
  EXPECT_EQ(ArcFromPointsEx({10, 0}, {0, 0}, {0, -20}, true)->Kind(), geom::THVNArcType::CW);
}

TEST(GeometryTest, BoxesAndRanges) {
  const TMXTBox3d a{0, 0, 0, 10, 10, 10};
  // The tolerance includes its limit: a difference of 0.001 is still the same box.
  EXPECT_TRUE(SameBox3d(a, {0.001, 0, 0, 10, 10, 10}));
  EXPECT_FALSE(SameBox3d(a, {0.002, 0, 0, 10, 10, 10}));
  EXPECT_TRUE(BoxesTouch(a, {10, 0, 0, 20, 10, 10}, 0.001));   // a shared face
  EXPECT_TRUE(BoxesTouch(a, {10, 10, 0, 20, 20, 10}, 0.001));  // a shared edge
  EXPECT_FALSE(BoxesTouch(a, {5, 5, 5, 20, 20, 20}, 0.001));   // overlapping
  EXPECT_FALSE(BoxesTouch(a, {11, 0, 0, 20, 10, 10}, 0.001));  // apart
  EXPECT_TRUE(ZRangesTouch(a, {0, 0, 10, 1, 1, 20}, 0.001));
  EXPECT_FALSE(ZRangesTouch(a, {0, 0, 5, 1, 1, 20}, 0.001));
  // The ends of a range may come in either order, so 12 and 9 mean 9 to 12. Ranges that merely
  // share an end do not overlap.
  EXPECT_TRUE(RangesOverlap(0, 10, 12, 9));
  EXPECT_FALSE(RangesOverlap(0, 10, 10, 20));
  double low1 = 0, low2 = 0;
  // The offset of 100 is measured square to the slope, so the vertical shift is larger. Both ends
  // drop by the same amount, which keeps the slope.
  OffsetSlopedElevationsDown(low1, low2, 100, 3000, 0, 4000);
  EXPECT_NEAR(low1, -166.6667, 1e-3);  // 100 * 5000 / 3000 across the 3-4-5 slope
  EXPECT_NEAR(low2, 4000 - 166.6667, 1e-3);
  OffsetSlopedElevationsUp(low1, low2, 100, 3000, 5, 5);
  // Between equal elevations the line is level, so the vertical shift is the plain offset.
  EXPECT_EQ(low1, 105);
  // Each point has four numbers, of which the first two place it; the next text shows that two
  // alone are enough.
  auto polygon = PolygonFromText("0,0,0,0;100,0,0,0;100,100,0,0;0,100,0,0");
  EXPECT_NEAR(polygon->Area(), 10000, 1e-6);
  // These corners run clockwise, and the function turns them round so that the outline comes back
  // counterclockwise.
  auto reversed = PolygonFromText("0,100;100,100;100,0;0,0");
  EXPECT_FALSE(reversed->GetItems(0).IsClockwise());
}

TEST(ModelQueryTest, ProjectInfoAndElements) {
  auto model = TakeoffModel();
  EXPECT_TRUE(GetWorkMode(*model));
  EXPECT_EQ(GetBidMode(*model), 3);
  EXPECT_EQ(GetLastWriteDBVersion(*model), 9144);
  EXPECT_FALSE(HasRegionElements(*model));
  auto wall = AddElement(*model, 1, 0, 1, "Q1");
  AddElement(*model, 2, 78, 1, "区域1");
  EXPECT_TRUE(HasRegionElements(*model));
  EXPECT_EQ(GetElementThickness(wall.Element), 240);
  EXPECT_FALSE(IsUnitElement(*wall.Element));
  EXPECT_FALSE(HasParamParent(*wall.Element));
  EXPECT_EQ(GetElementDisplayName(*wall.Element), "Q1");
  wall.Element->SetAsString("Postfix", "240");
  // The postfix appears in square brackets once it is set; before that the plain name is shown.
  EXPECT_EQ(GetElementDisplayName(*wall.Element), "Q1[240]");
  EXPECT_EQ(GetQtyTableKind("FloorQty"), 2);
  // 255 stands for a table name that is not known, so it must not be taken as a kind.
  EXPECT_EQ(GetQtyTableKind("Other"), 255);
}

TEST(FolderTest, FoldersFilesAndCopies) {
  namespace fs = std::filesystem;
  EXPECT_EQ(GetCommonDataPath(), orva::ORVAAppInfo::Current()->GetCommonDataPath());
  EXPECT_EQ(GetProjectsPath(), orva::ORVAAppInfo::Current()->GetProjectsPath());
  const fs::path root = fs::temp_directory_path() / "mxt_copy_files_test";
  // Leftovers of an interrupted run would let the existence checks pass without any copying.
  fs::remove_all(root);
  fs::create_directories(root / "src" / "sub");
  // The unnamed stream closes at the end of its statement, so the file is no longer held open when
  // the lock check asks about it.
  std::ofstream(root / "src" / "a.txt") << "a";
  std::ofstream(root / "src" / "sub" / "b.txt") << "b";
  EXPECT_FALSE(IsFileLocked((root / "src" / "a.txt").string()));
  // A missing file also counts as locked, so a true answer does not prove that the file exists.
  EXPECT_TRUE(IsFileLocked((root / "missing.txt").string()));
  // A folder goes over with everything below it; a file into the folder; nothing from nothing.
  EXPECT_TRUE(CopyFiles((root / "src").string(), (root / "out").string()));
  // The folder itself is recreated below the target, not just its contents.
  EXPECT_TRUE(fs::exists(root / "out" / "src" / "sub" / "b.txt"));
  // The folder named one does not exist yet; copying a file into it creates it.
  EXPECT_TRUE(CopyFiles((root / "src" / "a.txt").string(), (root / "one").string()));
  EXPECT_TRUE(fs::exists(root / "one" / "a.txt"));
  EXPECT_FALSE(CopyFiles((root / "missing").string(), (root / "out").string()));
  fs::remove_all(root);
  geom::THVNVector2d copy;
  CopyVector2d({3, 4}, copy);
  EXPECT_EQ(copy.X, 3);
  EXPECT_EQ(copy.Y, 4);
}

}  // namespace
}  // namespace mxt::test
