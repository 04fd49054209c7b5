/*
 * Exercises the drawing's lines, texts and pictures on their own: ids, sizes, moving, mirroring,
 * splitting, cloning, scaling, and the stream and record forms. Most tests create objects through
 * the fixture's helpers, change them, and then check both the object's own values and what the
 * drawing reports, such as its layer lists, object count and search by rectangle. The loading
 * tests start from a detached object and a map from stored layer handles to layers; a successful
 * load attaches the object to the mapped layer's drawing, and a failed one leaves it detached.
 * Expected sizes rest on a floor elevation of 3300 and on text widths counted in GBK bytes.
 */
#include "cad/cad_draw_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/stream.h"
#include "base/xml.h"
#include "cad/cad_fixture.h"
#include "geom/plane_common.h"

namespace mxt::test {
namespace {

// Little-endian fields of a hand-written stream.
struct TBytes {
  std::string Data;
  // The bytes are copied as they lie in memory, so the order is little-endian only on a
  // little-endian machine. Returning the object lets a test chain the fields in stream order.
  TBytes& Int(std::int32_t v) {
    Data.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  // Despite the name, this writes an eight-byte double, not a four-byte float.
  TBytes& Float(double v) {
    Data.append(reinterpret_cast<const char*>(&v), 8);
    return *this;
  }
  // The length comes first and counts bytes, not characters, with no terminator after the data:
  // the GBK text C7 BD is written as the integer 2 and then those two bytes.
  TBytes& Text(const std::string& text) {
    Int(static_cast<std::int32_t>(text.size()));
    Data += text;
    return *this;
  }
  TBytes& Byte(std::uint8_t v) {
    Data += static_cast<char>(v);
    return *this;
  }
};

using CADObjectsTest = TCADDrawingTest;

TEST_F(CADObjectsTest, IdsCountDownAcrossTheProcessAndAreNeverReused) {
  // Peeking does not use up the id, so the next object made must get exactly this value.
  const std::int32_t next = MXTCADElementDrawObj::PeekNextCADEdoID();
  ASSERT_LT(next, 0);
  TMXTCADLineEDO* a = Line("A", 0, 0, 10, 0);
  TMXTCADTextEDO* b = Text("A", "x", 0, 0);
  EXPECT_EQ(a->GetEDOID(), next);
  EXPECT_EQ(b->GetEDOID(), next - 1);
  // Deleting the object does not give its id back: the line made next gets next - 2, not the freed
  // next - 1.
  b->Delete();
  EXPECT_EQ(Line("A", 0, 0, 1, 0)->GetEDOID(), next - 2);

  // Objects made on several threads at once still get distinct ids.
  std::vector<std::vector<std::int32_t>> taken(4);
  // Each thread fills a vector of its own, so the id counter is the only thing the threads share.
  std::vector<std::thread> threads;
  for (auto& ids : taken)
    threads.emplace_back([&ids] {
      for (int i = 0; i < 2000; ++i) ids.push_back(MXTCADElementDrawObj::TakeNextCADEdoID());
    });
  for (auto& thread : threads) thread.join();
  // The set drops duplicates, so 4 threads times 2000 ids leave 8000 entries only if no id was
  // handed out twice.
  std::set<std::int32_t> all;
  for (const auto& ids : taken) all.insert(ids.begin(), ids.end());
  EXPECT_EQ(all.size(), 8000u);
  // The last element of the set is the largest id. As ids count down, even that one must lie below
  // next - 2, the last id taken before the threads started.
  EXPECT_LT(*all.rbegin(), next - 2);

  // Pictures do not draw from the counter; they carry one fixed id.
  TMXTCADImageEDO* picture = Drawing->GetImageEdos()->AddImage("a.png");
  EXPECT_EQ(picture->GetEDOID(), kCADImageEdoID);
}

TEST_F(CADObjectsTest, TextWidthCountsGbkBytes) {
  // The widths fit height x GBK bytes x 2/3: "ab" at height 3 gives 3 x 2 x 2/3 = 4, and two
  // Chinese characters count as four bytes and give 8. An empty text is 1.0 wide whatever the
  // formula would give.
  const struct {
    const char* Text;
    double Height;
    double Width;
  } cases[] = {{"", 3, 1.0}, {"ab", 3, 4}, {"墙体", 3, 8}, {"KL1", 1.5, 3}};
  for (const auto& c : cases) {
    TMXTCADTextEDO* text = Text("T", c.Text, 0, 0, c.Height);
    EXPECT_DOUBLE_EQ(text->GetWidth(), c.Width) << c.Text;
  }
  TMXTCADTextEDO* text = Text("T", "ab", 0, 0, 3);
  // A new height or a new text must refresh the width at once: 6 x 2 x 2/3 = 8, then 1.0 for the
  // empty text.
  text->SetHeight(6);
  EXPECT_DOUBLE_EQ(text->GetWidth(), 8);
  text->SetText("");
  EXPECT_DOUBLE_EQ(text->GetWidth(), 1.0);
}

TEST_F(CADObjectsTest, MovesWithinTheToleranceChangeNothing) {
  TMXTCADLineEDO* line = Line("A", 0, 0, 100, 0);
  TMXTCADTextEDO* text = Text("A", "ab", 10, 20);
  TMXTCADImageEDO* picture = Drawing->GetImageEdos()->AddImage("a.png");
  // The two steps lie on either side of the tolerance. The refused 0.001 must not be remembered
  // either: after the second step the line starts at 0.002, not at 0.003.
  for (const double d : {0.001, 0.002}) {
    const bool moves = d > 0.0015;
    line->Move({d, 0});
    text->Move({0, d});
    picture->Move({d, d});
    EXPECT_EQ(line->GetLine()->StartPt().X, moves ? d : 0) << d;
    EXPECT_EQ(text->GetPosition().Y, moves ? 20 + d : 20) << d;
    EXPECT_EQ(picture->GetPlacement().X, moves ? d : 0) << d;
  }
  // A moved line is found at its new place only.
  line->Move({1000, 0});
  // The line now runs from about 1000 to 1100, so the old region finds nothing. The second
  // rectangle covers only its first half, which is enough for a hit.
  EXPECT_EQ(Drawing->FindEdosInRect({-1, -1, 50, 1}, 0, true).size(), 0u);
  EXPECT_EQ(Drawing->FindEdosInRect({1000, -1, 1050, 1}, 0, true).size(), 1u);
}

TEST_F(CADObjectsTest, MirroringSwapsTopAndBottomAndTurnsTheText) {
  const struct {
    std::uint8_t Align;
    geom::THVNVector2d AxisEnd;  // the axis runs from the origin
    std::uint8_t MirroredAlign;
    double Angle;
    geom::THVNVector2d Position;
  } cases[] = {
      {cadva::Top, {1, 0}, cadva::Bottom, 0, {10, -20}},
      {cadva::Bottom, {1, 0}, cadva::Top, 0, {10, -20}},
      {cadva::Middle, {1, 0}, cadva::Middle, 0, {10, -20}},
      {cadva::Top, {0, 1}, cadva::Bottom, geom::kPi, {-10, 20}},
  };
  // Across the X axis (10, 20) goes to (10, -20) and the angle stays 0; across the Y axis it goes
  // to (-10, 20) and the angle turns to pi. Top and bottom change places in both cases, while
  // middle stays as it is.
  for (const auto& c : cases) {
    TMXTCADTextEDO* text = Text("T", "ab", 10, 20);
    text->SetVertAlign(c.Align);
    text->Mirror({0, 0}, c.AxisEnd);
    EXPECT_EQ(text->GetVertAlign(), c.MirroredAlign);
    EXPECT_NEAR(text->GetAngle(), c.Angle, 1e-9);
    EXPECT_NEAR(text->GetPosition().X, c.Position.X, 1e-9);
    EXPECT_NEAR(text->GetPosition().Y, c.Position.Y, 1e-9);
  }
}

TEST_F(CADObjectsTest, TextEndsFollowAlignmentAndAngle) {
  TMXTCADTextEDO* text = Text("T", "ab", 10, 20);  // width 4, height 3, bottom left
  // The ends lie at half the text's height: the box rises from y = 20 by 3, so both ends stand at
  // 21.5, and x runs from 10 to 10 + 4 = 14.
  EXPECT_NEAR(text->GetStartPoint().X, 10, 1e-9);
  EXPECT_NEAR(text->GetStartPoint().Y, 21.5, 1e-9);
  EXPECT_NEAR(text->GetEndPoint().X, 14, 1e-9);
  // Changing the alignment keeps the insertion point and shifts the box around it: right and top
  // put the start at x = 10 - 4 = 6 and y = 20 - 1.5 = 18.5.
  text->SetHorzAlign(cadha::Right);
  text->SetVertAlign(cadva::Top);
  EXPECT_NEAR(text->GetStartPoint().X, 6, 1e-9);
  EXPECT_NEAR(text->GetStartPoint().Y, 18.5, 1e-9);
  text->SetHorzAlign(cadha::Centre);
  text->SetVertAlign(cadva::Middle);
  // The turn is about the insertion point, now the middle of the text, so the end lies half a
  // width above it: 20 + 4 / 2 = 22.
  text->Rotate({10, 20}, geom::kPi / 2);
  EXPECT_NEAR(text->GetEndPoint().X, 10, 1e-9);
  EXPECT_NEAR(text->GetEndPoint().Y, 22, 1e-9);
  // The box is the rotated outline's, at the floor's elevation.
  const TMXTBox3d box = text->GetBox();
  // After the quarter turn the height of 3 lies along X, from 8.5 to 11.5, and the width of 4
  // along Y, from 18 to 22. In Z the box reaches 2 above the floor's elevation.
  EXPECT_NEAR(box.MinX, 8.5, 1e-9);
  EXPECT_NEAR(box.MaxY, 22, 1e-9);
  EXPECT_EQ(box.MinZ, 3300);
  EXPECT_EQ(box.MaxZ, 3302);
}

TEST_F(CADObjectsTest, PicturesCoverTwentyMillimetresAPixelTimesTheirScale) {
  TMXTCADImageEDO* picture = Drawing->GetImageEdos()->AddImage("plan.png");
  // Until the pixel size is set, the width is 1.0 and not 0.
  EXPECT_EQ(picture->GetWidth(), 1.0);
  picture->SetPixelWidth(100);
  picture->SetPixelHeight(50);
  EXPECT_EQ(picture->GetWidth(), 2000);
  EXPECT_EQ(picture->GetHeight(), 1000);
  picture->SetScale(0.5);
  EXPECT_EQ(picture->GetWidth(), 1000);
  EXPECT_EQ(picture->GetHeight(), 500);
  // A scale of 0, or one within the tolerance of it, is ignored and the earlier 0.5 stays in
  // force, so the picture cannot collapse to nothing.
  picture->SetScale(0);
  picture->SetScale(0.001);  // within the tolerance of 0
  EXPECT_EQ(picture->GetWidth(), 1000);
  const TMXTBox3d box = picture->GetCachedBox();
  EXPECT_EQ(box.MaxX, 1000);
  EXPECT_EQ(box.MaxY, 500);
  EXPECT_EQ(box.MinZ, 3300);
  // A moved picture's box goes with it.
  picture->Move({100, 0});
  EXPECT_EQ(picture->GetCachedBox().MaxX, 1100);
  picture->Delete();
  EXPECT_EQ(Drawing->GetImageEdos()->GetCount(), 0);
}

TEST_F(CADObjectsTest, SplittingKeepsThePieceAfterThePoint) {
  TMXTCADLineEDO* line = Line("A", 0, 0, 100, 0);
  line->SetOriginLayer(Drawing->FindOrCreateLayer("B", 0));
  line->SetLineWidth(2);
  TMXTCADLineEDO* rest = nullptr;
  // A refused split returns false and leaves the output pointer as it was.
  EXPECT_FALSE(line->SplitAt({100, 0}, rest)) << "at the end point";
  EXPECT_EQ(rest, nullptr);
  EXPECT_FALSE(line->SplitAt({50, 1}, rest)) << "off the line";
  ASSERT_TRUE(line->SplitAt({30, 0}, rest));
  ASSERT_NE(rest, nullptr);
  // The object that was split keeps the part from 30 to 100, and the new object takes the part
  // from 0 to 30.
  EXPECT_EQ(line->GetLine()->StartPt().X, 30);
  EXPECT_EQ(rest->GetLine()->EndPt().X, 30);
  // The new piece takes over the origin layer but not the line width, which starts again at 0
  // instead of 2.
  EXPECT_EQ(rest->GetLineWidth(), 0);
  EXPECT_EQ(rest->GetOriginLayer(), line->GetOriginLayer());
  EXPECT_TRUE(rest->IsDetached());
  EXPECT_EQ(Drawing->GetEdoCount(), 1) << "the rest is not registered";
  Drawing->RegisterEdo(rest);
  EXPECT_EQ(Drawing->GetEdoCount(), 2);
}

TEST_F(CADObjectsTest, ClonesKeepLayersAndJoinTheDrawingOnlyWhenAsked) {
  TMXTCADLineEDO* line = Line("A", 0, 0, 10, 0);
  line->SetOriginLayer(Drawing->FindOrCreateLayer("O", 0));
  line->SetLineStyle(3);
  // A clone made with false stays out of the drawing and belongs to the caller, hence the
  // unique_ptr. It still takes an id of its own.
  std::unique_ptr<TMXTCADElementDrawObj> loose(line->Clone(false));
  auto* copy = dynamic_cast<TMXTCADLineEDO*>(loose.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetEDOID(), line->GetEDOID());
  EXPECT_EQ(copy->GetOriginLayer(), line->GetOriginLayer());
  EXPECT_EQ(copy->GetLineStyle(), 3);
  EXPECT_EQ(Drawing->GetLayerEdos("A")->size(), 1u);
  // A clone made with true is registered at once and is not held here. Layer A then has three
  // objects: the line, the text and the text's clone; the loose copy is not counted.
  TMXTCADElementDrawObj* joined = Text("A", "ab", 0, 0)->Clone(true);
  EXPECT_FALSE(joined->IsDetached());
  EXPECT_EQ(Drawing->GetLayerEdos("A")->size(), 3u);
}

TEST_F(CADObjectsTest, ScalingMultipliesCoordinatesRadiiAndTextSizes) {
  auto arcShape = std::make_unique<TMXTLineShape>();
  arcShape->SetLine(std::make_unique<geom::THVNArc2d>(
      geom::THVNVector2d{10, 0}, 10, geom::THVNArcType::CCW, geom::THVNVector2d{30, 0}));
  TMXTCADLineEDO* arc = Drawing->AddLine("A", 0, std::move(arcShape), 0, 0);
  TMXTCADTextEDO* text = Text("A", "ab", 10, 20);
  TMXTCADImageEDO* picture = Drawing->GetImageEdos()->AddImage("plan.png");
  picture->SetPixelWidth(10);
  // Pictures are not among the layers' objects, so a full scaling needs both calls. The expected
  // values also show that nothing is scaled twice: the picture goes from 10 x 20 = 200 to 400, not
  // to 800.
  Drawing->GetLayers()->ScaleAll(2);
  Drawing->GetImageEdos()->ScaleAll(2);
  const auto* scaled = dynamic_cast<const geom::THVNArc2d*>(arc->GetLine());
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->StartPt().X, 20);
  EXPECT_EQ(scaled->EndPt().X, 60);
  EXPECT_EQ(scaled->Radius(), 20);
  EXPECT_EQ(text->GetHeight(), 6);
  EXPECT_EQ(text->GetWidth(), 8);
  EXPECT_EQ(text->GetPosition().X, 20);
  EXPECT_EQ(text->GetPosition().Y, 40);
  EXPECT_EQ(picture->GetWidth(), 400);
  // The scaled objects are indexed where they now lie.
  EXPECT_EQ(Drawing->FindEdosInRect({55, -1, 60, 1}, 0, true).size(), 1u);

  // Scene objects stand at a line's start or a text's insertion point, at the floor.
  const geom::THVNPoint3d lineAt = TMXTCADEdoOperator::GetReferencePoint(arc);
  EXPECT_EQ(lineAt.X, 20);
  EXPECT_EQ(lineAt.Z, 3300);
  const geom::THVNPoint3d textAt = TMXTCADEdoOperator::GetReferencePoint(text);
  EXPECT_EQ(textAt.Y, 40);
  EXPECT_EQ(textAt.Z, 3300);
  // Without an object there is no floor to take the elevation from, so the point's Z is 0 instead
  // of 3300.
  EXPECT_EQ(TMXTCADEdoOperator::GetReferencePoint(nullptr).Z, 0);
}

TEST_F(CADObjectsTest, StreamFormReadsHandWrittenBytes) {
  TMXTCADLayer* layer = Drawing->FindOrCreateLayer("墙", 0);
  TMXTCADLayer* origin = Drawing->FindOrCreateLayer("原", 0);
  // The handles 7 and 9 mean something only inside the stream; the map turns them into layers of
  // the receiving drawing.
  const TMXTCADLayerMap layers{{7, layer}, {9, origin}};
  // A line from (0, 0) to (100, 0), colour 255, width 0.5, style 2.
  TBytes line;
  // The field order is colour, layer, origin layer, width, style, geometry. The type is not among
  // them: the reader must already know it to create the right class.
  line.Int(255).Int(7).Int(9).Float(0.5).Int(2).Text("(0,0,100,0,0,None)");
  auto lineObject = MXTCADElementDrawObj::CreateByEDOType(cadedo::Line);
  base::TMemoryStream lineStream(line.Data);
  lineObject->LoadFromStream(lineStream, layers);
  // Loading has attached the object to the drawing, so the unique_ptr gives it up here.
  auto* readLine = static_cast<TMXTCADLineEDO*>(lineObject.release());
  EXPECT_EQ(readLine->GetColor(), 255);
  EXPECT_EQ(readLine->GetCADLayer(), layer);
  EXPECT_EQ(readLine->GetOriginLayer(), origin);
  EXPECT_EQ(readLine->GetLineWidth(), 0.5);
  EXPECT_EQ(readLine->GetLineStyle(), 2);
  EXPECT_EQ(readLine->GetLine()->EndPt().X, 100);
  EXPECT_FALSE(readLine->IsDetached());

  // A text "墙" (GBK C7 BD) at (5, 6), height 3, angle 0, centre/middle, identified.
  TBytes text;
  text.Int(0xFF00)
      .Int(7)
      .Int(7)
      .Text("\xC7\xBD")
      .Float(3)
      .Float(0)
      .Int(2)
      .Int(2)
      .Text("5,6")
      .Byte(1);
  auto textObject = MXTCADElementDrawObj::CreateByEDOType(cadedo::Text);
  base::TMemoryStream textStream(text.Data);
  textObject->LoadFromStream(textStream, layers);
  auto* readText = static_cast<TMXTCADTextEDO*>(textObject.release());
  EXPECT_EQ(readText->GetText(), "墙");
  // The stream holds no width; it follows from the text and height just read: 3 x 2 GBK bytes x
  // 2/3 = 4.
  EXPECT_EQ(readText->GetWidth(), 4);
  EXPECT_EQ(readText->GetPosition().X, 5);
  EXPECT_EQ(readText->GetHorzAlign(), cadha::Centre);
  EXPECT_TRUE(readText->GetIdentified());
  // The load must consume exactly its own bytes, or an object stored after it would be read from
  // the wrong place.
  EXPECT_EQ(textStream.Position(), textStream.Size());

  // Written back: the type first, then the same bytes with this drawing's handles.
  base::TMemoryStream written;
  readText->SaveToStream(written);
  TBytes expected;
  expected.Int(cadedo::Text)
      .Int(0xFF00)
      .Int(layer->GetHandle())
      .Int(layer->GetHandle())
      .Text("\xC7\xBD")
      .Float(3)
      .Float(0)
      .Int(2)
      .Int(2)
      .Text("5,6")
      .Byte(1);
  EXPECT_EQ(written.ToString(), expected.Data);
  // A type number with no class gives null and does not throw, so a caller has to test the result.
  EXPECT_EQ(MXTCADElementDrawObj::CreateByEDOType(5), nullptr);
}

TEST_F(CADObjectsTest, StreamFormRefusesUnknownLayersAndBadLengths) {
  const TMXTCADLayerMap layers{{7, Drawing->FindOrCreateLayer("A", 0)}};
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"unknown layer",
       TBytes().Int(1).Int(8).Int(7).Float(0).Int(0).Text("(0,0,1,0,0,None)").Data},
      {"length past the end", TBytes().Int(1).Int(7).Int(7).Float(0).Int(0).Int(1000).Data},
      {"negative length", TBytes().Int(1).Int(7).Int(7).Float(0).Int(0).Int(-5).Data},
  };
  for (const auto& c : cases) {
    auto line = MXTCADElementDrawObj::CreateByEDOType(cadedo::Line);
    base::TMemoryStream stream(c.Bytes);
    // The load must fail before it attaches the object: the unique_ptr still owns it here, and the
    // drawing's object count must stay 0.
    EXPECT_THROW(line->LoadFromStream(stream, layers), EMXTCADObjectError) << c.Name;
    EXPECT_TRUE(line->IsDetached()) << c.Name;
  }
  EXPECT_EQ(Drawing->GetEdoCount(), 0);
}

TEST_F(CADObjectsTest, RecordFormRoundTrips) {
  TMXTCADLineEDO* arc = Drawing->AddLine(
      "A", 4,
      [] {
        auto shape = std::make_unique<TMXTLineShape>();
        shape->SetLine(std::make_unique<geom::THVNArc2d>(
            geom::THVNVector2d{0, 0}, 50, geom::THVNArcType::CCW, geom::THVNVector2d{100, 0}));
        return shape;
      }(),
      0x123456, 1.5);
  TMXTCADTextEDO* text = Text("B", "梁KL1", 7, 8);
  text->SetIdentified(true);
  base::TXmlDocument document;
  base::TXmlNode root = document.CreateRoot("CADI");
  base::TXmlNode lineNode = root.AddChild("Edo");
  base::TXmlNode textNode = root.AddChild("Edo");
  arc->SaveToRecord(lineNode);
  text->SaveToRecord(textNode);
  EXPECT_EQ(lineNode.AttributeInt("EDOType", -1), 0);
  EXPECT_EQ(textNode.Attribute("Position"), "7,8");

  auto target = NewDrawing(false);
  // The records hold the source drawing's layer handles, so the map is keyed by those and points
  // to the target's layers of the same names.
  TMXTCADLayerMap layers{{arc->GetCADLayer()->GetHandle(), target->FindOrCreateLayer("A", 0)},
                         {text->GetCADLayer()->GetHandle(), target->FindOrCreateLayer("B", 0)}};
  // Plain pointers are enough here because loading registers the objects with the target drawing,
  // as its count of 2 confirms.
  TMXTCADLineEDO* readArc = new TMXTCADLineEDO();
  readArc->LoadFromRecord(lineNode, layers);
  TMXTCADTextEDO* readText = new TMXTCADTextEDO();
  readText->LoadFromRecord(textNode, layers);
  EXPECT_EQ(target->GetEdoCount(), 2);
  // The check has to stop the test on failure, since the cast on the next line is valid only for
  // an arc.
  ASSERT_TRUE(readArc->GetLine()->IsArc());
  EXPECT_EQ(static_cast<const geom::THVNArc2d*>(readArc->GetLine())->Radius(), 50);
  EXPECT_EQ(readArc->GetColor(), 0x123456);
  EXPECT_EQ(readArc->GetLineStyle(), 4);
  EXPECT_EQ(readText->GetText(), "梁KL1");
  EXPECT_EQ(readText->GetWidth(), text->GetWidth());
  EXPECT_TRUE(readText->GetIdentified());
  EXPECT_EQ(readText->GetCADLayer()->GetLayerName(), "B");
}

}  // namespace
}  // namespace mxt::test
