/*
 * Loads drawings from XML text, checks the items they produce, and saves them again to check the
 * written form. LoadText and SaveText carry the text through memory streams. The version in a
 * document decides which attribute names are looked up and which texts are Base64. After a load,
 * successful or refused, the drawing is back at version 1.5 and saves with short names. Refused
 * documents must also leave the drawing empty and show one message.
 */
#include <gtest/gtest.h>

#include <locale>

#include "base/base64.h"
#include "base/stream.h"
#include "polygon/vde_utils.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"
#include "polygon_test_support.h"

namespace vde {
namespace {

using geom::THVNVector2d;

// Passes the load result through, so callers can expect failure as well. The flag isXML is
// optional and may stay null.
bool LoadText(TVectorDrawing& drawing, const std::string& xml, bool* isXML = nullptr) {
  base::TMemoryStream stream(xml);
  return drawing.LoadFromStream(stream, isXML);
}

std::string SaveText(TVectorDrawing& drawing) {
  base::TMemoryStream stream;
  // The last argument limits the save to the selection; false writes the whole drawing. EXPECT is
  // needed here because the ASSERT macros return without a value and do not compile in a function
  // that returns a string.
  EXPECT_TRUE(drawing.SaveToStream(stream, 1, false));
  return stream.ToString();
}

TEST(VectorXml, ReadsALongNameDocumentAndSavesShortNames) {
  testing::TDrawingTestScope scope;
  // The declaration and the root name differ in letter case from those in the other documents and
  // must still be accepted. Names and notes are plain text here, not Base64.
  const std::string xml = R"(<?XML version="1.0" encoding="UTF-8"?>
<tavelorixvectordrawing Version="1.1" BackColor="16777215" DrawingWidth="400" DrawingHeight="0">
  <Remark>草图</Remark>
  <Layers>
    <Layer LayerID="0" LayerName="0" LayerColor="16777215" LayerVisible="true"/>
    <Layer LayerID="2" LayerName="墙" LayerColor="255" LayerVisible="false"/>
  </Layers>
  <DrawingItems>
    <Item ItemType="2" ID="8" LayerID="2" Color="255" LineWidth="3" LineStyle="1" MarkPos="3"
          MarkSize="200" MarkStyle="0" Line="0,0,1000,0">墙线</Item>
    <Item ItemType="1" ID="9" LayerID="0" Color="0" Text="B=300" Angle="0" FontHeight="10"
          FontName="宋体" FontStyle="1" BackColor="0" Transparent="true" HorzAlignment="0"
          VertAlignment="0" InsertPt="5,5"/>
  </DrawingItems>
</tavelorixvectordrawing>)";
  TVectorDrawing drawing;
  bool isXML = false;
  ASSERT_TRUE(LoadText(drawing, xml, &isXML));
  EXPECT_TRUE(isXML);
  EXPECT_EQ(drawing.DrawingWidth(), 400);
  EXPECT_EQ(drawing.Remark(), "草图");
  ASSERT_EQ(drawing.GetItemCount(), 2);
  // A cast to a reference throws when the item is of another kind, so a wrong type fails the test
  // at once.
  const auto& line = dynamic_cast<const TVectorLine&>(*drawing.GetItem(0));
  EXPECT_EQ(line.ID(), 8);
  EXPECT_EQ(line.Layer()->Name(), "墙");
  EXPECT_EQ(line.Note(), "墙线");
  EXPECT_EQ(line.LineWidth(), 3);
  // MarkPos 3 puts the mark on both ends, and the single MarkStyle and MarkSize serve for both.
  EXPECT_EQ(line.StartMarkStyle(), kMarkArrow);
  EXPECT_EQ(line.EndMarkStyle(), kMarkArrow);
  EXPECT_EQ(line.EndMarkSize(), 200);
  // The document has no such attribute, so the default of -1 remains.
  EXPECT_EQ(line.BlockTypeID(), -1);
  EXPECT_EQ(line.EndPt(), THVNVector2d(1000, 0));
  const auto& text = dynamic_cast<const TVectorText&>(*drawing.GetItem(1));
  EXPECT_EQ(text.Text(), "B=300");  // plain below 1.3
  EXPECT_EQ(text.FontName(), "宋体");
  // The version of the source, 1.1, is not kept; the loaded drawing carries the current one.
  EXPECT_EQ(drawing.Version(), "1.5");
  // The next save is the current form.
  const std::string saved = SaveText(drawing);
  EXPECT_NE(saved.find("Version=\"1.5\""), std::string::npos);
  EXPECT_NE(saved.find("<DI DIT=\"2\" ID=\"8\""), std::string::npos);
  EXPECT_NE(saved.find("LID=\"2\""), std::string::npos);
  // Long names must be gone from the whole text, from the layer list as well as from the items.
  EXPECT_EQ(saved.find("LayerID"), std::string::npos);
  // The name is converted to GBK before the Base64 step; the two bytes are the layer's one
  // character in that encoding.
  EXPECT_NE(saved.find("LayerName=\"" + base::Base64Encode("\xc7\xbd") + "\""), std::string::npos);
}

TEST(VectorXml, ShortDocumentsIgnoreLongNames) {
  testing::TDrawingTestScope scope;
  const std::string xml = R"(<?xml version="1.0"?><TavelorixVectorDrawing Version="1.5">
<Layers><Layer LID="0" LayerName="MA==" LayerColor="0" LayerVisible="1"/>
<Layer LID="4" LayerName="QQ==" LayerColor="0" LayerVisible="1"/></Layers>
<DrawingItems><DI DIT="0" ID="3" LayerID="4" Color="255" IP="1,2" PS="4" PST="0"/></DrawingItems>
</TavelorixVectorDrawing>)";
  TVectorDrawing drawing;
  ASSERT_TRUE(LoadText(drawing, xml));
  ASSERT_EQ(drawing.GetItemCount(), 1);
  // "QQ==" is the Base64 form of "A".
  EXPECT_EQ(drawing.Layers().GetLayer(1)->Name(), "A");
  EXPECT_EQ(drawing.GetItem(0)->Layer()->ID(), 0);  // "LayerID" is not looked up
  // "Color" is a long name too, so its 255 is ignored and the colour stays 0.
  EXPECT_EQ(drawing.GetItem(0)->Color(), 0);
  EXPECT_EQ(drawing.GetItem(0)->BlockTypeID(), -1);
}

TEST(VectorXml, Base64RulesFollowTheVersion) {
  testing::TDrawingTestScope scope;
  const std::string text64 = base::Base64Encode("AB");  // "QUI="
  const std::string font64 = base::Base64Encode("Arial");
  struct Case {
    const char* version;
    std::string text, font;
  };
  // Text is decoded from 1.3 on and the font name from 1.4 on. Before that the Base64 characters
  // are kept as they stand.
  const Case cases[] = {{"1.2", text64, font64}, {"1.3", "AB", font64}, {"1.4", "AB", "Arial"}};
  for (const Case& c : cases) {
    // Both fields are Base64 in each document, so the version is the one thing that differs
    // between the cases.
    const std::string xml =
        std::string("<?xml version=\"1.0\"?><TavelorixVectorDrawing Version=\"") + c.version +
        "\"><DrawingItems><DI DIT=\"1\" ID=\"1\" T=\"" + text64 + "\" FN=\"" + font64 +
        "\" FH=\"10\" IP=\"0,0\"/></DrawingItems>" + "</TavelorixVectorDrawing>";
    TVectorDrawing drawing;
    ASSERT_TRUE(LoadText(drawing, xml)) << c.version;
    const auto& text = dynamic_cast<const TVectorText&>(*drawing.GetItem(0));
    EXPECT_EQ(text.Text(), c.text) << c.version;
    EXPECT_EQ(text.FontName(), c.font) << c.version;
  }
  // A field that is not Base64 is taken as it stands.
  EXPECT_EQ(DecodeXMLText(true, "Arial"), "Arial");
}

TEST(VectorXml, AttributeTexts) {
  struct NumberCase {
    double value;
    const char* text;
  };
  // Values are rounded to six decimals and trailing zeros dropped: 2.0000004 becomes 2.000000 and
  // then "2", and 1e-9 vanishes to "0".
  const NumberCase numbers[] = {
      {2.0000004, "2"}, {1.23456789, "1.234568"}, {-0.5, "-0.5"}, {0, "0"}, {1e-9, "0"}};
  // The decimal point stays "." whatever the locale says.
  struct TCommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The global locale belongs to the whole process, so the old one is kept and put back below. The
  // new locale owns the facet and deletes it.
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new TCommaDecimal));
  // EXPECT lets the test run on after a mismatch. An ASSERT would return early and leave the comma
  // in force for later tests.
  for (const NumberCase& c : numbers) EXPECT_EQ(FormatVDEFloat(c.value), c.text);
  EXPECT_EQ(ParseVDEFloat("2.5"), 2.5);
  std::locale::global(saved);
  // Text that is no number reads as 0, and below a missing second coordinate does too.
  EXPECT_EQ(ParseVDEFloat("abc"), 0);
  EXPECT_EQ(TextToVector("12.5"), THVNVector2d(12.5, 0));
  EXPECT_EQ(VectorToText({1.5, -2}), "1.5,-2");
  // Entries of no vertex and empty entries add nothing; the others are read.
  const geom::THVNVertex2dList vertices = TextToVertices("0,0,0,0;10,0,5,1;;3,3,0,7;20,5,0,0;");
  ASSERT_EQ(vertices.size(), 3u);
  EXPECT_EQ(vertices[1], geom::THVNVertex2d::Arc({10, 0}, geom::THVNArcType::CCW, 5));
  EXPECT_EQ(vertices[2], geom::THVNVertex2d::Line({20, 5}));
  // Writing puts semicolons between entries and none after the last.
  EXPECT_EQ(VerticesToText(vertices), "0,0,0,0;10,0,5,1;20,5,0,0");
}

TEST(VectorXml, EveryKindRoundTrips) {
  testing::TDrawingTestScope scope;
  TVectorDrawing drawing;
  testing::FillEveryKind(drawing);
  drawing.SetRemark("说明");
  drawing.SetBackColor(0x00EEEEEE);
  // Selected before the full save, so that save also shows that a selection does not narrow it
  // when the whole drawing is asked for.
  drawing.SelSet().Add(drawing.GetItem(4));
  const std::string xml = SaveText(drawing);
  // Searching backwards from position 0 can match at the very start alone, so this tests the
  // prefix.
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  TVectorDrawing again;
  ASSERT_TRUE(LoadText(again, xml));
  EXPECT_EQ(again.Remark(), "说明");
  EXPECT_EQ(again.BackColor(), 0x00EEEEEE);
  // Stops the test on a different count, since the loop below uses the same index in both
  // drawings.
  ASSERT_EQ(again.GetItemCount(), drawing.GetItemCount());
  for (int i = 0; i < drawing.GetItemCount(); ++i) {
    testing::ExpectSameItem(*drawing.GetItem(i), *again.GetItem(i));
  }
  // The selection only.
  base::TMemoryStream selected;
  ASSERT_TRUE(drawing.SaveToStream(selected, 1, true));
  TVectorDrawing part;
  // The stream has just been written, so it is set back to its start before it is read.
  selected.SetPosition(0);
  ASSERT_TRUE(part.LoadFromStream(selected));
  ASSERT_EQ(part.GetItemCount(), 1);
  EXPECT_EQ(part.GetItem(0)->ItemType(), kVDIHatch);
  // Both layers are written even though a single item was selected.
  EXPECT_EQ(part.Layers().GetCount(), 2);
}

TEST(VectorXml, BadDocumentsAreRefused) {
  testing::TDrawingTestScope scope;
  // In turn: a root tag cut short, a wrong root name, an unknown item type, an item without a
  // type, and short names under version 1.1, whose documents use the long ones.
  const char* cases[] = {
      "<?xml version=\"1.0\"?><TavelorixVectorDrawing",
      "<?xml version=\"1.0\"?><Drawing Version=\"1.5\"/>",
      "<?xml version=\"1.0\"?><TavelorixVectorDrawing Version=\"1.5\"><DrawingItems>"
      "<DI DIT=\"7\" ID=\"1\"/></DrawingItems></TavelorixVectorDrawing>",
      "<?xml version=\"1.0\"?><TavelorixVectorDrawing Version=\"1.5\"><DrawingItems>"
      "<DI ID=\"1\"/></DrawingItems></TavelorixVectorDrawing>",
      "<?xml version=\"1.0\"?><TavelorixVectorDrawing Version=\"1.1\"><DrawingItems>"
      "<DI DIT=\"0\"/></DrawingItems></TavelorixVectorDrawing>",
  };
  for (const char* xml : cases) {
    TVectorDrawing drawing;
    // Gives the drawing something to lose: the count of 0 below shows that a refused load has
    // cleared the old content.
    drawing.AddItem(std::make_unique<TVectorPoint>(&drawing, 1, 0, THVNVector2d(0, 0), 2, 0));
    // Drops the messages of earlier cases, so the comparison below sees exactly one text per load.
    scope.Dialogs->ClearRecords();
    EXPECT_FALSE(LoadText(drawing, xml)) << xml;
    EXPECT_EQ(scope.Dialogs->Texts(), std::vector<std::string>{"XML格式非法"}) << xml;
    EXPECT_EQ(drawing.GetItemCount(), 0) << xml;
    EXPECT_EQ(drawing.Version(), "1.5") << xml;
    // The failed load leaves the current names for the next save.
    EXPECT_EQ(&drawing.XmlKeys(), &ShortXmlKeys()) << xml;
  }
}

}  // namespace
}  // namespace vde
