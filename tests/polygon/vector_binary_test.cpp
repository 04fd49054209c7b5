/*
 * Checks the binary stream format of vector drawings in both directions. Stored fixtures of
 * several layouts are loaded and compared field by field, then drawings are saved, searched for
 * exact bytes and loaded into a second drawing for comparison. Damaged streams and oversized
 * contents must be refused with one dialog message, which the scope object at the top of each test
 * records. Expected bytes are assembled by chained calls on a byte builder, so the order of those
 * calls is the order of the fields in the stream.
 */
#include <gtest/gtest.h>

#include "base/file_utils.h"
#include "base/stream.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"
#include "polygon_test_support.h"

namespace vde {
namespace {

using geom::THVNVector2d;
using testing::TBytes;

// Returns a reference to the item at the index, cast to the wanted kind. A gtest ASSERT needs a
// function that returns void, so a wrong kind is reported by an exception, which ends the test
// before the reference is used.
template <class T>
const T& ItemAs(const TVectorDrawing& drawing, int index) {
  const T* item = dynamic_cast<const T*>(drawing.GetItem(index));
  if (!item) throw std::runtime_error("wrong kind at " + std::to_string(index));
  return *item;
}

TEST(VectorBinary, ReadsVersion10) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  // Starts as true so that the check below passes only if the loader writes false for a binary
  // file.
  bool isXML = true;
  ASSERT_TRUE(drawing.LoadFromFile(testing::PolygonFixture("drawing_v10.yvd"), &isXML));
  EXPECT_FALSE(isXML);
  // Loading brings an old drawing up to the current version: the number reported afterwards is
  // "1.5", not the one the stream was written with.
  EXPECT_EQ(drawing.Version(), "1.5");
  EXPECT_EQ(drawing.BackColor(), 0x123456);
  EXPECT_EQ(drawing.DrawingWidth(), 500);
  EXPECT_EQ(drawing.DrawingHeight(), 300);
  EXPECT_EQ(drawing.Remark(), "草图");
  EXPECT_EQ(drawing.ExtData(), "");
  ASSERT_EQ(drawing.Layers().GetCount(), 2);
  // Index and ID differ here: the layer at index 1 has ID 3. Items in a stream refer to a layer by
  // ID, which the loader turns into a pointer, so the line's layer is compared by address.
  const TLayer& wall = *drawing.Layers().GetLayer(1);
  EXPECT_EQ(wall.ID(), 3);
  EXPECT_EQ(wall.Name(), "墙");
  EXPECT_EQ(wall.Color(), 255);
  EXPECT_FALSE(wall.Visible());
  ASSERT_EQ(drawing.GetItemCount(), 2);
  const TVectorLine& line = ItemAs<TVectorLine>(drawing, 0);
  EXPECT_EQ(line.ID(), 5);
  EXPECT_EQ(line.Layer(), &wall);
  EXPECT_EQ(line.Note(), "");
  // This layout carries no block IDs, so both must come out as -1.
  EXPECT_EQ(line.BlockTypeID(), -1);
  EXPECT_EQ(line.BlockID(), -1);
  EXPECT_EQ(line.LineWidth(), 2);
  // MarkPos 3 with MarkStyle 0: arrows at both ends.
  EXPECT_EQ(line.StartMarkStyle(), kMarkArrow);
  EXPECT_EQ(line.EndMarkStyle(), kMarkArrow);
  EXPECT_EQ(line.StartMarkSize(), 200);
  EXPECT_EQ(line.EndMarkSize(), 200);
  EXPECT_EQ(line.EndPt(), THVNVector2d(1000, 0));
  const TVectorArc& arc = ItemAs<TVectorArc>(drawing, 1);
  EXPECT_EQ(arc.StartMarkStyle(), kMarkCircle);  // MarkPos 1, MarkStyle 1
  EXPECT_EQ(arc.EndMarkStyle(), 0);
  EXPECT_EQ(arc.ArcType(), 0);
  EXPECT_EQ(arc.Radius(), 0);  // the stream's 77 goes with arc type 0
  EXPECT_EQ(drawing.NextID(), 10);
  EXPECT_EQ(drawing.ModifyCount(), 0);
}

TEST(VectorBinary, ReadsVersion11) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  ASSERT_TRUE(drawing.LoadFromFile(testing::PolygonFixture("drawing_v11.yvd")));
  EXPECT_EQ(drawing.ExtData(), "ext");
  ASSERT_EQ(drawing.GetItemCount(), 2);
  const TVectorPolyline& polyline = ItemAs<TVectorPolyline>(drawing, 0);
  EXPECT_EQ(polyline.Note(), "pl");
  EXPECT_EQ(polyline.BlockTypeID(), -1);
  EXPECT_EQ(polyline.StartMarkStyle(), 0);  // MarkPos 2, MarkStyle 2
  EXPECT_EQ(polyline.EndMarkStyle(), kMarkTick);
  EXPECT_EQ(polyline.StartMarkSize(), 30);
  // Must hold before the vertex at index 1 is read; ASSERT leaves the test here if the count is
  // wrong.
  ASSERT_EQ(polyline.Vertices().Count(), 3);
  EXPECT_EQ(polyline.Vertices().Vertices()[1],
            geom::THVNVertex2d::Arc({100, 0}, geom::THVNArcType::CCW, 50));
  const TVectorHatch& hatch = ItemAs<TVectorHatch>(drawing, 1);
  ASSERT_EQ(hatch.Polygon().Count(), 4);
  EXPECT_EQ(hatch.Polygon().Vertex(3),
            geom::THVNVertex2d::Arc({0, 100}, geom::THVNArcType::CCW, 60));
  EXPECT_EQ(hatch.Color(), 0x808080);
}

TEST(VectorBinary, ReadsVersion15) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  // The handlers are attached before the load, so they would count anything it announces.
  int added = 0, changes = 0;
  drawing.SetOnItemAdded([&](std::int32_t) { ++added; });
  drawing.SetOnChange([&] { ++changes; });
  ASSERT_TRUE(drawing.LoadFromFile(testing::PolygonFixture("drawing_v15.yvd")));
  EXPECT_EQ(added, 0);    // loaded items are not announced one by one
  EXPECT_EQ(changes, 1);  // the load's bracket ends once
  EXPECT_EQ(drawing.NextID(), 8);
  ASSERT_EQ(drawing.GetItemCount(), 3);
  const TVectorPoint& point = ItemAs<TVectorPoint>(drawing, 0);
  EXPECT_EQ(point.BlockTypeID(), 11);
  EXPECT_EQ(point.BlockID(), 12);
  EXPECT_EQ(point.InsertPt(), THVNVector2d(10, 20));
  EXPECT_EQ(point.PointSize(), 5);
  EXPECT_EQ(point.PointStyle(), 1);
  const TVectorText& text = ItemAs<TVectorText>(drawing, 1);
  EXPECT_EQ(text.Text(), "AB\r\nC");
  EXPECT_EQ(text.FontHeight(), -8);
  // The angle is held as a float, so it is compared with float tolerance and a float literal.
  EXPECT_FLOAT_EQ(text.Angle(), 0.5f);
  EXPECT_EQ(text.InsertPt(), THVNVector2d(100, 200));
  EXPECT_EQ(text.HorzAlignment(), 2);
  EXPECT_EQ(text.FontName(), "Arial");
  EXPECT_EQ(text.FontStyle(), base::kFsBold | base::kFsItalic);
  EXPECT_TRUE(text.Transparent());
  EXPECT_EQ(text.BackColor(), 0x00FF00);
  const TVectorCircle& circle = ItemAs<TVectorCircle>(drawing, 2);
  EXPECT_EQ(circle.Layer(), drawing.Layers().GetLayer(0));  // layer 9 is not there
  EXPECT_EQ(circle.LineWidth(), 4);
  EXPECT_EQ(circle.LineStyle(), 2);
  EXPECT_EQ(circle.GetCircle().Center(), THVNVector2d(50, 50));
  EXPECT_EQ(circle.GetCircle().Radius(), 10);
  EXPECT_EQ(circle.Color(), 0xFF0000);
}

TEST(VectorBinary, OldStreamsAreSavedInTheCurrentLayout) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  ASSERT_TRUE(drawing.LoadFromFile(testing::PolygonFixture("drawing_v10.yvd")));
  base::TMemoryStream saved;
  ASSERT_TRUE(drawing.SaveToStream(saved, 0, false));
  const std::string bytes = saved.ToString();
  // One length byte, 22 characters, another length byte and 3 characters make 27 bytes. The
  // literal is split after \x03 because a hex escape takes in all hex digits that follow, and the
  // "1" of "1.5" would become part of it.
  EXPECT_EQ(bytes.substr(0, 27), std::string("\x16TavelorixVectorDrawing\x03"
                                             "1.5"));
  // The line now carries block IDs, a note length and the four mark fields.
  TBytes line;
  // The expected record, field by field: kind, item ID 5, two block IDs of -1, the layer, the
  // colour and a note length of 0. The layer goes out as its ID 3, not as its index 1. After the
  // line width of 2 and one more byte come both mark sizes, then both mark styles, then the end
  // points.
  line.U8(kVDILine).I32(5).I32(-1).I32(-1).I32(3).I32(0x0000FF).I32(0);
  line.I16(2).U8(0).I16(200).I16(200).U8(1).U8(1);
  line.F64(0).F64(0).F64(1000).F64(0);
  EXPECT_NE(bytes.find(line.Data()), std::string::npos);
  TVectorDrawing again;
  saved.SetPosition(0);
  ASSERT_TRUE(again.LoadFromStream(saved));
  ASSERT_EQ(again.GetItemCount(), 2);
  // Items are compared with the drawing loaded from the old layout, so nothing may change between
  // reading that layout and reading the new one.
  for (int i = 0; i < 2; ++i) testing::ExpectSameItem(*drawing.GetItem(i), *again.GetItem(i));
  EXPECT_EQ(again.Remark(), "草图");
}

TEST(VectorBinary, SelectionOnlyKeepsTheLayerTableAndHatchVertexBytes) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  ASSERT_TRUE(drawing.LoadFromFile(testing::PolygonFixture("drawing_v11.yvd")));
  // Only the hatch at index 1 is selected. The true passed to the save below limits the items to
  // the selection, so the polyline at index 0 is left out.
  drawing.SelSet().Add(drawing.GetItem(1));
  base::TMemoryStream saved;
  ASSERT_TRUE(drawing.SaveToStream(saved, 2, true));
  // A hatch of three line vertices and one arc vertex: 3 x 17 + 25 bytes after its count,
  // exactly as the hand-made stream holds them.
  const std::string fixture = base::ReadFileBytes(testing::PolygonFixture("drawing_v11.yvd"));
  // A line vertex takes 17 bytes (one type byte and two doubles) and an arc vertex 25 (one double
  // more), so the four vertices take 51 + 25 = 76. Taking them from the end works because the
  // hatch is the last item in the fixture.
  const std::string vertices = fixture.substr(fixture.size() - 76);
  const std::string bytes = saved.ToString();
  // The last 78 bytes are the two-byte count, low byte first, and the 76 vertex bytes. The count
  // string is given its length of 2 explicitly, since a plain literal would end at the zero byte.
  EXPECT_EQ(bytes.substr(bytes.size() - 78), std::string("\x04\x00", 2) + vertices);
  TVectorDrawing again;
  saved.SetPosition(0);
  ASSERT_TRUE(again.LoadFromStream(saved));
  ASSERT_EQ(again.GetItemCount(), 1);
  EXPECT_EQ(again.GetItem(0)->ItemType(), kVDIHatch);
  EXPECT_EQ(again.Layers().GetCount(), 1);
}

TEST(VectorBinary, EveryKindRoundTrips) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  testing::FillEveryKind(drawing);
  drawing.SetRemark("说明");
  drawing.SetExtData("x=1");
  drawing.SetDrawingWidth(300);
  base::TMemoryStream saved;
  ASSERT_TRUE(drawing.SaveToStream(saved, 0, false));
  // Filling the drawing raised its count of changes; a successful save of the whole drawing sets
  // it back to 0.
  EXPECT_EQ(drawing.ModifyCount(), 0);
  TVectorDrawing again;
  saved.SetPosition(0);
  ASSERT_TRUE(again.LoadFromStream(saved));
  EXPECT_EQ(again.Remark(), "说明");
  EXPECT_EQ(again.ExtData(), "x=1");
  EXPECT_EQ(again.DrawingWidth(), 300);
  ASSERT_EQ(again.Layers().GetCount(), 2);
  EXPECT_EQ(again.Layers().GetLayer(1)->Name(), "墙体");
  ASSERT_EQ(again.GetItemCount(), drawing.GetItemCount());
  // Comparing index by index also checks that the order of the items survives.
  for (int i = 0; i < drawing.GetItemCount(); ++i) {
    testing::ExpectSameItem(*drawing.GetItem(i), *again.GetItem(i));
  }
  EXPECT_FLOAT_EQ(ItemAs<TVectorText>(again, 1).Angle(), 0.25f);
}

// A stream that holds the header of an empty "1.5" drawing with one layer; cases append to it.
TBytes Header15() {
  TBytes b;
  // The fourth of these numbers is the remark length, zero for no remark. Whatever a case appends
  // next is read as the layer count.
  b.Short("TavelorixVectorDrawing").Short("1.5").I32(0).I32(0).I32(0).I32(0).I32(0);
  return b;
}

TEST(VectorBinary, HostileStreamsAreRefused) {
  testing::TDrawingTestScope scope;
  // Adds one complete layer, so that the next number appended is read as the item count.
  auto withLayer = [] {
    TBytes b = Header15();
    b.I32(1).I32(0).Short("0").I32(0).U8(1);
    return b;
  };
  // Announces one item and writes the fields shared by all kinds, ending with a note length of 0.
  // What a case appends next is read as data of that kind.
  auto item = [&](int type) {
    TBytes b = withLayer();
    b.I32(1).U8(type).I32(1).I32(-1).I32(-1).I32(0).I32(0).I32(0);
    return b;
  };
  struct Case {
    std::string bytes;
    const char* what;
  };
  // Each case spoils one thing. The 40 zero bytes after a wrong magic or kind keep the stream long
  // enough, so it cannot be refused merely for being short. Counts are tested both negative and
  // far larger than the remaining bytes could hold. The text length of -1 has the same 16 bits as
  // 65535, while only 20 characters follow.
  std::vector<Case> cases = {
      {"", "empty"},
      {"\x16Tav", "shorter than the form test"},
      {TBytes().U8(21).Text("TavelorixVectorDrawin").Data() + std::string(40, '\0'),
       "magic length 21"},
      {TBytes().Short("TavelorixVectorDrawinX").Short("1.5").Data() + std::string(40, '\0'),
       "wrong magic"},
      {TBytes(Header15()).I32(0x10000000).Data(), "layer count beyond the bytes"},
      {TBytes(Header15()).I32(-1).Data(), "negative layer count"},
      {TBytes(withLayer()).I32(0x7FFFFFFF).Data(), "item count beyond the bytes"},
      {TBytes(withLayer()).I32(-5).Data(), "negative item count"},
      {TBytes()
           .Short("TavelorixVectorDrawing")
           .Short("1.5")
           .I32(0)
           .I32(0)
           .I32(0)
           .I32(0x7FFFFFF0)
           .Data(),
       "remark length beyond the bytes"},
      {TBytes(item(7)).Data() + std::string(40, '\0'), "unknown item type"},
      {TBytes(item(kVDIHatch)).U8(0).I16(32767).Data(), "vertex count beyond the bytes"},
      {TBytes(item(kVDIHatch)).U8(0).I16(-1).Data(), "negative vertex count"},
      {TBytes(item(kVDIHatch)).U8(0).I16(1).U8(9).F64(0).F64(0).F64(5).Data(), "arc type 9"},
      {TBytes(item(kVDIText)).I16(-1).Data() + std::string(20, 'x'), "text longer than left"},
      {TBytes()
           .Short("TavelorixVectorDrawing")
           .Short("abc")
           .I32(0)
           .I32(0)
           .I32(0)
           .I32(0)
           .I32(0)
           .I32(0)
           .I32(1)
           .U8(0)
           .I32(1)
           .I32(0)
           .I32(0)
           .I32(0)
           .F64(0)
           .F64(0)
           .I16(1)
           .U8(0)
           .Data(),
       "version that is no number"},
  };
  // Every cut of a good stream.
  const std::string good = base::ReadFileBytes(testing::PolygonFixture("drawing_v15.yvd"));
  // The bound is exclusive: prefixes of 0 up to size - 1 bytes are tried, and the complete stream,
  // which would load, is not.
  for (std::size_t n = 0; n < good.size(); ++n) cases.push_back({good.substr(0, n), "cut"});
  for (const Case& c : cases) {
    TVectorDrawing drawing;
    // Gives the drawing an item and a change count of 1 beforehand, so the zeros expected below
    // show that a refused load empties the drawing instead of leaving the old contents or half of
    // the new ones.
    drawing.AddItem(std::make_unique<TVectorPoint>(&drawing, 1, 0, THVNVector2d(0, 0), 2, 0));
    // The recorder is shared by all cases; without clearing it, the comparison with exactly one
    // message would fail from the second case on.
    scope.Dialogs->ClearRecords();
    base::TMemoryStream stream(c.bytes);
    // The size tells the cuts apart, since they share one description.
    EXPECT_FALSE(drawing.LoadFromStream(stream)) << c.what << " " << c.bytes.size();
    EXPECT_EQ(scope.Dialogs->Texts(), std::vector<std::string>{"非法矢量图流格式"}) << c.what;
    EXPECT_EQ(drawing.GetItemCount(), 0) << c.what;
    EXPECT_EQ(drawing.Version(), "1.5") << c.what;
    EXPECT_EQ(drawing.ModifyCount(), 0) << c.what;
  }
}

TEST(VectorBinary, WriterRefusesWhatDoesNotFitALengthField) {
  testing::TDrawingTestScope scope;
  struct Case {
    std::function<void(TVectorDrawing&)> fill;
    const char* what;
  };
  std::string longName;
  // The character takes 3 bytes in UTF-8 but 2 in GBK, the encoding that counts for the length.
  // 128 of them give 256, one more than a length byte can hold.
  for (int i = 0; i < 128; ++i) longName += "墙";  // 256 GBK bytes
  const Case cases[] = {
      {[&](TVectorDrawing& d) { d.Layers().Add(longName); }, "layer name"},
      {[](TVectorDrawing& d) {
         // 65536 characters are one more than an unsigned 16-bit length can hold.
         d.AddItem(std::make_unique<TVectorText>(&d, 1, 0, std::string(65536, 'a'), 10, 0,
                                                 THVNVector2d(0, 0), "Arial", 0, 0, 0, true, 0,
                                                 ""));
       },
       "text"},
      {[](TVectorDrawing& d) {
         auto polyline = std::make_unique<TVectorPolyline>(&d, 1, 0);
         geom::THVNLines2d run;
         // 32768 vertices are one more than a signed 16-bit count can hold.
         for (int i = 0; i < 32768; ++i) run.AddLinePoint({double(i), 0});
         polyline->SetVertices(run);
         d.AddItem(std::move(polyline));
       },
       "vertices"},
  };
  for (const Case& c : cases) {
    TVectorDrawing drawing;
    c.fill(drawing);
    scope.Dialogs->ClearRecords();
    base::TMemoryStream stream;
    EXPECT_FALSE(drawing.SaveToStream(stream, 0, false)) << c.what;
    // Nothing may reach the caller's stream when a save is refused, even where the oversized part
    // comes after the header and layers in the layout.
    EXPECT_EQ(stream.Size(), 0) << c.what;
    EXPECT_EQ(scope.Dialogs->Texts().size(), 1u) << c.what;
  }
  // 255 bytes still fit.
  TVectorDrawing drawing;
  // The cut is made in UTF-8 bytes: 127 characters of 3 bytes each, so it falls between two
  // characters.
  drawing.Layers().Add(longName.substr(0, 127 * 3));  // 254 GBK bytes
  base::TMemoryStream stream;
  EXPECT_TRUE(drawing.SaveToStream(stream, 0, false));
}

TEST(VectorBinary, FilesAreSavedAndReadBack) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  testing::FillEveryKind(drawing);
  const std::string path = ::testing::TempDir() + "vector_drawing_file.yvd";
  ASSERT_TRUE(drawing.SaveToFile(path, 0, false));
  TVectorDrawing again;
  bool isXML = true;
  ASSERT_TRUE(again.LoadFromFile(path, &isXML));
  EXPECT_FALSE(isXML);
  EXPECT_EQ(again.GetItemCount(), drawing.GetItemCount());
  // Format 1 writes XML over the same path. The flag is false from the load before, so it must be
  // set again, and the equal item count shows that a second load replaces the items instead of
  // adding to them.
  ASSERT_TRUE(drawing.SaveToFile(path, 1, false));
  ASSERT_TRUE(again.LoadFromFile(path, &isXML));
  EXPECT_TRUE(isXML);
  EXPECT_EQ(again.GetItemCount(), drawing.GetItemCount());
}

}  // namespace
}  // namespace vde
