/*
 * Feeds DXF drawings to the reader, as bytes written in place or as files made beforehand, and
 * checks both the entity records it returns and the lines and texts that come out of a converter.
 * ReadBytes and ReadFile give the records alone; ImportCADFile goes the whole way into a drawing,
 * multiplied by the converter's scale, and turns a refused file into a dialog message. Faulty
 * input ends in a refusal, a dropped entity or a limit. The last test, built where a directory of
 * sample plans is defined, measures an imported plan against the generated sample.
 */
#include "cad/dxf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_converter.h"
#include "cad/cad_fixture.h"
#include "cad/cad_layers.h"
#include "geom/curve.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_type_ids.h"
#include "shared/fixtures_dir.h"

namespace mxt::test {
namespace {

using geom::THVNArcType;

std::string DxfFixture(const std::string& name) {
  return ZebFixturesDir() + "/cad/" + name;
}

// A minimal R12 drawing with GBK texts, written by hand: layer 文字 and a middle-centred
// TEXT 柱KZ1 at (50, 50).
const std::string kR12Gbk =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_936\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
    "0\nLAYER\n2\n\xce\xc4\xd7\xd6\n70\n0\n62\n2\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nTEXT\n8\n\xce\xc4\xd7\xd6\n10\n48.0\n20\n49.0\n30\n0.0\n40\n3.5\n1\n\xd6\xf9KZ1\n"
    "72\n1\n11\n50.0\n21\n50.0\n31\n0.0\n73\n2\n"
    "0\nLINE\n8\n\xce\xc4\xd7\xd6\n10\n0.0\n20\n0.0\n11\n10.0\n21\n0.0\n"
    "0\nENDSEC\n0\nEOF\n";

// Body of an ENTITIES-only drawing (no header: version and code page unknown).
std::string DxfEntities(const std::string& body) {
  // The body is made of code and value lines in pairs and must end in a newline, since the closing
  // group follows directly.
  return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

std::vector<TMXTCADElementDrawObj*> DxfObjects(TMXTCADEdoContainer& drawing,
                                               const std::string& layer) {
  // A null answer becomes an empty list, so a missing layer shows as a failed size check instead
  // of a null access; otherwise the pointers are copied, not the objects.
  auto* edos = drawing.GetLayerEdos(layer);
  return edos ? *edos : std::vector<TMXTCADElementDrawObj*>();
}

// Null when the object is no line object or its curve is no arc.
const geom::THVNArc2d* DxfArc(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  return line ? dynamic_cast<const geom::THVNArc2d*>(line->GetLine()) : nullptr;
}

bool DxfNear(const geom::THVNVector2d& p, double x, double y) {
  return std::abs(p.X - x) < 1e-6 && std::abs(p.Y - y) < 1e-6;
}

// Counts what reaches a converter.
class TCountingConverter : public ICADConverter {
 public:
  void BeginImport(std::int32_t count) override {
    ++Begins;
    Count = count;
  }
  void EndImport() override { ++Ends; }
  void AddLayer(const std::string&, bool, std::int32_t) override { ++Calls; }
  void AddArc(const std::string&, const geom::THVNVector2d&, const geom::THVNVector2d&,
              const geom::THVNVector2d&, double, std::uint8_t, std::uint8_t, std::int32_t, double,
              std::int32_t, std::int32_t) override {
    ++Calls;
  }
  void AddCircle(const std::string&, const geom::THVNVector2d&, double, std::uint8_t, std::int32_t,
                 double, std::int32_t, std::int32_t) override {
    ++Calls;
  }
  void AddLine(const std::string&, const geom::THVNVector2d&, const geom::THVNVector2d&,
               std::uint8_t, std::int32_t, double, std::int32_t, std::int32_t) override {
    ++Calls;
  }
  void AddPolyline(const std::string&, const geom::THVNLines2d&, std::uint8_t, std::int32_t, double,
                   std::int32_t, std::int32_t) override {
    ++Calls;
  }
  void AddHatch(const std::string&, const geom::THVNMultiPolygon2d&, std::uint8_t, std::int32_t,
                double, std::int32_t, std::int32_t,
                const std::vector<geom::THVNVector2d>&) override {
    ++Hatches;
  }
  void AddText(const std::string&, const std::string&, std::int32_t, const geom::THVNVector2d&,
               double, double, double, std::uint8_t, std::uint8_t, std::int32_t,
               std::int32_t) override {
    ++Calls;
  }
  void Step() override { ++Steps; }
  std::vector<TMXTCADElementDrawObj*> GetCreatedObjects() const override { return {}; }
  TMXTCADEdoContainer* GetContainer() const override { return nullptr; }

  int Begins = 0, Ends = 0, Calls = 0, Steps = 0, Hatches = 0, Count = -1;
};

class DXFReaderTest : public TCADDrawingTest {
 protected:
  void SetUp() override {
    TCADDrawingTest::SetUp();
    Dialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Dialogs);
    Folder = std::filesystem::temp_directory_path() / "dxf_reader_test";
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    base::SetDialogService(nullptr);
    std::filesystem::remove_all(Folder);
    TCADDrawingTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (Folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::shared_ptr<base::TAnsweringDialogService> Dialogs;
  std::filesystem::path Folder;
};

// The conversion cases again, from drawings ezdxf wrote: read, converted at scale 2.
TEST_F(DXFReaderTest, EzdxfDrawingsImportIntoTheirLinesAndTexts) {
  for (const char* file : {"entities_r2000_gbk.dxf", "entities_r2010_utf8.dxf"}) {
    SCOPED_TRACE(file);
    auto drawing = NewDrawing(true);
    int steps = 0;
    TMXTCADProgressSink sink;
    sink.SetPosition = [&](int, const std::string&) { ++steps; };
    // The 2 doubles coordinates, radii and text heights, so the expected positions and sizes below
    // are twice those in the file.
    TMXTCADConverter converter(drawing.get(), 1, 2, sink);
    ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(converter, DxfFixture(file), false));
    EXPECT_TRUE(Dialogs->Texts().empty());
    // Hatches are not even delivered; every other entity is a step.
    EXPECT_EQ(converter.GetEntityMax(), 25);
    EXPECT_EQ(steps, 25);

    // Arcs about the origin both ways; the mirrored-plane arc runs from (-5, 10) to
    // (-15, 0) about (-5, 0) counter-clockwise.
    const auto axis = DxfObjects(*drawing, "轴线");
    ASSERT_GE(axis.size(), 3u);
    ASSERT_TRUE(DxfArc(axis[0]) && DxfArc(axis[1]) && DxfArc(axis[2]));
    EXPECT_EQ(DxfArc(axis[0])->Kind(), THVNArcType::CCW);
    EXPECT_TRUE(DxfNear(DxfArc(axis[0])->StartPt(), 20, 0));
    EXPECT_EQ(DxfArc(axis[1])->Kind(), THVNArcType::CCWMajor);
    EXPECT_EQ(DxfArc(axis[2])->Kind(), THVNArcType::CCW);
    // Twice the (-5, 10), (-15, 0) and (-5, 0) of the file, giving radius 20.
    EXPECT_TRUE(DxfNear(DxfArc(axis[2])->StartPt(), -10, 20));
    EXPECT_TRUE(DxfNear(DxfArc(axis[2])->EndPt(), -30, 0));
    EXPECT_TRUE(DxfNear(DxfArc(axis[2])->CenterPt(), -10, 0));

    // The circle of radius 5: two half arcs of radius 10; then the bulge-1 arc of radius 2.
    const auto wall = DxfObjects(*drawing, "墙");
    ASSERT_GE(wall.size(), 3u);
    EXPECT_NEAR(DxfArc(wall[0])->Radius(), 10, 1e-9);
    // The halves start at (190, 0) and (210, 0), the two ends of the diameter through the centre
    // (200, 0), so together they close the circle.
    EXPECT_TRUE(DxfNear(DxfArc(wall[0])->StartPt(), 190, 0));
    EXPECT_TRUE(DxfNear(DxfArc(wall[1])->StartPt(), 210, 0));
    EXPECT_EQ(static_cast<TMXTCADLineEDO*>(wall[0])->GetColor(), 0xFF00FF);
    EXPECT_EQ(static_cast<TMXTCADLineEDO*>(wall[0])->GetLineStyle(), 6);
    ASSERT_NE(DxfArc(wall[2]), nullptr);
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle; radius 1 in
    // the file becomes 2.
    EXPECT_NEAR(DxfArc(wall[2])->Radius(), 2, 1e-9);
    EXPECT_EQ(DxfArc(wall[2])->Kind(), THVNArcType::CCW);

    // The closed square on a known layer: four lines, the layer of its known type.
    EXPECT_EQ(DxfObjects(*drawing, "MXT-KL|柱边线").size(), 4u);
    // The 0 is a type for a layer that would have to be made; one that exists keeps its own, so
    // the answer is the type given by the import.
    EXPECT_EQ(drawing->FindOrCreateLayer("MXT-KL|柱边线", 0)->GetLayerType(), cadlt::ColumnBorder);

    // Texts: justified ones at their alignment points.
    std::vector<std::string> texts;
    for (auto* edo : DxfObjects(*drawing, "文字")) {
      auto* text = static_cast<TMXTCADTextEDO*>(edo);
      texts.push_back(text->GetText());
      if (text->GetText() == "柱KZ1") {
        EXPECT_TRUE(DxfNear(text->GetPosition(), 100, 100));
        EXPECT_EQ(text->GetHorzAlign(), cadha::Centre);
        EXPECT_EQ(text->GetVertAlign(), cadva::Middle);
        EXPECT_NEAR(text->GetHeight(), 7, 1e-9);
      }
      if (text->GetText() == "右上") {
        EXPECT_EQ(text->GetHorzAlign(), cadha::Right);
        EXPECT_EQ(text->GetVertAlign(), cadva::Top);
      }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"柱KZ1", "右上", "左下", "第一行", "第二行°"}));

    // The block's layer-0 line takes the reference's layer, transform and colour; the
    // attribute keeps its own place.
    const auto block = DxfObjects(*drawing, "图块层");
    ASSERT_EQ(block.size(), 1u);
    const auto* blockLine = static_cast<TMXTCADLineEDO*>(block[0])->GetLine();
    EXPECT_TRUE(DxfNear(blockLine->StartPt(), 400, 0));
    EXPECT_TRUE(DxfNear(blockLine->EndPt(), 400, 40));
    EXPECT_EQ(static_cast<TMXTCADLineEDO*>(block[0])->GetColor(), 0xFFFF00);
    const auto attrib = DxfObjects(*drawing, "0");
    ASSERT_EQ(attrib.size(), 1u);
    EXPECT_EQ(static_cast<TMXTCADTextEDO*>(attrib[0])->GetText(), "KZ1");

    // The dimension brings its block's lines, arrows and measurement text.
    bool measured = false;
    for (auto* edo : axis)
      if (auto* text = dynamic_cast<TMXTCADTextEDO*>(edo)) measured |= text->GetText() == "100";
    EXPECT_TRUE(measured);
    // Three arcs, two extension lines, two triangular arrows of three lines, the split
    // dimension line and its text.
    EXPECT_EQ(axis.size(), 3u + 2 + 6 + 2 + 1);
  }
}

TEST_F(DXFReaderTest, R12GbkR2000Ansi936AndR2010Utf8TextsReadAlike) {
  // Gives the first text on the layer 文字, or a word that matches no expected text, so a lost text
  // shows up in the failure output.
  auto textOf = [](const TMXTDXFDrawing& d) {
    for (const auto& r : d.Entities)
      if (r.EntityType == cadent::Text && r.Layer == "文字") return r.Text;
    return std::string("(none)");
  };
  const TMXTDXFDrawing r12 = MXTDXFReader::ReadBytes(kR12Gbk, "r12.dxf", false);
  const TMXTDXFDrawing r2000 = MXTDXFReader::ReadFile(DxfFixture("entities_r2000_gbk.dxf"), false);
  const TMXTDXFDrawing r2010 = MXTDXFReader::ReadFile(DxfFixture("entities_r2010_utf8.dxf"), false);
  EXPECT_EQ(textOf(r12), "柱KZ1");
  EXPECT_EQ(textOf(r2000), "柱KZ1");
  EXPECT_EQ(textOf(r2010), "柱KZ1");
  // Double-byte characters written as escapes of their code page's bytes.
  const TMXTDXFDrawing escaped = MXTDXFReader::ReadBytes(
      DxfEntities("0\nTEXT\n8\nT\n40\n3\n1\n\\M+5D6F9KZ1\\M+X\n"), "escaped.dxf", false);
  ASSERT_EQ(escaped.Entities.size(), 1u);
  // In the first escape the 5 names the GBK code page and D6F9 are the bytes of 柱. The second has
  // no digit and bytes after it and is kept as it stands.
  EXPECT_EQ(escaped.Entities[0].Text, "柱KZ1\\M+X");
  ASSERT_EQ(r12.Layers.size(), 1u);
  EXPECT_EQ(r12.Layers[0].Name, "文字");
  // Colour number 2 is yellow; the value keeps red in the low byte, so red and green at full make
  // 0x00FFFF.
  EXPECT_EQ(r12.Layers[0].Colour, 0x00FFFF);
  // The R12 text is justified: its alignment point, not its insertion point.
  EXPECT_TRUE(DxfNear(r12.Entities[0].Points[0], 50, 50));
}

TEST_F(DXFReaderTest, RefusedFilesShowTheirMessageAndReadNothing) {
  // Dropping 8 characters takes the whole EOF group and the last letter of ENDSEC, so the file
  // ends in the middle of a word.
  const std::string cut = kR12Gbk.substr(0, kR12Gbk.size() - 8);
  struct TRefusal {
    std::string Name;
    std::string Bytes;
    const char* Message;
  };
  std::string binary;
  ASSERT_TRUE(base::FileExists(DxfFixture("entities_r2010_binary.dxf")));
  binary = base::ReadFileBytes(DxfFixture("entities_r2010_binary.dxf"));
  // The name and the content are judged apart. plan.DWG holds a good DXF text but is refused for
  // its extension, here in capitals; tagged.dxf has the right extension but opens with a DWG
  // version tag. Its length of 11 is given because the zero bytes would otherwise end the string.
  // The 30 characters of noeof.dxf stop after a group code whose value is missing.
  const std::vector<TRefusal> refusals = {
      {"plan.DWG", kR12Gbk, MXTDXFReader::kDWGMessage},
      {"tagged.dxf", std::string("AC1015\0\0\0\0\x01", 11) + kR12Gbk, MXTDXFReader::kDWGMessage},
      {"binary.dxf", binary, MXTDXFReader::kBinaryDXFMessage},
      {"cut.dxf", cut, MXTDXFReader::kIncompleteMessage},
      {"noeof.dxf", DxfEntities("0\nLINE\n8\nA\n").substr(0, 30), MXTDXFReader::kIncompleteMessage},
      {"empty.dxf", "", MXTDXFReader::kIncompleteMessage},
  };
  for (const TRefusal& r : refusals) {
    SCOPED_TRACE(r.Name);
    Dialogs->ClearRecords();
    const std::string path = Write(r.Name, r.Bytes);
    TCountingConverter converter;
    EXPECT_FALSE(MXTCADConverterImpl::ImportCADFile(converter, path, false));
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{base::Format(r.Message, {path})}));
    // A refusal comes before BeginImport, so there is no half-made import to close.
    EXPECT_EQ(converter.Begins + converter.Calls + converter.Steps + converter.Ends, 0);
  }
}

TEST_F(DXFReaderTest, BadGroupsAndCountsNeitherCrashNorInventData) {
  struct TBad {
    const char* Name;
    std::string Body;
    std::size_t Entities;
    std::size_t Dropped;
  };
  // Entities is the number of records expected, Dropped the number left out. Claimed counts such
  // as 2000000000 vertices must not size anything; the two vertices given do. 1e999 overflows a
  // double to infinity and is dropped like nan, with the whole line.
  const std::vector<TBad> cases = {
      // A bulge ahead of any vertex and a vertex count far beyond the vertices given.
      {"lwpolyline counts",
       "0\nLWPOLYLINE\n8\nA\n90\n2000000000\n42\n0.5\n10\n0\n20\n0\n10\n5\n20\n0\n", 1, 0},
      {"spline counts",
       "0\nSPLINE\n8\nA\n71\n3\n72\n99999999\n73\n-5\n74\n77777777\n10\n0\n20\n0\n10\n1\n20\n1\n",
       1, 0},
      {"leader count", "0\nLEADER\n8\nA\n76\n1000000000\n10\n0\n20\n0\n", 1, 0},
      {"non-finite coordinates",
       "0\nLINE\n8\nA\n10\nnan\n20\n0\n11\n1\n21\n1\n0\nLINE\n8\nA\n10\n1e999\n20\n0\n11\n1\n21\n1"
       "\n",
       0, 2},
      {"a comment dxflib cannot parse", "999\ndxflib\n0\nLINE\n8\nA\n11\n1\n", 1, 0},
      {"an overlong text", "0\nTEXT\n8\nA\n40\n3\n1\n" + std::string(5000, 'x') + "\n", 1, 0},
      {"an escaped newline stays text", "0\nTEXT\n8\nA\n40\n3\n1\na\\U+000Ab\n", 1, 0},
  };
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMXTDXFDrawing d = MXTDXFReader::ReadBytes(DxfEntities(c.Body), "bad.dxf", false);
    EXPECT_EQ(d.Entities.size(), c.Entities);
    EXPECT_EQ(d.Dropped, c.Dropped);
    for (const auto& r : d.Entities) {
      // Bounds that hold for all the cases: no polyline has more than the two vertices written,
      // and the 5000 letters are cut to 1000 bytes at most.
      EXPECT_LE(r.Vertices.size(), 2u);
      EXPECT_LE(r.Text.size(), 1000u);
    }
  }
  // A block that inserts itself ends at the nesting limit.
  const std::string selfInsert =
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n10\n0\n20\n0\n"
      "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n"
      "0\nINSERT\n8\n0\n2\nB\n10\n1\n20\n0\n0\nENDBLK\n0\nENDSEC\n" +
      DxfEntities("0\nINSERT\n8\nA\n2\nB\n10\n0\n20\n0\n");
  TMXTDXFLimits limits;
  // The block holds a line from (0, 0) to (1, 0) and itself, moved by 1. Five levels give five
  // lines; the fifth is shifted by 4 and so ends at x = 5. Layer 0 in a block means the layer of
  // the reference, passed down from the outermost insert as A.
  limits.MaxNesting = 5;
  const TMXTDXFDrawing nested = MXTDXFReader::ReadBytes(selfInsert, "self.dxf", false, limits);
  ASSERT_EQ(nested.Entities.size(), 5u);
  EXPECT_NEAR(nested.Entities[4].Points[1].X, 5, 1e-9);
  EXPECT_EQ(nested.Entities[4].Layer, "A");
  limits.MaxEntities = 3;
  // Past the entity limit the read is refused, while the nesting limit just stops going deeper and
  // keeps what was read.
  EXPECT_THROW(MXTDXFReader::ReadBytes(selfInsert, "self.dxf", false, limits), EMXTCADImportError);
  // Arrays of arrays of an empty block deliver nothing but end at the limit as well.
  const std::string emptyArrays =
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nE\n0\nENDBLK\n"
      "0\nBLOCK\n8\n0\n2\nR\n0\nINSERT\n8\n0\n2\nE\n70\n10000\n71\n10000\n0\nENDBLK\n"
      "0\nENDSEC\n" +
      DxfEntities("0\nINSERT\n8\nA\n2\nR\n70\n10000\n71\n10000\n");
  // Each array has 10000 × 10000 places, so one inside the other makes 10^16 visits without a
  // single entity. The limit has to count the visits, not what they deliver.
  EXPECT_THROW(MXTDXFReader::ReadBytes(emptyArrays, "arrays.dxf", false), EMXTCADImportError);
  // A code line that is no number names its line.
  try {
    // The third line, xx, stands where a group code belongs, hence the 3 in the message.
    MXTDXFReader::ReadBytes("0\nSECTION\nxx\nENTITIES\n0\nEOF\n", "x.dxf", false);
    ADD_FAILURE();
  } catch (const EMXTCADImportError& e) {
    EXPECT_EQ(e.Message(), base::Format(MXTDXFReader::kBadGroupMessage, {"x.dxf", 3}));
  }
}

TEST_F(DXFReaderTest, OldPolylinesAndMirroredReferencesTurnTheirArcs) {
  const std::string blocks =
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nARCS\n10\n0\n20\n0\n"
      "0\nARC\n8\n0\n10\n0\n20\n0\n40\n10\n50\n0\n51\n90\n0\nENDBLK\n0\nENDSEC\n";
  const TMXTDXFDrawing d = MXTDXFReader::ReadBytes(
      blocks + DxfEntities(
                   // A closed polyline in a mirrored plane: its bulge turns the other way.
                   "0\nPOLYLINE\n8\nP\n66\n1\n70\n1\n230\n-1\n"
                   "0\nVERTEX\n8\nP\n10\n0\n20\n0\n42\n1\n0\nVERTEX\n8\nP\n10\n2\n20\n0\n"
                   "0\nSEQEND\n"
                   // The block mirrored by a negative x scale, and the same block stretched.
                   "0\nINSERT\n8\nM\n2\nARCS\n10\n100\n20\n0\n41\n-1\n42\n1\n"
                   "0\nINSERT\n8\nS\n2\nARCS\n10\n0\n20\n0\n41\n2\n42\n1\n"),
      "old.dxf", false);
  ASSERT_EQ(d.Entities.size(), 3u);
  const TCADEntityRecord& poly = d.Entities[0];
  EXPECT_EQ(poly.EntityType, cadent::Polyline);
  EXPECT_TRUE(poly.Closed);
  ASSERT_EQ(poly.Vertices.size(), 2u);
  // The plane's normal points down, which turns x around: the vertex at 2 lands at -2 and the
  // bulge 1 becomes -1.
  EXPECT_NEAR(poly.Vertices[1].X, -2, 1e-9);
  EXPECT_NEAR(poly.Vertices[0].Bulge, -1, 1e-9);
  EXPECT_TRUE(poly.Vertices[0].IsArc);
  // Mirrored: still a counter-clockwise quarter, from (100, 10) to (90, 0).
  const TCADEntityRecord& mirrored = d.Entities[1];
  EXPECT_EQ(mirrored.EntityType, cadent::Arc);
  EXPECT_EQ(mirrored.Layer, "M");
  // Scale -1 sends (10, 0) to (90, 0) and (0, 10) to (100, 10). Mirroring reverses the sense of
  // turning, so the two ends are swapped to keep the arc counter-clockwise.
  EXPECT_TRUE(DxfNear(mirrored.Points[1], 100, 10));
  EXPECT_TRUE(DxfNear(mirrored.Points[2], 90, 0));
  // Stretched: an elliptic arc, sampled from (20, 0) to (0, 10).
  const TCADEntityRecord& stretched = d.Entities[2];
  EXPECT_EQ(stretched.EntityType, cadent::Curve);
  // Twice as wide but no higher, the arc is no circle any more and is returned as points. Three or
  // more show that it is not just the chord, and make front and back valid.
  ASSERT_GE(stretched.PointList.size(), 3u);
  EXPECT_TRUE(DxfNear(stretched.PointList.front(), 20, 0));
  EXPECT_TRUE(DxfNear(stretched.PointList.back(), 0, 10));
}

TEST(DXFTextTest, SpecialCodesParagraphsAndCodePages) {
  // Codes are read in either case, %%% is a plain percent sign, and the underline switches leave
  // no trace in the text.
  EXPECT_EQ(MXTDXFReader::DecodeSpecialCodes("%%c8@200 45%%D %%p5 100%%% %%uA%%u \\U+67F1"),
            "Φ8@200 45° ±5 100% A 柱");
  // \P separates paragraphs, \~ is a space and the stacked \S1^2; becomes 1/2; font and height
  // codes are dropped up to their semicolon, and braces with them.
  EXPECT_EQ(MXTDXFReader::MTextParagraphs("{\\fSimSun|b0;第一行}\\P\\H2.5;第二\\~行\\S1^2;\\\\"),
            (std::vector<std::string>{"第一行", "第二 行1/2\\"}));
  EXPECT_EQ(MXTDXFReader::DecodeCodePage("\xd6\xf9", "ANSI_936"), "柱");
  // A page name that is not known is read as GBK.
  EXPECT_EQ(MXTDXFReader::DecodeCodePage("\xd6\xf9", "NO_SUCH_PAGE"), "柱");
  EXPECT_EQ(MXTDXFReader::DecodeCodePage("\xe9", "ANSI_1252"), "é");
}

TEST(DXFTextTest, ColoursAndLineStyles) {
  EXPECT_EQ(MXTDXFReader::ACIColour(1), 0x0000FF);
  EXPECT_EQ(MXTDXFReader::ACIColour(5), 0xFF0000);
  EXPECT_EQ(MXTDXFReader::ACIColour(7), 0xFFFFFF);
  EXPECT_EQ(MXTDXFReader::ACIColour(21), (127 << 16) | (159 << 8) | 255);  // (255, 159, 127)
  EXPECT_EQ(MXTDXFReader::ACIColour(30), (0 << 16) | (127 << 8) | 255);    // (255, 127, 0)
  EXPECT_EQ(MXTDXFReader::ACIColour(250), 0x333333);
  EXPECT_EQ(MXTDXFReader::LineStyleOf("CONTINUOUS", {}), 0);
  // In a pattern a positive length is a dash, 0 a dot and a negative one a gap. Dash length
  // matters too: 10 gives style 1 and 1 gives the short-dashed 6, which the name HIDDEN gives
  // without a pattern.
  EXPECT_EQ(MXTDXFReader::LineStyleOf("X", {0, -1}), 2);
  EXPECT_EQ(MXTDXFReader::LineStyleOf("X", {10, -1}), 1);
  EXPECT_EQ(MXTDXFReader::LineStyleOf("X", {1, -1}), 6);
  EXPECT_EQ(MXTDXFReader::LineStyleOf("X", {10, -1, 0, -1}), 3);
  EXPECT_EQ(MXTDXFReader::LineStyleOf("X", {10, -1, 0, -1, 0, -1}), 4);
  EXPECT_EQ(MXTDXFReader::LineStyleOf("HIDDEN", {}), 6);
}

}  // namespace
}  // namespace mxt::test

#ifdef ZEB_PLANS_DIR
namespace mxt::test {
namespace {

// The sample's first floor as the draftsman drew it: its objects stand where the sample's
// elements stand, on their layers, known layers with their types.
TEST_F(DXFReaderTest, SamplePlanDrawingStandsWhereTheSampleStands) {
  const std::string plan = std::string(ZEB_PLANS_DIR) + "/plan.dxf";
  auto drawing = NewDrawing(true);
  // Scale 1, so the imported coordinates compare directly with those of the sample.
  TMXTCADConverter converter(drawing.get(), 1, 1);
  ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(converter, plan, false));
  EXPECT_EQ(drawing->FindOrCreateLayer("MXT-KL|轴线", 0)->GetLayerType(), cadlt::Axis);
  EXPECT_EQ(drawing->FindOrCreateLayer("MXT-KL|桩承台边线", 0)->GetLayerType(),
            cadlt::PileCapBorder);

  const samplegen::TSamplePlan sample = samplegen::BuildCommonPlan({});
  std::vector<const samplegen::TSampleElement*> columns;
  for (const auto& e : sample.Elements)
    if (e.FloorID == 1 && e.TypeID == samplegen::kColumn) columns.push_back(&e);
  // With no columns the size check below would compare 0 with 0 and the loop would test nothing.
  ASSERT_FALSE(columns.empty());
  // Each column: four border lines around its point, and its label.
  const auto borders = DxfObjects(*drawing, "COLU");
  EXPECT_EQ(borders.size(), 4 * columns.size());
  for (const auto* column : columns) {
    SCOPED_TRACE(column->Name);
    const double half = std::stod(column->Geo.at("SectionWidth")) / 2;
    int around = 0;
    for (auto* edo : borders) {
      const auto* line = static_cast<TMXTCADLineEDO*>(edo)->GetLine();
      const geom::THVNVector2d mid = line->StartPt().MiddlePoint(line->EndPt());
      // In an upright square the middle of a side lies half a width from the centre along one
      // axis: with width 500, (250, 0) or (0, 250), and |dx| + |dy| is 250. Each match adds 1, so
      // a line of a neighbouring column that fits too would break the 4.
      around += std::abs(std::abs(mid.X - column->Points[0].X) +
                         std::abs(mid.Y - column->Points[0].Y) - half) < 1e-6;
    }
    EXPECT_EQ(around, 4);
    bool labelled = false;
    // The label is searched by name over the whole layer; its place is not compared.
    for (auto* edo : DxfObjects(*drawing, "COLU_TEXT"))
      labelled |= static_cast<TMXTCADTextEDO*>(edo)->GetText() == column->Name;
    EXPECT_TRUE(labelled);
  }
  // Door-window labels in their walls' gaps, and both schedules.
  std::vector<std::string> tableTexts;
  for (auto* edo : DxfObjects(*drawing, "TABLE"))
    if (auto* text = dynamic_cast<TMXTCADTextEDO*>(edo)) tableTexts.push_back(text->GetText());
  for (const char* expected : {"门窗表", "柱表", "M1021", "1000×2100"})
    EXPECT_NE(std::find(tableTexts.begin(), tableTexts.end(), expected), tableTexts.end())
        << expected;
  EXPECT_FALSE(DxfObjects(*drawing, "WINDOW_TEXT").empty());
}

}  // namespace
}  // namespace mxt::test
#endif
