// Stream primitives, XML defaults, type codes, checks, rounding, expression-text routines and
// sequence numbers of the platform utility unit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/engine_loader.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {
namespace {

// The error number an action raises, or 0 when it raises nothing.
template <class TCall>
int ErrorNumberOf(TCall&& call, std::string* message = nullptr) {
  // Exceptions of other types pass through and fail the calling test. The message is left
  // untouched when nothing is raised, so callers that compare it start with an empty string.
  try {
    call();
  } catch (const EZEBException& error) {
    if (message) *message = error.Message();
    return error.ErrorNumber();
  }
  return 0;
}

TEST(ZEBUtilsVersion, VersionToInteger) {
  struct TCase {
    const char* Text;
    std::int32_t Value;  // -1: raises
  };
  // Each part fills one byte, with the last part lowest: 2.3.8 is 2*65536 + 3*256 + 8 = 131848.
  // Missing parts are not padded on the right, so 2.1 is 2*256 + 1 = 513. Spaces around a part are
  // ignored, but an empty part, a fourth part or a value above 255 is refused.
  const TCase cases[] = {
      {"2.3.8", 131848},
      {"2.1", 513},
      {"", 0},
      {"  7 ", 7},
      {" 1 . 2 . 3 ", 66051},
      {"255.255.255", 16777215},
      {"1.2.3.4", -1},
      {"256", -1},
      {"1.256.0", -1},
      {"a.b", -1},
      {"2..3", -1},
      {"2.", -1},
      {"-1", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    if (c.Value >= 0) {
      EXPECT_EQ(ZEBUtils::VersionToInteger(c.Text), c.Value);
    } else {
      std::string message;
      EXPECT_EQ(ErrorNumberOf([&] { ZEBUtils::VersionToInteger(c.Text); }, &message), -1);
      // The message quotes the text after trimming, not as it was passed in.
      EXPECT_EQ(message, "非法版本号[" + base::Trim(c.Text) +
                             "]，版本号范围必须为[0,255]，且不允许带Build号");
    }
  }
}

// The argument is changed in place: the trimmed tail is returned and the trimmed head stays
// behind. Spaces around the remaining dots are kept. Without a dot, the whole text is the tail and
// the argument becomes empty.
TEST(ZEBUtilsVersion, SplitLastDot) {
  std::string text = " a . b . c ";
  EXPECT_EQ(ZEBUtils::SplitLastDot(text), "c");
  EXPECT_EQ(text, "a . b");
  std::string single = " x ";
  EXPECT_EQ(ZEBUtils::SplitLastDot(single), "x");
  EXPECT_EQ(single, "");
}

TEST(ZEBUtilsChecks, CheckIdentifier) {
  struct TCase {
    std::string Name;
    int Number;
    std::string Message;
  };
  // Number 0 with an empty message means the name is accepted. A leading digit has its own error,
  // 4, while a name starting with a Chinese character gets the general character error, 2.
  // Reserved words match in either case. The "a%s" row shows that a percent sign in the name
  // reaches the message unharmed.
  const TCase cases[] = {
      {"_a1", 0, ""},
      {"Abc_9", 0, ""},
      {"", 1, "字段名不能为空"},
      {"1abc", 4, "[1abc]错误，字段名只能由字母/下划线开头"},
      {"a b", 2, "[a b]错误，字段名只能包含字母/数字/下划线"},
      {"名称", 2, "[名称]错误，字段名只能包含字母/数字/下划线"},
      {"FALSE", 7, "[FALSE]错误，字段名与保留字冲突"},
      {"true", 7, "[true]错误，字段名与保留字冲突"},
      {std::string(256, 'a'), 27, "[" + std::string(256, 'a') + "]错误，字段名字符串长度必须<=255"},
      {"a%s", 2, "[a%s]错误，字段名只能包含字母/数字/下划线"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string message;
    EXPECT_EQ(ErrorNumberOf([&] { ZEBUtils::CheckIdentifier(c.Name, "字段名"); }, &message),
              c.Number);
    EXPECT_EQ(message, c.Message);
  }
}

TEST(ZEBUtilsChecks, StringLengthCountsGbkBytes) {
  std::string text;
  // 127 characters at two GBK bytes each make 254, so one more letter reaches the limit of 255 and
  // two more exceed it.
  for (int i = 0; i < 127; ++i) text += "中";
  EXPECT_EQ(ErrorNumberOf([&] { ZEBUtils::CheckStringLength(text + "a"); }), 0);
  std::string message;
  EXPECT_EQ(ErrorNumberOf([&] { ZEBUtils::CheckStringLength(text + "ab"); }, &message), 27);
  EXPECT_EQ(message, "字符串长度必须<=255");
}

TEST(ZEBUtilsChecks, RoundTo) {
  // The double nearest to 2.675 lies slightly below it, so plain binary rounding could give 2.67;
  // the decimal result is expected here. Halves move away from zero, which takes -2.5 to -3.
  EXPECT_EQ(ZEBUtils::RoundTo(2, 2.675), 2.68);
  EXPECT_EQ(ZEBUtils::RoundTo(0, -2.5), -3);
  EXPECT_DOUBLE_EQ(ZEBUtils::RoundTo(8, 0.123456785), 0.12345679);
  std::string message;
  EXPECT_EQ(ErrorNumberOf([] { ZEBUtils::RoundTo(9, 1); }, &message), 14);
  EXPECT_EQ(message, "小数位数取值范围为[0, 8]");
  EXPECT_EQ(ErrorNumberOf([] { ZEBUtils::RoundTo(-1, 1); }), 14);
  // Too large a value, NaN and infinity all end in the same range error instead of passing
  // through.
  for (double bad :
       {1e300, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(ErrorNumberOf([bad] { ZEBUtils::RoundTo(2, bad); }, &message), 15);
    EXPECT_EQ(message, "浮点数越界");
  }
}

TEST(ZEBUtilsCodes, DataTypeCategoriesAndMappings) {
  // data type -> category, expression type
  const int table[][3] = {
      {0, 3, 12}, {1, 4, 13},  {2, 1, 10}, {3, 1, 10},  {4, 1, 10},    {5, 1, 10},
      {6, 1, 10}, {7, 2, 11},  {8, 2, 11}, {9, 5, 14},  {10, 3, 12},   {11, 3, 12},
      {12, 6, 0}, {13, 7, 17}, {14, 0, 0}, {127, 0, 0}, {0x82, 1, 10}, {0x8D, 7, 17},
  };
  // The last two rows set the high bit on types 2 and 13 and expect the same results as without
  // it. Unknown types such as 14 and 127 give 0 in both columns.
  for (const auto& row : table) {
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(ZEBUtils::FieldDataTypeCategory(row[0]), row[1]);
    EXPECT_EQ(ZEBUtils::FieldDataTypeToExprType(row[0]), row[2]);
  }
  // expression type -> field data type
  const int back[][2] = {{10, 2},  {20, 2},  {30, 2}, {40, 2}, {11, 7}, {41, 7},  {12, 10},
                         {32, 10}, {13, 1},  {43, 1}, {14, 9}, {24, 9}, {17, 13}, {27, 13},
                         {35, 13}, {45, 13}, {0, 0},  {1, 0},  {15, 0}, {50, 0}};
  // This mapping is not the inverse of the one above: data types 2 to 6 all become 10, but 10
  // leads back only to 2. Codes without a counterpart give 0.
  for (const auto& row : back)
    EXPECT_EQ(ZEBUtils::ExprTypeToFieldDataType(row[0]), row[1]) << row[0];
  // Checks each code from 0 to 63, so a range that is one too wide or too narrow shows up at its
  // edge.
  for (int code = 0; code < 64; ++code)
    EXPECT_EQ(ZEBUtils::IsListType(code),
              code == 2 || (code >= 20 && code <= 24) || (code >= 40 && code <= 44))
        << code;
  // A code without a name gives an empty string, and an unknown name gives -1. Names are looked up
  // without regard to case.
  EXPECT_EQ(ZEBUtils::ExprTypeName(14), "edtDatetime");
  EXPECT_EQ(ZEBUtils::ExprTypeName(17), "");
  EXPECT_EQ(ZEBUtils::ExprTypeByName("EDTRECORDDYNARRAY"), 62);
  EXPECT_EQ(ZEBUtils::ExprTypeByName("edtInt64"), -1);
}

TEST(ZEBUtilsText, GroupsAndStripping) {
  struct TCase {
    const char* Text;
    bool InParentheses;
    const char* Stripped;
  };
  // The opening parenthesis must be closed by the very last one, which "(a) + (b)" fails although
  // it starts and ends with parentheses. One inside quotes does not count. Stripping repeats layer
  // by layer: "((a) )" becomes "(a)" and then "a". Unbalanced text stays as it is.
  const TCase cases[] = {
      {"((a) )", true, "a"},
      {" ( (x + 1) ) ", true, "x + 1"},
      {"(a) + (b)", false, "(a) + (b)"},
      {"(')')", true, "')'"},
      {"(a", false, "(a"},
      {"()", true, ""},
      {"a", false, "a"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ZEBUtils::IsInParentheses(c.Text), c.InParentheses);
    EXPECT_EQ(ZEBUtils::StripParentheses(c.Text), c.Stripped);
  }
  EXPECT_TRUE(ZEBUtils::IsInBrackets(" [a[1]] "));
  // The first bracket closes before the end, so the two groups do not count as one enclosing pair.
  EXPECT_FALSE(ZEBUtils::IsInBrackets("[a] [b]"));
  EXPECT_EQ(ZEBUtils::StripBrackets("[[ x ]]"), "x");
  EXPECT_EQ(ZEBUtils::Parenthesize("a or b"), "(a or b)");
}

TEST(ZEBUtilsText, ParseAllFieldsExcept) {
  struct TCase {
    const char* Text;
    bool Result;
    std::vector<std::string> Names;
  };
  // A bare star succeeds with no names. Comments are skipped, and a quoted name keeps its quotes
  // and its inner comma. Text after the closing bracket, a missing bracket or any other operator
  // makes the parse fail.
  const TCase cases[] = {
      {"*", true, {}},
      {" * - [A, B ,C] ", true, {"A", "B", "C"}},
      {"*-[A]", true, {"A"}},
      {"* /* all */ - [A] // but A", true, {"A"}},
      {"* - [A, 'x,y']", true, {"A", "'x,y'"}},
      {"* - [A] x", false, {}},
      {"* - A", false, {}},
      {"* + [A]", false, {}},
      {"A - [B]", false, {}},
      {"", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<std::string> names;
    EXPECT_EQ(ZEBUtils::ParseAllFieldsExcept(c.Text, names), c.Result);
    // The names are compared only after success, so this test promises nothing about the list
    // after a failed parse.
    if (c.Result) {
      EXPECT_EQ(names, c.Names);
    }
  }
}

TEST(ZEBUtilsText, RemoveComments) {
  // A line comment goes together with its line break, but the space before it stays, which gives
  // "a b". A block comment leaves nothing behind, so its neighbours join into "ab". Braces inside
  // quotes are ordinary text.
  const std::pair<const char*, const char*> cases[] = {
      {"a + b", "a + b"},
      {"a // note\r\nb", "a b"},
      {"a/* x */b", "ab"},
      {"a{x}b", "ab"},
      {"'{not a comment}' + x", "'{not a comment}' + x"},
      {"x // to the end", "x "},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ZEBUtils::RemoveComments(text), expected) << text;
}

TEST(ZEBUtilsText, ReadOperandForwardAndBackward) {
  struct TCase {
    const char* Text;
    int Pos;
    bool Forward;
    bool SkipComments;
    int Start;
    const char* Operand;
    int NextPos;
  };
  // Positions count from 1. Reading forward, Start is the first character of the operand and
  // NextPos the one after it: the seven characters of 'it''s' from 5 lead to 12. Reading backward,
  // both give the position just before the operand: "abc" fills 3 to 5 of "x+abc ", so both are 2.
  // A quoted text, a bracketed group or a comment that is not skipped is read as one piece.
  const TCase cases[] = {
      {"  abc+1", 1, true, false, 3, "abc", 6},
      {"a+b", 2, true, false, 2, "+", 3},
      {"x = 'it''s' and", 5, true, false, 5, "'it''s'", 12},
      {"f(a, (b)) * 2", 2, true, false, 2, "(a, (b))", 10},
      {"T.F[a = 1] > 0", 1, true, false, 1, "T.F[a = 1]", 11},
      {"  /* c */ x", 1, true, true, 11, "x", 12},
      {"  /* c */ x", 1, true, false, 3, "/* c */", 10},
      {"// c\r\nx", 1, true, true, 7, "x", 8},
      {"a / b", 3, true, false, 3, "/", 4},
      {"abc", 4, true, false, 4, "", 4},
      {"x+abc ", 6, false, false, 2, "abc", 2},
      {"x+(a*b)", 7, false, false, 2, "(a*b)", 2},
      {"a = 'q'", 7, false, false, 4, "'q'", 4},
      {"a+", 2, false, false, 1, "+", 1},
      {"   ", 3, false, false, 0, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const ZEBUtils::TOperand result =
        ZEBUtils::ReadOperand(c.Text, c.Pos, c.Forward, c.SkipComments);
    EXPECT_EQ(result.Start, c.Start);
    EXPECT_EQ(result.Operand, c.Operand);
    EXPECT_EQ(result.NextPos, c.NextPos);
  }
}

// A neighbouring operator or comma means the word is not separate. A minus directly before a digit
// reads as a sign, so "-1" leaves the word separate, while "- y" reads as subtraction. A comment
// after the word does not count as an operator, although a single slash does.
TEST(ZEBUtilsText, IsSeparateOperand) {
  // The word "Then" sits at positions 3..6 of every text.
  const std::pair<const char*, bool> cases[] = {
      {"x Then y", true},    {"x Then -1", true},   {"x Then - y", false}, {"x+Then y", false},
      {"x=Then y", false},   {"x Then= 1", false},  {"x Then, y", false},  {"x Then /* c */", true},
      {"x Then // c", true}, {"x Then / 2", false}, {"x Then", true},      {"%xThen", true},
  };
  for (const auto& [text, separate] : cases)
    EXPECT_EQ(ZEBUtils::IsSeparateOperand(text, 3, 6), separate) << text;
}

TEST(ZEBUtilsText, SpacesAndSemicolons) {
  EXPECT_EQ(ZEBUtils::Spaces(3), "   ");
  EXPECT_EQ(ZEBUtils::Spaces(-1), "");
  // Semicolons and white space are removed in any mixture from the end, not just one run of each.
  EXPECT_EQ(ZEBUtils::TrimRightSemicolons("select 1; ;\t\r\n"), "select 1");
  EXPECT_EQ(ZEBUtils::TrimRightSemicolons(";;"), "");
  // Commas inside quotes or parentheses do not split, which leaves three items instead of five.
  EXPECT_EQ(ZEBUtils::SplitToStringList("a,'b,c',(d,e)", ',').size(), 3u);
}

TEST(ZEBUtilsStream, PrimitivesHaveTheirLittleEndianBytes) {
  base::TMemoryStream stream;
  ZEBUtils::WriteShortString(stream, "ab");
  ZEBUtils::WriteString(stream, "中");
  ZEBUtils::WriteString(stream, "");
  ZEBUtils::WriteBytes(stream, std::string("\0\xFF", 2));
  ZEBUtils::WriteInteger(stream, 258);
  ZEBUtils::WriteInt64(stream, -2);
  ZEBUtils::WriteByte(stream, 200);
  ZEBUtils::WriteShortInt(stream, -2);
  ZEBUtils::WriteSmallInt(stream, -2);
  ZEBUtils::WriteWord(stream, 65534);
  ZEBUtils::WriteBoolean(stream, true);
  ZEBUtils::WriteDouble(stream, 1.5);
  // The size of 46 is given because the text contains zero bytes, at which a plain literal would
  // end. The literal is cut after "\x02" since a and b are hex digits and would be read as part of
  // the escape. Short strings carry a one-byte length, the others a four-byte length counting GBK
  // bytes. 258 is 0x0102 and so becomes 02 01 00 00.
  const std::string expected(
      "\x02"
      "ab"
      "\x02\0\0\0\xD6\xD0"
      "\0\0\0\0"
      "\x02\0\0\0\0\xFF"
      "\x02\x01\0\0"
      "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
      "\xC8"
      "\xFE"
      "\xFE\xFF"
      "\xFE\xFF"
      "\x01"
      "\0\0\0\0\0\0\xF8\x3F",
      46);
  EXPECT_EQ(stream.ToString(), expected);

  // The stream holds no type marks, so values must be read in exactly the order they were written.
  stream.SetPosition(0);
  EXPECT_EQ(ZEBUtils::ReadShortString(stream), "ab");
  EXPECT_EQ(ZEBUtils::ReadString(stream), "中");
  EXPECT_EQ(ZEBUtils::ReadString(stream), "");
  EXPECT_EQ(ZEBUtils::ReadBytes(stream), std::string("\0\xFF", 2));
  EXPECT_EQ(ZEBUtils::ReadInteger(stream), 258);
  EXPECT_EQ(ZEBUtils::ReadInt64(stream), -2);
  EXPECT_EQ(ZEBUtils::ReadByte(stream), 200);
  EXPECT_EQ(ZEBUtils::ReadShortInt(stream), -2);
  EXPECT_EQ(ZEBUtils::ReadSmallInt(stream), -2);
  EXPECT_EQ(ZEBUtils::ReadWord(stream), 65534);
  EXPECT_TRUE(ZEBUtils::ReadBoolean(stream));
  EXPECT_EQ(ZEBUtils::ReadDouble(stream), 1.5);
  // The reads above must have used up all 46 bytes; one more has to raise.
  EXPECT_THROW(ZEBUtils::ReadByte(stream), base::EReadError);
}

TEST(ZEBUtilsStream, ShortStringsLongerThan255GbkBytesAreRefusedNotCut) {
  std::string text;
  for (int i = 0; i < 127; ++i) text += "中";  // 254 GBK bytes
  base::TMemoryStream stream;
  ZEBUtils::WriteShortString(stream, text + "a");
  // One length byte plus 255 bytes of text.
  EXPECT_EQ(stream.Size(), 256);
  std::string message;
  // The length has to be checked before the length byte goes out, or a refused string would leave
  // a stray byte that shifts later reads.
  EXPECT_EQ(ErrorNumberOf([&] { ZEBUtils::WriteShortString(stream, text + "ab"); }, &message), 27);
  EXPECT_EQ(message, "字符串长度必须<=255");
  EXPECT_EQ(stream.Size(), 256);  // nothing of it was written
  stream.SetPosition(0);
  EXPECT_EQ(ZEBUtils::ReadShortString(stream), text + "a");
}

TEST(ZEBUtilsStream, DamagedLengthsRaiseBeforeAllocating) {
  // The four-byte lengths are 2147483647, then 5 with only three bytes following, then -1 when
  // read as signed. Each must be compared with what the stream still holds before memory is
  // reserved.
  for (const char* bytes : {"\xFF\xFF\xFF\x7F", "\x05\0\0\0abc", "\xFF\xFF\xFF\xFF"}) {
    // The sizes are explicit because the second text contains zero bytes: four for the length plus
    // three of text make 7.
    base::TMemoryStream stream(std::string(bytes, bytes[0] == '\x05' ? 7 : 4));
    EXPECT_THROW(ZEBUtils::ReadString(stream), base::EReadError);
  }
  // The length byte announces three characters, but only two follow.
  base::TMemoryStream shortText(
      std::string("\x03"
                  "ab"));
  EXPECT_THROW(ZEBUtils::ReadShortString(shortText), base::EReadError);
}

TEST(ZEBUtilsXml, ValuesWithDefaults) {
  base::TXmlDocument document;
  base::TXmlNode root = document.CreateRoot("Settings");
  // A value equal to its default is not stored, and the null node returned tells the caller so.
  EXPECT_TRUE(ZEBUtils::AddIntegerNode(root, "Count", 0, 0).IsNull());
  EXPECT_TRUE(ZEBUtils::AddBooleanNode(root, "Visible", true, true).IsNull());
  EXPECT_FALSE(ZEBUtils::AddIntegerNode(root, "Width", 120, 0).IsNull());
  EXPECT_FALSE(ZEBUtils::AddBooleanNode(root, "Locked", true, false).IsNull());
  EXPECT_FALSE(ZEBUtils::AddStringNode(root, "Title", "标题", "").IsNull());
  ZEBUtils::WriteAttrInteger(root, "Version", 3, 1);
  ZEBUtils::WriteAttrInteger(root, "Level", 1, 1);
  ZEBUtils::WriteAttrBoolean(root, "Shared", false, true);
  ZEBUtils::WriteAttrString(root, "Kind", "", "");
  // Width, Locked and Title were written as child nodes; attributes do not count as children.
  EXPECT_EQ(root.ChildCount(), 3);

  // Goes through text so that the reads below see what was saved, not the nodes still in memory.
  // The root must be fetched again after loading.
  document.LoadFromString(document.SaveToString());
  root = document.DocumentElement();
  EXPECT_EQ(ZEBUtils::ReadNodeInteger(root, "Width", 0), 120);
  // Count was left out on writing, so the reader's own default comes back. Both sides must
  // therefore agree on the default, or a value of 0 turns into -5 as it does here.
  EXPECT_EQ(ZEBUtils::ReadNodeInteger(root, "Count", -5), -5);
  EXPECT_TRUE(ZEBUtils::ReadNodeBoolean(root, "Locked", false));
  EXPECT_TRUE(ZEBUtils::ReadNodeBoolean(root, "Visible", true));
  EXPECT_EQ(ZEBUtils::ReadNodeString(root, "Title", "x"), "标题");
  EXPECT_EQ(ZEBUtils::ReadNodeString(root, "Missing", "x"), "x");
  EXPECT_EQ(ZEBUtils::ReadAttrInteger(root, "Version", 1), 3);
  EXPECT_EQ(ZEBUtils::ReadAttrInteger(root, "Level", 9), 9);
  EXPECT_FALSE(ZEBUtils::ReadAttrBoolean(root, "Shared", true));
  // The empty Kind equalled its default and was not written, so the default given here is
  // returned.
  EXPECT_EQ(ZEBUtils::ReadAttrString(root, "Kind", "k"), "k");
  EXPECT_FALSE(root.HasAttribute("Level"));
}

TEST(ZEBUtilsXml, TextToBoolean) {
  // Case does not matter and a single t is enough, but leading spaces are not trimmed. Neither "1"
  // nor "yes" counts as true.
  const std::pair<const char*, bool> cases[] = {{"True", true},   {"t", true},   {"TRUE", true},
                                                {"False", false}, {"", false},   {"1", false},
                                                {" True", false}, {"yes", false}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ZEBUtils::TextToBoolean(text), value) << text;
}

// ---- Routines over engine records, through the loaded engine ----

std::shared_ptr<IZEBEngine> UtilsEngine() {
  return ZEBEngineUtils::GetEngine("");
}

// Fixture with one table holding a primary key and a _SeqNo field. The tree form adds PID, a
// foreign key that refers to the same table, so a row can name another row as its parent.
struct TSeqTable {
  std::shared_ptr<IZEBModel> Model = UtilsEngine()->CreateModel(false);
  std::shared_ptr<IZEBTable> Table;

  explicit TSeqTable(bool tree) {
    Table = Model->CreateDatabase("DB")->CreateTable("Steps");
    auto& fields = Table->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(TZEBFieldKind::fkNormalData, "_SeqNo", TZEBDataType::dtInteger);
    if (tree) {
      auto parent = fields.Add(TZEBFieldKind::fkForeignKey, "PID");
      // The properties are edited in a local variable, so the change takes effect only through
      // SetProps.
      TZEBFieldSchemaProps props = parent->Props();
      props.RefTableName = "Steps";
      parent->SetProps(props);
    }
    // The schema is finished before the model becomes Ready, and the tests add rows only
    // afterwards.
    Model->SetState(TZEBState::Ready);
  }

  // Follows the row order of the table, which need not be that of a view after an insert in the
  // middle; the flat test reads its view for that case.
  std::vector<int> Numbers() const {
    std::vector<int> numbers;
    for (int i = 0; i < Table->Count(); ++i)
      numbers.push_back(Table->Item(i)->GetAsInteger("_SeqNo"));
    return numbers;
  }
};

TEST(ZEBUtilsSeqNo, FlatTableInsertShiftsTheRowsFromThere) {
  TSeqTable steps(false);
  auto view = steps.Table->View("");
  // The row has to be in the view before ShiftSeqNo is called, and -1 means the end for both
  // calls. Each row takes the number after its predecessor, giving 1 to 4.
  for (int i = 0; i < 4; ++i) {
    auto row = view->Insert(-1, view->NewRecord());
    ZEBUtils::ShiftSeqNo(*view, *row, -1, "");
  }
  EXPECT_EQ(steps.Numbers(), (std::vector<int>{1, 2, 3, 4}));

  // Before the third row: it takes 3, and the third and fourth move to 4 and 5.
  auto inserted = view->Insert(2, view->NewRecord());
  // The position counts from 0 and must be the one used for the insert: index 2 is the third row.
  ZEBUtils::ShiftSeqNo(*view, *inserted, 2, "_SeqNo");
  EXPECT_EQ(inserted->GetAsInteger("_SeqNo"), 3);
  std::vector<int> inViewOrder;
  for (int i = 0; i < view->Count(); ++i)
    inViewOrder.push_back(view->Item(i)->GetAsInteger("_SeqNo"));
  EXPECT_EQ(inViewOrder, (std::vector<int>{1, 2, 3, 4, 5}));

  // At the last position the row simply follows the one before it.
  auto last = view->Insert(-1, view->NewRecord());
  // The view now holds six rows, so the last index is 5. The row before it has number 5, and this
  // one becomes 6.
  ZEBUtils::ShiftSeqNo(*view, *last, view->Count() - 1, "");
  EXPECT_EQ(last->GetAsInteger("_SeqNo"), 6);
}

TEST(ZEBUtilsSeqNo, TreeTableNumbersTheRowsUnderOneParent) {
  TSeqTable steps(true);
  auto view = steps.Table->View("");
  auto root = view->Insert(-1, view->NewRecord());
  ZEBUtils::ShiftSeqNo(*view, *root, -1, "");
  std::vector<std::shared_ptr<IZEBRecord>> children;
  for (int i = 0; i < 3; ++i) {
    auto child = view->NewRecord();
    // The parent must be set before numbering, because it decides which rows are counted together.
    child->SetAsInteger("PID", root->ID());
    // Insert returns the record to go on with, so the variable is replaced before the row is
    // numbered and stored.
    child = view->Insert(-1, child);
    ZEBUtils::ShiftSeqNo(*view, *child, -1, "");
    children.push_back(child);
  }
  auto secondRoot = view->Insert(-1, view->NewRecord());
  ZEBUtils::ShiftSeqNo(*view, *secondRoot, -1, "");
  // In table order: the root is 1, its three children count from 1 to 3 on their own, and the
  // second root continues the top level with 2.
  EXPECT_EQ(steps.Numbers(), (std::vector<int>{1, 1, 2, 3, 2}));
}

TEST(ZEBUtilsSeqNo, TableWithoutTheFieldIsLeftAlone) {
  auto model = UtilsEngine()->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("Plain");
  table->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  model->SetState(TZEBState::Ready);
  auto view = table->View("");
  auto row = view->Insert(-1, view->NewRecord());
  // Numbering is optional for a table: without a _SeqNo field the call has to return quietly.
  EXPECT_NO_THROW(ZEBUtils::ShiftSeqNo(*view, *row, -1, ""));
}

TEST(ZEBUtilsAssign, AssignFieldValueByTargetCategory) {
  auto model = UtilsEngine()->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("T");
  auto& fields = table->Schema()->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  fields.Add(TZEBFieldKind::fkNormalData, "I", TZEBDataType::dtInteger);
  fields.Add(TZEBFieldKind::fkNormalData, "S", TZEBDataType::dtSmallInt);
  fields.Add(TZEBFieldKind::fkNormalData, "F", TZEBDataType::dtFloat);
  fields.Add(TZEBFieldKind::fkNormalData, "L", TZEBDataType::dtInt64);
  fields.Add(TZEBFieldKind::fkNormalData, "T", TZEBDataType::dtString);
  fields.Add(TZEBFieldKind::fkNormalData, "B", TZEBDataType::dtBoolean);
  fields.Add(TZEBFieldKind::fkNormalData, "D", TZEBDataType::dtDateTime);
  fields.Add(TZEBFieldKind::fkExpr, "E", TZEBDataType::dtFloat);
  model->SetState(TZEBState::Ready);
  // Both records belong to one table, so a field can be assigned to itself or to a field of
  // another type without a second schema.
  auto source = table->Append(table->NewRecord());
  auto target = table->Append(table->NewRecord());
  source->SetAsInteger("I", 12);
  source->SetAsFloat("F", 2.5);
  // 1 shifted by 40 does not fit into 32 bits, so a detour through a plain integer would show up
  // in the negated result.
  source->SetAsInt64("L", 1ll << 40);
  source->SetAsString("T", "文本");
  source->SetAsBoolean("B", true);
  source->SetAsDateTime("D", 100.5);
  source->Field("E")->SetExprText("I * 2");

  // Always copies from source to target; the flags choose negation and whether an expression is
  // handed over as text.
  auto assign = [&](const char* from, const char* to, bool negate, bool copyExpression) {
    ZEBUtils::AssignFieldValue(*source->Field(from), *target->Field(to), negate, copyExpression);
  };
  assign("I", "I", true, false);
  EXPECT_EQ(target->GetAsInteger("I"), -12);
  assign("F", "F", true, false);
  EXPECT_EQ(target->GetAsFloat("F"), -2.5);
  assign("L", "L", true, false);
  EXPECT_EQ(target->GetAsInt64("L"), -(1ll << 40));
  assign("I", "T", true, false);  // text is copied, never negated
  EXPECT_EQ(target->GetAsString("T"), "12");
  assign("B", "B", false, false);
  EXPECT_TRUE(target->GetAsBoolean("B"));
  assign("D", "D", false, false);
  EXPECT_EQ(target->GetAsDateTime("D"), 100.5);
  // A date has no negative counterpart here, so the request is refused with number 13 instead of
  // being ignored.
  EXPECT_EQ(ErrorNumberOf([&] { assign("D", "D", true, false); }), 13);
  assign("E", "T", false, true);  // an expression hands over its text
  EXPECT_EQ(target->GetAsString("T"), "I * 2");
  assign("E", "E", false, true);
  // Between two expression fields the text itself is carried over, so the target computes from its
  // own I.
  EXPECT_EQ(target->Field("E")->GetExprText(), "I * 2");
  assign("T", "E", false, false);  // an expression target takes the text as its expression
  EXPECT_EQ(target->Field("E")->GetExprText(), "文本");
  // A value that does not fit the target after negating is refused, not wrapped.
  source->SetAsInteger("S", -32768);
  // -32768 is the lowest 16-bit value; negated it becomes 32768, one above the highest, 32767.
  EXPECT_ANY_THROW(assign("S", "S", true, false));

  source->SetNull("I");
  assign("I", "I", false, false);
  // Null is copied as null and replaces the -12 left by the first assignment.
  EXPECT_TRUE(target->IsNull("I"));
  // The 9 makes a wrong copy visible: the source is still null, so carrying out the assignment
  // would clear it.
  target->SetAsInteger("I", 9);
  source->Field("I")->SetInvalid(true);
  assign("I", "I", false, false);  // an invalid source changes nothing
  EXPECT_EQ(target->GetAsInteger("I"), 9);
}

}  // namespace
}  // namespace zeb
