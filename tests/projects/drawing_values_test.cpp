// An element drawn twice keeps each drawing's own elevations in that drawing's PropData. The
// streams are written byte by byte here (a field-count byte, then per field a flag byte, 0 for
// a value and 1 for null, and the value: int32 and float64 little-endian, short texts as a
// length byte and their bytes) into the layouts of the current build (the wall's: key, axis
// offset, start and end tops, start and end bottoms), and the side is opened as the program
// opens it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/dialogs.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "framework/project_file_mgr.h"
#include "model/core/box3d.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace mxt::test {
namespace {

std::string DrawingBytesF64(double value) {
  std::uint64_t u = 0;
  std::memcpy(&u, &value, sizeof u);
  std::string bytes(9, '\0');
  for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}

std::string DrawingBytesText(const std::string& text) {
  return std::string(1, '\0') + static_cast<char>(text.size()) + text;
}

// A wall drawing's stream: key 0, axis offset 0, tops and bottoms in metres.
std::string WallStream(const std::string& top, const std::string& bottom) {
  std::string bytes = {6, 0, 0, 0, 0, 0};
  bytes += DrawingBytesF64(0);
  for (const std::string* text : {&top, &top, &bottom, &bottom}) bytes += DrawingBytesText(*text);
  return bytes;
}

std::string DrawingBytesI32(std::int32_t value) {
  std::string bytes(5, '\0');
  for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// A field without a value for this drawing.
const std::string kDrawingNull(1, '\x01');

// The streams of the other kinds in their layouts, key 0 first.
std::string WindowStream(double aboveFloor) {
  return std::string(1, 4) + DrawingBytesI32(0) + DrawingBytesF64(aboveFloor) + kDrawingNull +
         kDrawingNull;
}

std::string EaveStream(const std::string& top) {
  return std::string(1, 3) + DrawingBytesI32(0) + kDrawingNull + DrawingBytesText(top);
}

std::string FloorAreaStream(const std::string& bottom) {
  return std::string(1, 3) + DrawingBytesI32(0) + DrawingBytesText(bottom) + DrawingBytesI32(0);
}

// Depth, top and summary type unset; sides at 90 degrees, a 300 mm bottom slab.
std::string SumpStream(const std::string& slabTop) {
  return std::string(1, 9) + DrawingBytesI32(0) + kDrawingNull + kDrawingNull + kDrawingNull +
         DrawingBytesI32(0) + DrawingBytesF64(90) + DrawingBytesF64(300) + DrawingBytesI32(0) +
         DrawingBytesText(slabTop);
}

// No length of its own (its opening's width and 250 mm bearings make it), no sizes to check.
std::string LintelStream(const std::string& top) {
  std::string bytes = std::string(1, 11) + DrawingBytesI32(0) + kDrawingNull + kDrawingNull +
                      DrawingBytesF64(250) + DrawingBytesF64(250);
  for (int i = 0; i < 5; ++i) bytes += kDrawingNull;
  return bytes + DrawingBytesText(top);
}

base::Variant Blob(const std::string& bytes) {
  return base::Variant::FromBytes(bytes);
}

class DrawingValues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartSampleClasses(); }
  static void TearDownTestSuite() { StopSampleClasses(); }
  void SetUp() override { StartSampleSides(Box, Dialogs); }
  void TearDown() override { StopSampleSides(); }

  // The sample's first plain wall (no part of another element): its drawn row, with the
  // element's shared row lifted to 8.5 m to 9 m, where neither drawing stands.
  std::shared_ptr<zeb::IZEBRecord> PlainWall(zeb::IZEBModel& model) {
    auto elements = model.FindTable("Business", "Element");
    auto draws = model.FindTable("Business", "ElementDrawObj");
    for (int i = 0; i < draws->Count(); ++i) {
      auto row = draws->Item(i);
      auto element = elements->ByID(row->GetAsInteger("ElementID"));
      if (!element || element->GetAsInteger("ElementTypeID") != 0 || !row->IsNull("EDOPID") ||
          !element->IsNull("ElementParamPID"))
        continue;
      auto geo = model.FindTable("Business", "Wall_GEO")->Locate("ElementID", element->ID());
      for (const char* top : {"StartPtTopElev", "EndPtTopElev"}) geo->SetValue(top, "9");
      for (const char* bottom : {"StartPtBottomElev", "EndPtBottomElev"})
        geo->SetValue(bottom, "8.5");
      return row;
    }
    return nullptr;
  }

  // A further drawing of row's element, over the same line, with its own stream.
  std::int32_t AddDrawing(zeb::IZEBModel& model, const zeb::IZEBRecord& row,
                          const std::string& stream) {
    auto draws = model.FindTable("Business", "ElementDrawObj");
    std::int32_t id = 0;
    for (int i = 0; i < draws->Count(); ++i) id = std::max(id, draws->Item(i)->ID());
    auto added = AddRow(*draws, {{"ID", id + 1},
                                 {"ElementID", row.GetValue("ElementID")},
                                 {"FloorID", row.GetValue("FloorID")},
                                 {"OtherInfo", 0},
                                 {"GeoData", row.GetValue("GeoData")},
                                 {"PropData", Blob(stream)}});
    // In the same host (the wall of a window, the window of a lintel).
    if (!row.IsNull("EDOPID")) added->SetValue("EDOPID", row.GetValue("EDOPID"));
    return id + 1;
  }

  // The first drawing of an element of that type that is no part of another element.
  static std::shared_ptr<zeb::IZEBRecord> FirstDrawing(zeb::IZEBModel& model, int type) {
    auto elements = model.FindTable("Business", "Element");
    auto draws = model.FindTable("Business", "ElementDrawObj");
    for (int i = 0; i < draws->Count(); ++i) {
      auto row = draws->Item(i);
      auto element = elements->ByID(row->GetAsInteger("ElementID"));
      if (element && element->GetAsInteger("ElementTypeID") == type &&
          row->IsNull("CompositeEDOPID") && element->IsNull("ElementParamPID"))
        return row;
    }
    return nullptr;
  }

  std::unique_ptr<TMXT2008Project4VPQ> Open(zeb::IZEBModel& model) {
    const std::string file = Box / "Drawn.MXT9";
    WriteContainer(file, model);
    return TMXT2008Project4VPQ::Create(file, nullptr, nullptr, false);
  }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

TEST_F(DrawingValues, TwoDrawingsOfOneWallStandAtTheirOwnElevations) {
  auto model = LoadSampleModel("A");
  auto first = PlainWall(*model);
  ASSERT_NE(first, nullptr);
  first->SetValue("PropData", Blob(WallStream("1.4", "0.2")));
  const std::int32_t second = AddDrawing(*model, *first, WallStream("2.9", "2.1"));

  auto project = Open(*model);
  TMXTElementDrawObj* low = project->GetEDOContainer()->LoadEDOByID(first->ID());
  TMXTElementDrawObj* high = project->GetEDOContainer()->LoadEDOByID(second);
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  const TMXTBox3d a = low->GetBox(), b = high->GetBox();
  EXPECT_NEAR(a.MinZ, 200, 1e-6);
  EXPECT_NEAR(a.MaxZ, 1400, 1e-6);
  EXPECT_NEAR(b.MinZ, 2100, 1e-6);
  EXPECT_NEAR(b.MaxZ, 2900, 1e-6);
  // One line, two heights: the plan is the same.
  EXPECT_NEAR(a.MinX, b.MinX, 1e-6);
  EXPECT_NEAR(a.MaxY, b.MaxY, 1e-6);
  EXPECT_EQ(low->GetPropValues()->GetStoredString("StartPtTopElev"), "1.4");
  EXPECT_EQ(high->GetPropValues()->GetStoredString("StartPtTopElev"), "2.9");
  EXPECT_TRUE(Dialogs->Texts().empty());
}

// Each kind whose drawings keep values of their own: two drawings of one element, each with
// its own stream, stand as far apart as their own values say (with the element's shared values
// they would stand at one height).
TEST_F(DrawingValues, TwoDrawingsOfOtherKindsStandAtTheirOwnValues) {
  const struct {
    const char* Case;
    int Type;
    std::string StreamA, StreamB;
    double Bottoms, Tops;  // B's bottom and top less A's (mm)
    // Where the box is the storey's (a floor area marks the storey's area), the bottom the
    // element reports instead.
    bool ByBox;
  } cases[] = {
      {"window 600 and 1500 above its floor", 5, WindowStream(600), WindowStream(1500), 900, 900,
       true},
      {"eave topped at 7 m and 8 m", 64, EaveStream("7"), EaveStream("8"), 1000, 1000, true},
      {"floor area at 0.5 m and 3.5 m", 58, FloorAreaStream("0.5"), FloorAreaStream("3.5"), 3000, 0,
       false},
      {"sump slab at -2 m and -2.5 m", 56, SumpStream("-2"), SumpStream("-2.5"), -500, 0, true},
      {"lintel topped at 2.4 m and 2.7 m", 12, LintelStream("2.4"), LintelStream("2.7"), 300, 300,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    auto model = LoadSampleModel("A");
    auto first = FirstDrawing(*model, c.Type);
    ASSERT_NE(first, nullptr);
    first->SetValue("PropData", Blob(c.StreamA));
    const std::int32_t second = AddDrawing(*model, *first, c.StreamB);

    auto project = Open(*model);
    TMXTElementDrawObj* a = project->GetEDOContainer()->LoadEDOByID(first->ID());
    TMXTElementDrawObj* b = project->GetEDOContainer()->LoadEDOByID(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    if (c.ByBox) {
      const TMXTBox3d boxA = a->GetBox(), boxB = b->GetBox();
      ASSERT_FALSE(boxA.IsUnset());
      EXPECT_NEAR(boxB.MinZ - boxA.MinZ, c.Bottoms, 1e-6);
      EXPECT_NEAR(boxB.MaxZ - boxA.MaxZ, c.Tops, 1e-6);
    } else {
      EXPECT_NEAR(
          b->GetPropValues()->GetFloat("BottomElev") - a->GetPropValues()->GetFloat("BottomElev"),
          c.Bottoms, 1e-6);
    }
    EXPECT_TRUE(Dialogs->Texts().empty());
    project.reset();
  }
}

// A stream that does not fit the layout is not taken for the element's values in silence: the
// open says how many drawn elements hold damaged values, and the side still opens.
TEST_F(DrawingValues, AStreamOffTheLayoutIsReportedAsDamaged) {
  auto model = LoadSampleModel("A");
  auto first = PlainWall(*model);
  ASSERT_NE(first, nullptr);
  std::string shortStream = WallStream("1.4", "0.2");
  shortStream[0] = 5;  // one field fewer than the layout has
  first->SetValue("PropData", Blob(shortStream));

  auto project = Open(*model);
  ASSERT_NE(project->GetEDOContainer()->LoadEDOByID(first->ID()), nullptr);
  const auto texts = Dialogs->Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "1个图元的属性数据已损坏，详见检查结果");
}

}  // namespace
}  // namespace mxt::test
