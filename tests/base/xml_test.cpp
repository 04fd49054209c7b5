/*
 * Builds, saves, loads and edits XML through TXmlDocument and TXmlNode, and checks what is
 * refused. Nodes are handles: a lookup that finds nothing gives a null one, which can still be
 * called and then answers with defaults. A document read from GBK is saved as UTF-8, and failures
 * to load, from bad text to a missing file, raise EXmlError.
 */
#include "base/xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/encoding.h"
#include "base/test_temp_folder.h"

namespace base {
namespace {

TEST(Xml, DocumentRoundTripsThroughAFile) {
  TTestTempFolder temp;
  TXmlDocument doc;
  TXmlNode root = doc.CreateRoot("TavelorixVectorDrawing");
  root.SetAttribute("Version", "1.5");
  // 4200000000 is above the int32 maximum of 2147483647, so the value must stay 64 bits wide both
  // ways.
  root.SetAttributeInt("DrawingWidth", 4200000000LL);
  root.SetAttributeFloat("Scale", 0.1);
  root.SetAttributeBool("Visible", true);
  root.AddChild("Remark").SetText("审核工程 <备注> & \"引号\"");
  TXmlNode layers = root.AddChild("Layers");
  for (const char* name : {"墙", "柱", "梁"})
    layers.AddChild("Layer").SetAttribute("LayerName", name);
  // A parser that drops blank-only text would lose these two spaces.
  root.AddChild("Blank").SetText("  ");

  const std::string path = temp / "drawing.xml";
  doc.SaveToFile(path);
  const std::string text = TTestTempFolder::Read(path);
  // Searching back from position 0 can match only at the very beginning, so the declaration must
  // open the file.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;

  TXmlDocument loaded;
  loaded.LoadFromFile(path);
  const TXmlNode r = loaded.DocumentElement();
  EXPECT_EQ(r.Name(), "TavelorixVectorDrawing");
  EXPECT_EQ(r.Attribute("Version"), "1.5");
  EXPECT_EQ(r.AttributeInt("DrawingWidth", 0), 4200000000LL);
  EXPECT_EQ(r.AttributeFloat("Scale", 0), 0.1);
  EXPECT_TRUE(r.AttributeBool("Visible", false));
  EXPECT_EQ(r.FindChild("Remark").Text(), "审核工程 <备注> & \"引号\"");
  EXPECT_EQ(r.FindChild("Blank").Text(), "  ");
  const TXmlNode l = r.FindChild("Layers");
  ASSERT_EQ(l.ChildCount(), 3);
  EXPECT_EQ(l.Child(1).Attribute("LayerName"), "柱");
  EXPECT_TRUE(l.Child(3).IsNull());
  EXPECT_EQ(loaded.SaveToString(), text);
}

TEST(Xml, AttributesAnswerDefaultsWhenMissingOrMalformed) {
  TXmlDocument doc;
  // A number must take up the whole attribute apart from blanks around it: " 12 " is 12, while
  // "12x" gives the default and not 12. AttributeBool falls back to its default for "12x" in the
  // same way.
  doc.LoadFromString(R"(<a i=" 12 " bad="12x" f="1e-300" t="TRUE" z="0" s=""/>)");
  const TXmlNode a = doc.DocumentElement();
  EXPECT_EQ(a.AttributeInt("i", -1), 12);
  EXPECT_EQ(a.AttributeInt("bad", -1), -1);
  EXPECT_EQ(a.AttributeInt("missing", -1), -1);
  EXPECT_EQ(a.AttributeFloat("f", 0), 1e-300);
  EXPECT_EQ(a.AttributeFloat("bad", 2.5), 2.5);
  EXPECT_TRUE(a.AttributeBool("t", false));
  EXPECT_FALSE(a.AttributeBool("z", true));
  EXPECT_TRUE(a.AttributeBool("bad", true));
  EXPECT_EQ(a.Attribute("s", "default"), "");  // present but empty is not missing
  EXPECT_EQ(a.Attribute("missing", "default"), "default");
  EXPECT_EQ(a.AttributeIndex("f"), 2);
  EXPECT_EQ(a.AttributeIndex("missing"), -1);

  TXmlNode root = doc.DocumentElement();
  // The text written must hold enough digits to give back the very same double, hence the exact
  // comparison. 1.0 / 3 needs 16 digits, and 5e-324 is the smallest double above zero.
  for (const double value :
       {0.1, -123456789.123456789, 1.0 / 3, std::numeric_limits<double>::max(), 5e-324}) {
    root.SetAttributeFloat("v", value);
    EXPECT_EQ(root.AttributeFloat("v", 0), value);
  }
}

TEST(Xml, ChildrenAreAddedFoundAndRemoved) {
  TXmlDocument doc;
  doc.LoadFromString("<root><!-- note --><a/>text<b><c/></b><a/></root>");
  TXmlNode root = doc.DocumentElement();
  EXPECT_EQ(root.ChildCount(), 3);  // elements only
  TXmlNode b = root.FindChild("b");
  // The parent reached from c and the handle b were obtained separately, yet compare equal because
  // they stand for one element.
  EXPECT_EQ(b.FindChild("c").Parent(), b);
  EXPECT_TRUE(root.FindChild("missing").IsNull());
  EXPECT_FALSE(root.RemoveChild(b.FindChild("c")));  // not a direct child
  EXPECT_TRUE(root.RemoveChild(b));
  EXPECT_EQ(root.ChildCount(), 2);
  EXPECT_EQ(root.ChildNodes()[1].Name(), "a");

  TXmlNode none;  // a null handle reads defaults and ignores writes
  EXPECT_EQ(none.Attribute("x", "d"), "d");
  EXPECT_EQ(none.ChildCount(), 0);
  none.SetAttribute("x", "y");
  EXPECT_TRUE(none.AddChild("y").IsNull());
}

TEST(Xml, ReadsGbkDeclaredTextAsUtf8) {
  TTestTempFolder temp;
  // The literal is converted to GBK bytes to match its declared encoding; the expectations below
  // are UTF-8 again.
  const std::string path = temp.Write(
      "settings.xml",
      Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<设置 名称=\"楼层\">首层</设置>"));
  TXmlDocument doc;
  doc.LoadFromFile(path);
  EXPECT_EQ(doc.DocumentElement().Name(), "设置");
  EXPECT_EQ(doc.DocumentElement().Attribute("名称"), "楼层");
  EXPECT_EQ(doc.DocumentElement().Text(), "首层");
  EXPECT_EQ(doc.SaveToString().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

TEST(Xml, ParseErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"<a>\n<b></a>", "line 2"},
      {"<a>\n\n<b x=1/></a>", "line 3"},
      {"<a></a>\n<b/>", "line 2"},
      {"<a>", "line 1"},
  };
  for (const auto& c : cases) {
    TXmlDocument doc;
    try {
      doc.LoadFromString(c.text);
      ADD_FAILURE() << "parsed " << c.text;
    } catch (const EXmlError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
  }
  TXmlDocument doc;
  EXPECT_THROW(doc.LoadFromString(""), EXmlError);
  EXPECT_THROW(doc.LoadFromString("   "), EXmlError);
  EXPECT_THROW(doc.LoadFromFile("/nonexistent/file.xml"), EXmlError);
}

TEST(Xml, OnlyBlanksCommentsAndALeadingDeclarationMayStandOutsideTheRoot) {
  // A declaration counts only at the start, so one behind the root or behind a comment is refused,
  // and CDATA outside the root is refused like plain text.
  const struct {
    const char* text;
    const char* where;
  } refused[] = {
      {"junk<a/>", "line 1"},
      {"<a>\n</a>tail", "line 2"},
      {"<![CDATA[x]]>\n<a/>", "line 1"},
      {"<?xml version=\"1.0\"?>\n<a/>\n<![CDATA[<raw>]]>", "line 3"},
      {"<a/>\n<?xml version=\"1.0\"?>", "line 2"},
      {"<!-- c -->\n<?xml version=\"1.0\"?><a/>", "line 2"},
  };
  for (const auto& c : refused) {
    TXmlDocument doc;
    try {
      doc.LoadFromString(c.text);
      ADD_FAILURE() << "parsed " << c.text;
    } catch (const EXmlError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
  }
  // Blanks and comments around the root are fine, and the document saves the same each time.
  TXmlDocument doc;
  doc.LoadFromString(" \n<!-- c -->\n<a>x</a>\r\n\t<!-- d -->\n ");
  const std::string saved = doc.SaveToString();
  TXmlDocument again;
  again.LoadFromString(saved);
  // The second saving is compared with the first and not with the input, whose blanks around the
  // root need not be kept.
  EXPECT_EQ(again.SaveToString(), saved);
  EXPECT_EQ(again.DocumentElement().Text(), "x");
}

TEST(Xml, IsXMLStreamRecognisesTheStartOfXml) {
  // The UTF-16 rows hold zero bytes, so they need std::string with explicit sizes. The beginning
  // decides: an unclosed tag passes, while an opening bracket followed by a blank, a digit or
  // nothing does not.
  const struct {
    std::string bytes;
    bool xml;
  } cases[] = {
      {"<?xml version=\"1.0\"?><a/>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", true},
      {" \r\n\t<Root/>", true},
      {"<ZEBModel Version=\"2.3.8\">", true},
      {"<_a/>", true},
      {"<!-- comment --><a/>", true},
      {"<设置/>", true},
      {std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12), true},
      {std::string("\xFE\xFF\0<\0a\0/\0>", 10), true},
      {std::string("\0\0\0\x01random", 10), false},
      {"< a/>", false},
      {"<1/>", false},
      {"plain text", false},
      {"<", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsXMLStream(c.bytes), c.xml) << c.bytes;
}

}  // namespace
}  // namespace base
