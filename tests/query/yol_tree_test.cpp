/*
 * Exercises the node tree beneath the statements: splitting text into owned items, joining them
 * again, cloning, extracting, looking up keys and clauses, and recording positions in a map kept
 * apart from the nodes. Small subclasses expose what the tests need to steer or observe, such as
 * the layout of a list, the number of live nodes or the type of a declared variable. Nodes are
 * made through Create, which takes an owner, a text, the offset of that text and a map that may be
 * null. Positions are offset based, so several cases use offsets other than 1 to show that the
 * offset is added or removed correctly.
 */
#include <gtest/gtest.h>

#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_expr_statement.h"
#include "query/yol_object.h"

namespace query {
namespace {

std::vector<std::string> TreeTexts(const TYOLStrings& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Text(i));
  return texts;
}

// A list whose layout the test chooses.
class TTreeLayoutList : public TYOLStrings {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TTreeLayoutList>(); }
  bool ItemsOnSeparateLines() const override { return SeparateLines; }
  // Tests flip this on a list that is already built, so the layout is decided at print time and
  // not while parsing.
  bool SeparateLines = false;
};

// Counts live nodes; makes two children in Initialize and refuses the text "bad".
int gTreeLiveNodes = 0;
class TTreeCountedNode : public TYOLObject {
 public:
  TTreeCountedNode() { ++gTreeLiveNodes; }
  ~TTreeCountedNode() override { --gTreeLiveNodes; }
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TTreeCountedNode>();
  }
  void Initialize(TYOLMapInfos* map) override {
    TYOLObject::Initialize(map);
    // Only a node without an owner makes the list, which stops the recursion: the child added on
    // the next line is owned by that list, leaves its own Children null and adds nothing. One root
    // therefore means two counted nodes, since the list itself is not counted.
    if (!Owner()) Children = Create<TYOLStrings>(this, {}, 0, map);
    if (Children) Children->Add(Create<TTreeCountedNode>(Children.get(), {}, 0, map));
  }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override {
    TYOLObject::Parse(text, map, offset);
    // Thrown after Initialize has already built the child, so the failure hits a node that owns
    // something.
    if (text == "bad") throw EYOLException("坏", offset);
  }
  std::string GetText(int) const override { return {}; }
  std::unique_ptr<TYOLStrings> Children;
};

// A field whose names follow the field-name check.
class TTreeField : public TYOLField {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TTreeField>(); }
  std::string GetText(int indent) const override {
    return Expr().GetText(indent) + (FieldName().empty() ? "" : " AS " + FieldName());
  }
  // Gives Check a rule to apply to the name; the error it raises carries the position recorded for
  // "FieldName".
  void CheckFieldName(std::string_view name, int position) const override {
    YOLParser::CheckFieldName(this, name, position, false);
  }
};

class TTreeDeclaration : public TYOLObject, public IYOLVariableDeclaration {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TTreeDeclaration>();
  }
  std::string GetText(int) const override { return {}; }
  int VariableDataType() const override { return Type; }
  const TYOLObject* FindVariable(std::string_view name, bool& stop) const override {
    stop = false;
    // The name matches with its @ sign, so "n" finds nothing.
    return name == "@n" ? this : nullptr;
  }
  // IsIntegerVariable accepts 0 and refuses 1 in the scope test, which changes this value between
  // two calls.
  int Type = 0;
};

TEST(YOLTree, ParseItemsSplitsAtTopLevelSeparatorsOnly) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Items;
    std::vector<int> Positions;  // at offset 10
  };
  // An item's position is the offset plus the index of its first non-blank character: in "a, (b,
  // c), d" the d has index 11, giving 21. Empty parts between or after commas make no item, and
  // commas inside parentheses, brackets, quotes or comments do not split.
  const TCase cases[] = {
      {"a, (b, c), d", {"a", "(b, c)", "d"}, {10, 13, 21}},
      {"a,,  b,", {"a", "b"}, {10, 15}},
      {"   ", {}, {}},
      {"'x,y', [p,q], /* c, d */ e", {"'x,y'", "[p,q]", "/* c, d */ e"}, {10, 17, 24}},
      {"F(a, G(b, c))", {"F(a, G(b, c))"}, {10}},
  };
  for (const TCase& c : cases) {
    TYOLMapInfos map;
    auto list = TYOLObject::Create<TYOLStrings>(nullptr, c.Text, 10, &map);
    EXPECT_EQ(TreeTexts(*list), c.Items) << c.Text;
    std::vector<int> positions;
    for (int i = 0; i < list->Count(); ++i) {
      positions.push_back(list->Item(i)->GetPosition(&map));
      EXPECT_EQ(list->Item(i)->Owner(), list.get());
    }
    EXPECT_EQ(positions, c.Positions) << c.Text;
  }
}

TEST(YOLTree, JoinTextOnOneLineAndOnSeparateLines) {
  auto list = TYOLObject::Create<TTreeLayoutList>(nullptr, "a, b", 1, nullptr);
  EXPECT_EQ(list->GetText(0), "a, b");
  // A null character as separator prints no separator at all, leaving just the space, or the line
  // break in the other layout.
  EXPECT_EQ(list->JoinText('\0', 0), "a b");
  list->SeparateLines = true;
  EXPECT_EQ(list->GetText(2), "  a,\r\n  b");
  EXPECT_EQ(list->JoinText('\0', 2), "  a\r\n  b");
  list->Clear();
  // An empty list prints nothing, not even its indent.
  EXPECT_EQ(list->GetText(2), "");
}

TEST(YOLTree, JoinShortLinesAndWrappedLists) {
  const std::string block = "SELECT a, b\r\n  FROM T\r\n  WHERE x = 1";
  // Each break and the indent after it shrink to one space. The joined line has 30 characters,
  // which fits in 100; with the limit of 20 below, the block comes back unchanged.
  EXPECT_EQ(YOLParser::JoinShortLines(block, 0, 100), "SELECT a, b FROM T WHERE x = 1");
  EXPECT_EQ(YOLParser::JoinShortLines("  SELECT a\r\n    FROM T\r\n    WHERE x = 1", 2, 90),
            "  SELECT a FROM T WHERE x = 1");
  EXPECT_EQ(YOLParser::JoinShortLines(block, 0, 20), block);
  // Text that is already one line is returned as it is, even when it exceeds the limit.
  EXPECT_EQ(YOLParser::JoinShortLines("SELECT a FROM T", 0, 5), "SELECT a FROM T");

  std::vector<std::string> items;
  // The names run from Field100 to Field139, so each has exactly 8 characters, which the width sum
  // at the end of this test relies on.
  for (int i = 0; i < 40; ++i) items.push_back("Field" + std::to_string(100 + i));
  const std::string text = YOLParser::WrapItems(items, 4, ",\r\n");
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find("\r\n", start);
    // For the last line the count is npos, which makes substr take the rest of the text.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  ASSERT_GT(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("    Field", 0), 0u) << lines[i];
    // The printed line, without the comma the break puts after it, stays below column 100;
    // one more item would have reached it.
    const int width = static_cast<int>(lines[i].size()) - (i + 1 < lines.size() ? 1 : 0);
    EXPECT_LT(width, 100);
    if (i + 1 < lines.size()) {
      // The 2 is the comma and space, the 8 the next name. Nine names give 4 + 9 * 8 + 8 * 2 = 92,
      // and a tenth would make 102.
      EXPECT_GE(width + 2 + 8, 100);
    }
  }
}

TEST(YOLTree, CloneOwnsDistinctCopies) {
  // The comma inside F(x, y) does not split, so there are two items.
  auto list = TYOLObject::Create<TYOLKeyValueItems>(nullptr, "a=1, b=F(x, y)", 1, nullptr);
  std::unique_ptr<TYOLObject> copy = TYOLObject::Clone(*list);
  auto* clone = dynamic_cast<TYOLKeyValueItems*>(copy.get());
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(clone->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(clone->Item(i), list->Item(i));
    EXPECT_EQ(clone->Item(i)->Owner(), clone);
    EXPECT_EQ(clone->KeyValueItem(i)->Index(), i);
  }
  EXPECT_EQ(clone->GetText(0), "a=1, b=F(x, y)");
  // Lookup ignores case and must answer with the clone's own item; a pointer into the source list
  // would fail here.
  EXPECT_EQ(clone->FindKey("B"), clone->KeyValueItem(1));
  clone->KeyValueItem(0)->SetValue("2");
  EXPECT_EQ(list->KeyValueItem(0)->Value(), "1");
  // Assigning a node to itself keeps it.
  clone->Assign(*clone);
  EXPECT_EQ(clone->Count(), 2);
}

TEST(YOLTree, ExtractAndDeleteKeepKeysAndIndexes) {
  auto list = TYOLObject::Create<TYOLKeyValueItems>(nullptr, "a=1, b=2, c, a=3", 1, nullptr);
  auto stranger = TYOLObject::Create<TYOLKeyValueItem>(nullptr, "x=1", 1, nullptr);
  // Extracting a node the list does not hold reports index -1 with no item and leaves the list as
  // it was.
  TYOLExtracted none = list->Extract(stranger.get());
  EXPECT_EQ(none.Index, -1);
  EXPECT_EQ(none.Item, nullptr);
  EXPECT_EQ(list->Count(), 4);

  // Repeated keys: the item that took the key first answers it.
  EXPECT_EQ(list->FindKey("A")->Value(), "1");
  list->Delete(0);
  ASSERT_EQ(list->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->KeyValueItem(i)->Index(), i);
  // With the first a gone, the key passes to the later item that repeats it, so a=3 answers now.
  EXPECT_EQ(list->FindKey("a")->Value(), "3");
  EXPECT_EQ(list->GetText(0), "b=2, c, a=3");

  TYOLObject* b = list->Item(0);
  // Extract hands ownership to the caller: the node keeps its address but loses its owner and its
  // index, its key no longer answers, and the items behind it move up by one.
  TYOLExtracted taken = list->Extract(b);
  EXPECT_EQ(taken.Index, 0);
  EXPECT_EQ(taken.Item.get(), b);
  EXPECT_EQ(taken.Item->Owner(), nullptr);
  EXPECT_EQ(static_cast<TYOLKeyValueItem*>(taken.Item.get())->Index(), -1);
  EXPECT_EQ(list->FindKey("b"), nullptr);
  EXPECT_EQ(list->KeyValueItem(0)->Index(), 0);
  EXPECT_EQ(list->KeyValueItem(1)->Index(), 1);
  // The result tells whether there was anything to clear, so the second call on the emptied list
  // returns false.
  EXPECT_TRUE(list->ClearItems());
  EXPECT_EQ(list->FindKey("c"), nullptr);
  EXPECT_FALSE(list->ClearItems());
}

TEST(YOLTree, KeyValueItemsReadTheFirstEqualsOutsideGroups) {
  struct TCase {
    const char* Text;
    const char* Key;
    const char* Value;
    const char* Printed;
  };
  // Key and value are trimmed. An equals sign inside brackets belongs to the key, as in "[a=b]=c",
  // and a text without one is all key and prints without a trailing sign.
  const TCase cases[] = {
      {" Key = F(a = b) ", "Key", "F(a = b)", "Key=F(a = b)"},
      {"[a=b]=c", "[a=b]", "c", "[a=b]=c"},
      {"Name", "Name", "", "Name"},
      {"k = 'x=y'", "k", "'x=y'", "k='x=y'"},
  };
  for (const TCase& c : cases) {
    auto item = TYOLObject::Create<TYOLKeyValueItem>(nullptr, c.Text, 1, nullptr);
    EXPECT_EQ(item->Key(), c.Key) << c.Text;
    EXPECT_EQ(item->Value(), c.Value) << c.Text;
    EXPECT_EQ(item->GetText(2), std::string("  ") + c.Printed);
  }
}

TEST(YOLTree, ClauseTextRunsBetweenHeaderTokens) {
  const std::string text = "SELECT a, b FROM T WHERE x = 1";
  // The same text is read as if it began at 1 and at 101. Token positions shift along, and
  // GetClauseText needs the offset to turn them back into indexes of the text.
  for (const int offset : {1, 101}) {
    TYOLTokens tokens;
    const int shift = offset - 1;
    // The end is one past the word: SELECT fills 1 to 6, so its clause lies between 7 and the next
    // token's start at 13, trimmed to "a, b". The last clause runs to the end of the text.
    tokens.Add("select", 1 + shift, 7 + shift);
    tokens.Add("From", 13 + shift, 17 + shift);
    tokens.Add("WHERE", 20 + shift, 25 + shift);
    EXPECT_EQ(tokens.GetClauseText(text, "SELECT", offset), "a, b");
    EXPECT_EQ(tokens.GetClauseText(text, "from", offset), "T");
    EXPECT_EQ(tokens.GetClauseText(text, "Where", offset), "x = 1");
    EXPECT_EQ(tokens.GetClauseText(text, "ORDER", offset), "");
    // Names are stored in upper case, whatever the case they were added or looked up in.
    EXPECT_EQ(tokens.Find("from")->Name(), "FROM");
    // Deleting a token renumbers those after it, so WHERE moves from index 2 to 1.
    tokens.Delete(0);
    EXPECT_EQ(tokens.Item(0).Index(), 0);
    EXPECT_EQ(tokens.Item(1).Name(), "WHERE");
    EXPECT_EQ(tokens.Item(1).Index(), 1);
    EXPECT_EQ(tokens.Find("SELECT"), nullptr);
  }
}

TEST(YOLTree, ANodeWhoseParseFailsGoesWithItsChildren) {
  TYOLMapInfos map;
  try {
    TYOLObject::Create<TTreeCountedNode>(nullptr, "bad", 7, &map);
    FAIL() << "no error";
  } catch (const EYOLException& e) {
    EXPECT_EQ(e.Position(), 7);
  }
  // Both the root and the child made before the throw must be gone; a leaked one would also upset
  // the count of 2 expected next.
  EXPECT_EQ(gTreeLiveNodes, 0);
  auto good = TYOLObject::Create<TTreeCountedNode>(nullptr, "good", 7, &map);
  EXPECT_EQ(gTreeLiveNodes, 2);
  good.reset();
  EXPECT_EQ(gTreeLiveNodes, 0);
}

TEST(YOLTree, MapInfosRecordPositionsAndNamedParts) {
  TYOLMapInfos map;
  auto node = TYOLObject::Create<TYOLString>(nullptr, " \r\n  abc", 5, &map);
  // The blanks and the line break fill indexes 0 to 4, so abc starts at 5 and the position is 5 +
  // 5 = 10. Without a map the answer is 0, the same as for a part that was never recorded.
  EXPECT_EQ(node->GetPosition(&map), 10);
  EXPECT_EQ(node->GetPosition(nullptr), 0);
  node->SetPosition(&map, "fromtablename", 30);
  // Part names are matched without regard to case.
  EXPECT_EQ(node->GetPosition(&map, "FromTableName"), 30);
  EXPECT_EQ(node->GetPosition(&map, "AliasName"), 0);

  // Registering again gives a fresh info at position 0.
  TYOLMapInfo& fresh = map.Register(*node);
  EXPECT_EQ(&fresh, map.Find(*node));
  EXPECT_EQ(node->GetPosition(&map), 0);
  EXPECT_EQ(node->GetPosition(&map, "FromTableName"), 0);
  // The fresh info replaces the old one for this node and does not add a second entry.
  EXPECT_EQ(map.Count(), 1);

  // A node without an entry gets one when a position is set.
  auto other = TYOLObject::Create<TYOLString>(nullptr, "x", 1, nullptr);
  EXPECT_EQ(map.Find(*other), nullptr);
  other->SetPosition(&map, {}, 4);
  EXPECT_EQ(other->GetPosition(&map), 4);
  map.Remove(*other);
  EXPECT_EQ(other->GetPosition(&map), 0);
  map.ClearAll();
  EXPECT_EQ(map.Count(), 0);
}

TEST(YOLTree, FieldsCheckTheirNameAtItsPositionAndCopyTheirExpression) {
  TYOLMapInfos map;
  auto field = TYOLObject::Create<TTreeField>(nullptr, {}, 0, &map);
  field->SetFieldName(" 1x ");
  field->Expr().SetText("@a + 1");
  // Set by hand because the field was created from empty text; the 12 must come back in the
  // exception.
  field->SetPosition(&map, "FieldName", 12);
  try {
    field->Check("", nullptr, &map);
    FAIL() << "no error";
  } catch (const EYOLException& e) {
    // The message shows the trimmed name, without the blanks passed to SetFieldName.
    EXPECT_EQ(e.Message(), "[1x]错误，字段名只能由字母/下划线开头");
    EXPECT_EQ(e.Position(), 12);
  }

  struct TCase {
    const char* Name;
    const char* Source;
    const char* Expr;
    bool Renamed;
  };
  // Total over the source Qty counts as renamed. The pair qty and Qty does not, so a difference in
  // case is no rename, nor does a name without a source count.
  const TCase cases[] = {{"Total", "Qty", "Qty * 2", true},
                         {"qty", "Qty", "T.Qty", false},
                         {"", "", "Qty", false},
                         {"Total", "", "", false}};
  // One field serves all cases, so each round sets all three values. The last round leaves the
  // name Total, which the clone checks below depend on.
  for (const TCase& c : cases) {
    field->SetFieldName(c.Name);
    field->SetSourceFieldName(c.Source);
    field->Expr().SetText(c.Expr);
    EXPECT_EQ(field->IsRenamedExpression(), c.Renamed) << c.Name;
  }

  std::unique_ptr<TYOLObject> copy = TYOLObject::Clone(*field);
  auto* clone = dynamic_cast<TTreeField*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->FieldName(), "Total");
  EXPECT_NE(&clone->Expr(), &field->Expr());
  // The copied expression must point to the clone; if it still named the source field as owner, it
  // would dangle once that field is gone.
  EXPECT_EQ(clone->Expr().Owner(), clone);
  clone->Clear();
  EXPECT_EQ(clone->FieldName(), "");
  EXPECT_EQ(field->FieldName(), "Total");
}

TEST(YOLTree, VariableScopeWalksToTheDeclaration) {
  auto declaration = TYOLObject::Create<TTreeDeclaration>(nullptr, {}, 0, nullptr);
  // The declaration is the owner of the list, and the list owns its item, so the lookup climbs
  // from item to list to declaration. The test holds both pointers, and the list is destroyed
  // first because it was declared last.
  auto user = TYOLObject::Create<TYOLStrings>(declaration.get(), "x", 1, nullptr);
  const TYOLObject* item = user->Item(0);
  EXPECT_EQ(item->FindVariableInScope("@n"), declaration.get());
  EXPECT_EQ(item->FindVariableInScope("n"), nullptr);
  EXPECT_TRUE(YOLParser::IsIntegerVariable(item, "@n"));
  declaration->Type = 1;
  EXPECT_FALSE(YOLParser::IsIntegerVariable(item, "@n"));
  // A name without a declaration is not an integer variable and raises no error.
  EXPECT_FALSE(YOLParser::IsIntegerVariable(item, "@m"));
}

}  // namespace
}  // namespace query
