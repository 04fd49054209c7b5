/*
 * Reads and writes CADI drawings in their binary and XML forms and checks the result against
 * drawings known beforehand. Input files are put together by hand, field by field, so the reader
 * is tested without leaning on the writer. Describe turns a drawing into lines of text, and whole
 * drawings are compared through such lists. The same three-object drawing serves as hand-written
 * binary, as hand-written XML and as one drawn through the container's calls. Messages go to a
 * recording dialog service, set before each test and removed after it.
 */
#include "cad/cadi_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "cad/cad_fixture.h"
#include "model/core/model_exception.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

// Little-endian fields of a hand-written drawing file.
struct TCADIBytes {
  std::string Data;
  // The number's memory goes in as it stands, so the host must itself be little-endian for the
  // file to be. Each method returns the object, which lets a record be written as one chain.
  TCADIBytes& Int(std::int32_t v) {
    Data.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  TCADIBytes& Float(double v) {
    Data.append(reinterpret_cast<const char*>(&v), 8);
    return *this;
  }
  TCADIBytes& Text(const std::string& text) {
    Int(static_cast<std::int32_t>(text.size()));
    Data += text;
    return *this;
  }
  TCADIBytes& Byte(std::uint8_t v) {
    Data += static_cast<char>(v);
    return *this;
  }
  // A layer record: handle, length byte and GBK name, Visible byte, type.
  TCADIBytes& Layer(std::int32_t handle, const std::string& gbkName, std::uint8_t visible,
                    std::int32_t type) {
    // One length byte holds 255 at most, so gbkName must not be longer.
    Int(handle).Byte(static_cast<std::uint8_t>(gbkName.size()));
    Data += gbkName;
    return Byte(visible).Int(type);
  }
  TCADIBytes& Line(std::int32_t colour, std::int32_t layer, std::int32_t origin,
                   const std::string& curve) {
    // The leading 0 marks a line. The layer it hangs on comes before the layer it was made on,
    // both as handles; then width 0.25, style 1 and the curve as text.
    return Int(0).Int(colour).Int(layer).Int(origin).Float(0.25).Int(1).Text(curve);
  }
  // "柱" in GBK (D6 F9), height 300, angle 0, centre / bottom, at (50, 60).
  TCADIBytes& PillarText(std::int32_t layer) {
    // The leading 1 marks a text. Layer and origin are the same handle here, the 2 is the
    // horizontal and the 1 the vertical alignment, and the closing byte is the identified flag,
    // off.
    return Int(1)
        .Int(0xFF)
        .Int(layer)
        .Int(layer)
        .Text("\xD6\xF9")
        .Float(300)
        .Float(0)
        .Int(2)
        .Int(1)
        .Text("50,60")
        .Byte(0);
  }
};

// "墙" (C7 BD) of type 5, hidden, and "KZ" of type 3; two lines on 墙 (the second made on KZ),
// a text on KZ.
TCADIBytes TwoLayersThreeObjects(const std::string& version = "1.0") {
  TCADIBytes file;
  // The handles 40 and 41 are not positions in the layer list, so a reader that took them for
  // indexes would fail. The version is a parameter so that a test can change it and nothing else.
  file.Text(version).Int(2).Layer(40, "\xC7\xBD", 0, 5).Layer(41, "KZ", 1, 3).Int(3);
  file.Line(0x0000FF, 40, 40, "(0,0,1000,0,0,None)").Line(0x00FF00, 40, 41, "(0,0,0,500,0,None)");
  file.PillarText(41);
  return file;
}

// The same drawing in the XML form, its declaration in capitals.
const char kHandXML[] =
    "<?XML version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CADI Version=\"1.0\">\n"
    " <Layers>\n"
    "  <Layer LayerID=\"40\" LayerName=\"墙\" Visible=\"false\" LayerType=\"5\"/>\n"
    "  <Layer LayerID=\"41\" LayerName=\"KZ\" Visible=\"true\" LayerType=\"3\"/>\n"
    " </Layers>\n"
    " <CADEDOs>\n"
    "  <CE Color=\"255\" CADLayer=\"40\" OriginLayer=\"40\" LineWidth=\"0.25\" LineStyle=\"1\" "
    "Line=\"(0,0,1000,0,0,None)\" EDOType=\"0\"/>\n"
    "  <CE Color=\"65280\" CADLayer=\"40\" OriginLayer=\"41\" LineWidth=\"0.25\" LineStyle=\"1\" "
    "Line=\"(0,0,0,500,0,None)\" EDOType=\"0\"/>\n"
    "  <CE Color=\"255\" CADLayer=\"41\" OriginLayer=\"41\" EDOType=\"1\" Text=\"柱\" "
    "Height=\"300\" Angle=\"0\" HorzAlign=\"2\" VertAlign=\"1\" Position=\"50,60\" "
    "Identified=\"false\"/>\n"
    " </CADEDOs>\n"
    "</CADI>\n";

// One line of text per object, enough to tell two drawings apart.
std::vector<std::string> Describe(const TMXTCADEdoContainer& drawing) {
  // Layer handles and visible bytes are left out: a drawing and its reread copy compare equal
  // whatever handles they use, and tests look at visibility on their own.
  std::vector<std::string> lines;
  TMXTCADLayers& layers = *drawing.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    TMXTCADLayer& layer = *layers.GetItem(i);
    lines.push_back("layer " + layer.GetLayerName() + " " + std::to_string(layer.GetLayerType()));
    for (TMXTCADElementDrawObj* edo : layer.GetEdoList()) {
      std::string line = "  " + std::to_string(edo->GetColor()) + " origin " +
                         (edo->GetOriginLayer() ? edo->GetOriginLayer()->GetLayerName() : "-");
      if (auto* l = dynamic_cast<TMXTCADLineEDO*>(edo)) {
        // std::to_string prints six decimals, so widths, heights and positions that differ by less
        // than that look alike; 0.25 shows as 0.250000.
        line += " line " + geom::CurveToString(*l->GetLine()) + " w " +
                std::to_string(l->GetLineWidth()) + " s " + std::to_string(l->GetLineStyle());
      } else if (auto* t = dynamic_cast<TMXTCADTextEDO*>(edo)) {
        line += " text " + t->GetText() + " h " + std::to_string(t->GetHeight()) + " a " +
                std::to_string(t->GetAngle()) + " at " + std::to_string(t->GetPosition().X) + "," +
                std::to_string(t->GetPosition().Y) + " " + std::to_string(t->GetHorzAlign()) +
                std::to_string(t->GetVertAlign()) + (t->GetIdentified() ? " identified" : "");
      }
      lines.push_back(line);
    }
  }
  return lines;
}

class CADIFileTest : public TCADDrawingTest {
 protected:
  void SetUp() override {
    TCADDrawingTest::SetUp();
    Folder = fs::temp_directory_path() / "cadi_file_test";
    // Clears what a run that broke off before TearDown may have left under this fixed name.
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    base::SetDialogService(Dialogs);
  }
  void TearDown() override {
    base::SetDialogService(nullptr);
    fs::remove_all(Folder);
    TCADDrawingTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (Folder / name).string();
    // Binary mode keeps newline bytes from being translated, and the unnamed stream closes at the
    // end of the statement, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The drawing of the hand-written files, made through the program's own calls.
  void DrawTwoLayersThreeObjects(TMXTCADEdoContainer& drawing) {
    TMXTCADLayer* wall = drawing.FindOrCreateLayer("墙", 5);
    TMXTCADLayer* column = drawing.FindOrCreateLayer("KZ", 3);
    wall->SetVisible(0);
    // The type 1 passed here has no effect: the layer exists already and keeps its type 5, as the
    // saved layer record shows.
    drawing.AddLine("墙", 1, CADSegment(0, 0, 1000, 0), 0x0000FF, 0.25);
    TMXTCADLineEDO* moved = drawing.AddLine("墙", 1, CADSegment(0, 0, 0, 500), 0x00FF00, 0.25);
    // Gives the line the state of one moved from KZ to 墙: it hangs on 墙 but names KZ as its
    // origin.
    moved->SetOriginLayer(column);
    drawing.AddText("KZ", "柱", CADTextPlace(50, 60), 0xFF, cadva::Bottom, cadha::Centre, 300);
  }

  fs::path Folder;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

// Objects stand under the layer that holds them, so the second line is listed below 墙 with KZ as
// origin. The closing 21 is horizontal alignment 2 followed by vertical 1.
const std::vector<std::string> kTwoLayersThreeObjects = {
    "layer 墙 5",
    "  255 origin 墙 line (0,0,1000,0,0,None) w 0.250000 s 1",
    "  65280 origin KZ line (0,0,0,500,0,None) w 0.250000 s 1",
    "layer KZ 3",
    "  255 origin KZ text 柱 h 300.000000 a 0.000000 at 50.000000,60.000000 21",
};

TEST_F(CADIFileTest, BothHandWrittenFormsReadAtTheirStoredSize) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::uint8_t WallVisible;  // the binary form keeps the stored byte to itself
  } cases[] = {{"binary.CADI", TwoLayersThreeObjects().Data, 1}, {"xml.CADI", kHandXML, 0}};
  for (const auto& c : cases) {
    // Both scales must give the same list: the coordinates, the text height and the line width are
    // not multiplied on reading.
    for (const double scale : {1.0, 2.0}) {
      auto drawing = NewDrawing(false);
      ASSERT_TRUE(TMXTCADIOperator::LoadFromFile(Write(c.Name, c.Bytes), *drawing, scale))
          << c.Name;
      EXPECT_EQ(Describe(*drawing), kTwoLayersThreeObjects) << c.Name << " " << scale;
      // The files both store 墙 as hidden. The binary reader leaves the layer visible, the XML
      // reader hides it.
      EXPECT_EQ(drawing->GetLayers()->FindLayer("墙")->GetVisible(), c.WallVisible) << c.Name;
    }
  }
  EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(CADIFileTest, BinarySaveWritesTheLayerRecordsAndPatchesTheObjectCount) {
  DrawTwoLayersThreeObjects(*Drawing);
  const std::string file = (Folder / "saved.CADI").string();
  ASSERT_TRUE(TMXTCADIOperator::SaveToFile(file, false, *Drawing));
  const std::string bytes = base::ReadFileBytes(file);
  TMXTCADLayers& layers = *Drawing->GetLayers();
  // The handles are those the drawing gave its layers, so they are asked for here, not written as
  // constants. The object count of 3 stands right behind the layer records.
  const std::string head = TCADIBytes()
                               .Text("1.0")
                               .Int(2)
                               .Layer(layers.GetItem(0)->GetHandle(), "\xC7\xBD", 0, 5)
                               .Layer(layers.GetItem(1)->GetHandle(), "KZ", 1, 3)
                               .Int(3)
                               .Data;
  ASSERT_GT(bytes.size(), head.size());
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // The objects follow in layer order, each its stream form.
  base::TMemoryStream objects;
  for (int i = 0; i < layers.GetCount(); ++i)
    for (TMXTCADElementDrawObj* edo : layers.GetItem(i)->GetEdoList()) edo->SaveToStream(objects);
  EXPECT_EQ(bytes.substr(head.size()), objects.ToString());
}

TEST_F(CADIFileTest, BothFormsRoundTripAndTheXMLFormSaysWhichLayersAreShown) {
  DrawTwoLayersThreeObjects(*Drawing);
  // Sets the list of shown names against the stored byte: KZ is the one layer shown, while 墙 has
  // its byte set. The XML form must follow the list.
  Drawing->SetVisibleLayerNames({"KZ"});
  Drawing->GetLayers()->FindLayer("墙")->SetVisible(1);  // stored byte set, yet not shown
  for (const bool asXML : {false, true}) {
    const std::string file = (Folder / (asXML ? "x.CADI" : "b.CADI")).string();
    ASSERT_TRUE(TMXTCADIOperator::SaveToFile(file, asXML, *Drawing));
    auto copy = NewDrawing(false);
    ASSERT_TRUE(TMXTCADIOperator::LoadFromFile(file, *copy, 1));
    EXPECT_EQ(Describe(*copy), Describe(*Drawing)) << asXML;
    EXPECT_EQ(copy->GetLayers()->FindLayer("墙")->GetVisible(), asXML ? 0 : 1);
    if (asXML) {
      const std::string text = base::ReadFileBytes(file);
      EXPECT_EQ(text.rfind("<?xml", 0), 0u);
      base::TXmlDocument document;
      document.LoadFromString(text);
      const base::TXmlNode layers = document.DocumentElement().FindChild("Layers");
      EXPECT_EQ(layers.Child(0).Attribute("Visible"), "false");
      EXPECT_EQ(layers.Child(1).Attribute("Visible"), "true");
    }
  }
  // Written through a stream, the forms are the files' bytes.
  base::TMemoryStream stream;
  ASSERT_TRUE(TMXTCADIOperator::SaveToStream(stream, false, *Drawing));
  EXPECT_EQ(stream.ToString(), base::ReadFileBytes((Folder / "b.CADI").string()));
}

TEST_F(CADIFileTest, ADrawingWithoutObjectsLeavesTheOldFile) {
  const std::string file = Write("old.CADI", "the user's old file");
  Drawing->FindOrCreateLayer("空层", 0);
  // A layer without objects is no content, so both forms answer false, without a message, and
  // leave the file as it was.
  EXPECT_FALSE(TMXTCADIOperator::SaveToFile(file, false, *Drawing));
  EXPECT_FALSE(TMXTCADIOperator::SaveToFile(file, true, *Drawing));
  EXPECT_EQ(base::ReadFileBytes(file), "the user's old file");
  EXPECT_FALSE(HasCADContent(*Drawing));
  std::vector<TMXTCADElementDrawObj*> chosen;
  EXPECT_FALSE(HasCADContent(*Drawing, &chosen));
  chosen.push_back(Line("空层", 0, 0, 1, 1));
  EXPECT_TRUE(HasCADContent(*Drawing, &chosen));
  EXPECT_TRUE(HasCADContent(*Drawing));
  EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(CADIFileTest, ASecondReadDoublesTheObjectsButNotTheLayers) {
  const std::string file = Write("twice.CADI", TwoLayersThreeObjects().Data);
  // A layer of the same name already there keeps its type.
  Drawing->FindOrCreateLayer("kz", 0);
  ASSERT_TRUE(TMXTCADIOperator::LoadFromFile(file, *Drawing, 1));
  ASSERT_TRUE(TMXTCADIOperator::LoadFromFile(file, *Drawing, 1));
  EXPECT_EQ(Drawing->GetLayers()->GetCount(), 2);
  EXPECT_EQ(Drawing->GetEdoCount(), 6);
  EXPECT_EQ(Drawing->GetLayers()->FindLayer("KZ")->GetLayerType(), 0);
  EXPECT_EQ(Drawing->GetLayers()->FindLayer("KZ")->GetCount(), 2);
}

// A layer name is stored behind a length byte: one over 255 GBK bytes fails the save with a
// message and the old file stays; 255 bytes still go.
TEST_F(CADIFileTest, ALayerNameOverTwoHundredFiftyFiveBytesFailsTheSave) {
  std::string longest;
  // Each 墙 takes two bytes in GBK, so 127 of them make 254 and the A brings it to 255. In UTF-8
  // the name is 382 bytes long, so the bound must be taken after conversion.
  for (int i = 0; i < 127; ++i) longest += "墙";
  longest += "A";  // 255 GBK bytes
  const std::string file = Write("kept.CADI", "old");
  Line(longest, 0, 0, 10, 0);
  ASSERT_TRUE(TMXTCADIOperator::SaveToFile(file, false, *Drawing));
  auto copy = NewDrawing(false);
  ASSERT_TRUE(TMXTCADIOperator::LoadFromFile(file, *copy, 1));
  EXPECT_EQ(copy->GetLayers()->GetItem(0)->GetLayerName(), longest);

  const std::string before = base::ReadFileBytes(file);
  Line(longest + "B", 0, 0, 20, 0);
  EXPECT_FALSE(TMXTCADIOperator::SaveToFile(file, false, *Drawing));
  EXPECT_EQ(base::ReadFileBytes(file), before);
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find(file), std::string::npos) << Dialogs->Texts()[0];
  EXPECT_NE(Dialogs->Texts()[0].find("超过255字节"), std::string::npos) << Dialogs->Texts()[0];
  // Through a stream nothing is written.
  base::TMemoryStream stream;
  EXPECT_FALSE(TMXTCADIOperator::SaveToStream(stream, false, *Drawing));
  EXPECT_EQ(stream.Size(), 0);
  // The XML form has no such bound.
  EXPECT_TRUE(TMXTCADIOperator::SaveToFile(file, true, *Drawing));
}

// A file that cannot be read answers false after a message naming it, and the drawing is as
// it was before: layers and objects read before the fault are taken back.
TEST_F(CADIFileTest, FaultyFilesAreRefusedNamedAndLeaveTheDrawingAsItWas) {
  const TCADIBytes good = TwoLayersThreeObjects();
  std::string xmlBadType = kHandXML;
  // The text is the one object with type 1 in the XML, so the first match is the right one; 11 is
  // the length of the part replaced.
  xmlBadType.replace(xmlBadType.find("EDOType=\"1\""), 11, "EDOType=\"5\"");
  std::string xmlNaN = kHandXML;
  // Turns the second line's end x into nan while the rest of the curve text stays well formed.
  xmlNaN.replace(xmlNaN.find("(0,0,0,500"), 10, "(0,0,nan,500");
  // Said is a part of the message expected for the case. The counts are checked against the bytes
  // that remain: 1000 layers are claimed with one given, or two objects with one.
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Said;
  } cases[] = {
      {"version 1.1", TwoLayersThreeObjects("1.1").Data, "版本为“1.1”，只能读取1.0版本的CAD图文件"},
      {"XML version 1.1",
       std::string(kHandXML).replace(std::string(kHandXML).find("Version=\"1.0\""), 13,
                                     "Version=\"1.1\""),
       "版本为“1.1”"},
      {"unknown EDOType",
       TCADIBytes()
           .Text("1.0")
           .Int(1)
           .Layer(1, "A", 1, 0)
           .Int(2)
           .Line(1, 1, 1, "(0,0,1,0,0,None)")
           .Int(7)
           .Int(0)
           .Int(1)
           .Int(1)
           .Float(0)
           .Int(0)
           .Int(0)
           .Data,
       "EDOType=7"},
      {"unknown EDOType (XML)", xmlBadType, "EDOType=5"},
      {"wrong XML root", "<?xml version=\"1.0\"?><YVD Version=\"1.0\"/>", kMsgCADIXMLInvalid},
      {"not XML after all", "<?xml <<<", ""},
      {"unknown layer handle",
       TCADIBytes()
           .Text("1.0")
           .Int(1)
           .Layer(1, "A", 1, 0)
           .Int(1)
           .Line(1, 2, 2, "(0,0,1,0,0,None)")
           .Data,
       ""},
      {"layer type 19", TCADIBytes().Text("1.0").Int(1).Layer(1, "A", 1, 19).Int(0).Data, "类型19"},
      {"layer count past the end", TCADIBytes().Text("1.0").Int(1000).Layer(1, "A", 1, 0).Data,
       "图层数1000"},
      {"object count past the end", good.Data.substr(0, good.Data.size() - 60) + "", ""},
      {"object count over the bytes left",
       TCADIBytes()
           .Text("1.0")
           .Int(1)
           .Layer(1, "A", 1, 0)
           .Int(2)
           .Line(1, 1, 1, "(0,0,1,0,0,None)")
           .Data,
       "图元数2"},
      {"negative version length", TCADIBytes().Int(-3).Data + "1.0", "长度-3"},
      {"coordinate not a number", xmlNaN, ""},
      {"text height out of all measure",
       TCADIBytes()
           .Text("1.0")
           .Int(1)
           .Layer(1, "A", 1, 0)
           .Int(1)
           .Int(1)
           .Int(0xFF)
           .Int(1)
           .Int(1)
           .Text("A")
           .Float(-1e300)
           .Float(0)
           .Int(0)
           .Int(0)
           .Text("0,0")
           .Byte(0)
           .Data,
       "文字"},
      {"line width not a number",
       TCADIBytes()
           .Text("1.0")
           .Int(1)
           .Layer(1, "A", 1, 0)
           .Int(1)
           .Int(0)
           .Int(1)
           .Int(1)
           .Int(1)
           .Float(std::nan(""))
           .Int(0)
           .Text("(0,0,1,0,0,None)")
           .Data,
       "线宽"},
  };
  // What the drawing holds before: a layer the files also name, with an object of its own.
  Line("KZ", 0, 0, 5, 5);
  // The files name this layer as well, so it is given a visible byte of its own, which a refused
  // load has to leave alone.
  Drawing->GetLayers()->FindLayer("KZ")->SetVisible(1);
  // Taken once for the whole loop: anything a refused file left behind would show in this and in
  // the later cases.
  const std::vector<std::string> before = Describe(*Drawing);
  for (const auto& c : cases) {
    Dialogs->ClearRecords();
    const std::string file = Write("bad.CADI", c.Bytes);
    EXPECT_FALSE(TMXTCADIOperator::LoadFromFile(file, *Drawing, 1)) << c.Name;
    EXPECT_EQ(Describe(*Drawing), before) << c.Name;
    EXPECT_EQ(Drawing->GetLayers()->FindLayer("KZ")->GetVisible(), 1) << c.Name;
    ASSERT_EQ(Dialogs->Texts().size(), 1u) << c.Name;
    const std::string said = Dialogs->Texts()[0];
    EXPECT_EQ(said.rfind("CAD图文件[" + file + "]未能读取：", 0), 0u) << c.Name << ": " << said;
    EXPECT_NE(said.find(c.Said), std::string::npos) << c.Name << ": " << said;
  }
  // The drawing's index holds the one object it had.
  EXPECT_EQ(Drawing->QueryIndex({-1e9, -1e9, -1e9, 1e9, 1e9, 1e9}).size(), 1u);
}

TEST_F(CADIFileTest, AMissingFileRaisesAndAShortOneIsRefused) {
  const std::string missing = (Folder / "none.CADI").string();
  try {
    // A missing file raises, unlike a file with bad content, which gives false and a message.
    TMXTCADIOperator::LoadFromFile(missing, *Drawing, 1);
    ADD_FAILURE() << "read a missing file";
  } catch (const EMXTException& e) {
    EXPECT_EQ(std::string(e.what()), "文件[" + missing + "]不存在");
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  EXPECT_FALSE(TMXTCADIOperator::LoadFromFile(Write("short.CADI", "\x03\x00"), *Drawing, 1));
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("short.CADI"), std::string::npos);
  // A stream of fewer than five bytes: its read error reaches the caller.
  base::TMemoryStream shortStream(std::string("<?xm"));
  // The call for a file turns a read error into a false answer and a message; the call for a
  // stream lets it through.
  EXPECT_THROW(TMXTCADIOperator::LoadFromStream(shortStream, *Drawing), base::Exception);
}

}  // namespace
}  // namespace mxt::test
