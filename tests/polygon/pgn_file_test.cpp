/*
 * Checks that PGN polygon files in both vertex forms are read into a TMXTPolyData whose PolyData
 * text THVNPolygon2d can load. Refused files must give a message and leave the caller's data
 * alone. The last test writes a polygon to a temporary folder and reads it back to compare the
 * fields.
 */
#include "polygon/pgn_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "polygon_test_support.h"

namespace vde {
namespace {

using geom::THVNVector2d;

// The process id keeps runs at the same time in separate folders. The trailing slash matters
// because the caller appends the file name directly.
std::string TempPgnFolder() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("pgn_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

TEST(PgnFile, ReadsTheNewAndTheOldDefine) {
  TMXTPolyData data;
  std::string message;
  ASSERT_TRUE(ReadPGNFile(testing::PolygonFixture("section_new.PGN"), data, message)) << message;
  EXPECT_EQ(data.Name, "矩形截面");
  EXPECT_EQ(data.PolyData, "(0,0,0,None),(600,0,0,None),(600,400,0,None),(0,400,0,None)");
  EXPECT_EQ(data.InsertPoint, (THVNVector2d{300, 200}));
  EXPECT_EQ(data.HorzSpace, "100*6");
  EXPECT_EQ(data.VertSpace, "100*4");

  // The older form: four items, each ending in its arc-type name; no name takes the file's.
  ASSERT_TRUE(ReadPGNFile(testing::PolygonFixture("section_old.PGN"), data, message)) << message;
  // The same data object is read into twice, so this also shows that the name of the first file
  // does not linger.
  EXPECT_EQ(data.Name, "section_old");
  EXPECT_EQ(data.PolyData, "(0,0,0,None),(600,0,300,CCW),(600,400,0,None),(0,400,0,None)");
  geom::THVNPolygon2d polygon;
  polygon.LoadFromString(data.PolyData);
  ASSERT_EQ(polygon.Count(), 4);
  EXPECT_TRUE(polygon.Vertex(1).IsArc());
}

TEST(PgnFile, RefusesWhatCannotBeUsed) {
  struct TCase {
    std::string Path;
    const char* Message;
  };
  const TCase cases[] = {
      {testing::PolygonFixture("no_horz.PGN"), kMsgPGNBadFormat},
      {testing::PolygonFixture("broken_define.PGN"), kMsgPGNBadFormat},
      {testing::PolygonFixture("missing.PGN"), kMsgPGNMissing},
  };
  for (const auto& c : cases) {
    TMXTPolyData data;
    // A marker value: it must survive the refusal, so a failed read may not clear or half fill the
    // data.
    data.Name = "kept";
    std::string message;
    EXPECT_FALSE(ReadPGNFile(c.Path, data, message)) << c.Path;
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(data.Name, "kept");
  }
  // The fourth item of a vertex must be a known arc type: neither the letter x nor the number 7 is
  // accepted.
  EXPECT_THROW(ConvertOldPolyData("0,0,0,x;1,1,0,0"), base::EConvertError);
  EXPECT_THROW(ConvertOldPolyData("0,0,0,7"), base::EConvertError);
}

TEST(PgnFile, WriteThenReadGivesTheSamePolygon) {
  const std::string folder = TempPgnFolder();
  TMXTPolyData data;
  // Left empty so that the name has to come from the file name, 圆.
  data.Name = "";
  data.PolyData = "(0,0,250,CW),(500,0,250,CW)";
  data.InsertPoint = THVNVector2d{250.5, -12};
  data.HorzSpace = "100*5";
  // The full-width comma and the multiplication sign must come back unchanged after the trip
  // through GBK.
  data.VertSpace = "50×2，100";
  const std::string path = folder + "圆.PGN";
  WritePGNFile(path, data);
  // The file is GBK with the keys in their order.
  const std::string text = base::GbkToUtf8(base::ReadFileBytes(path));
  EXPECT_LT(text.find("Name=圆"), text.find("Define="));
  EXPECT_LT(text.find("Define="), text.find("InsPtX="));
  EXPECT_LT(text.find("VertSpace="), std::string::npos);
  TMXTPolyData back;
  std::string message;
  ASSERT_TRUE(ReadPGNFile(path, back, message)) << message;
  EXPECT_EQ(back.Name, "圆");
  EXPECT_EQ(back.PolyData, data.PolyData);
  EXPECT_EQ(back.InsertPoint, data.InsertPoint);
  EXPECT_EQ(back.HorzSpace, data.HorzSpace);
  EXPECT_EQ(back.VertSpace, data.VertSpace);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vde
