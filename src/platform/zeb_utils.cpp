/*
 * Gathers helpers for texts, binary streams, XML nodes, type codes, fields and views. The text
 * part rests on the span functions, which measure the content between a quote or bracket and its
 * partner; splitting and operand reading jump over such a pair by span + 2 characters, so
 * delimiters inside it do not count. Writers and readers come in pairs that must agree on width,
 * encoding and default value. The one piece of changing shared state is an atomic counter of
 * field-name changes; the rest works on its arguments.
 */
#include "platform/zeb_utils.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "base/encoding.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/zeb_exception.h"

namespace zeb {

namespace {
// Grows by one with each noted change, so two equal readings mean that no change was noted between
// them.
std::atomic<std::uint64_t> gFieldNamesGeneration{0};
}  // namespace

std::uint64_t FieldNamesGeneration() noexcept {
  return gFieldNamesGeneration.load(std::memory_order_acquire);
}

void NoteFieldNamesChanged() noexcept {
  // Call this after the names have been changed: the release half pairs with the acquire load in
  // FieldNamesGeneration, so a thread that sees the new number also sees the writes made before
  // it.
  gFieldNamesGeneration.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace zeb

namespace zeb::ZEBUtils {

namespace {

constexpr char kQuote = '\'';

// Positions are 1-based throughout, as in the rest of the platform's text routines.
char At(std::string_view text, int pos) {
  // There is no range check here; a position outside 1..size reads outside the text, so callers
  // test the bounds first.
  return text[static_cast<std::size_t>(pos - 1)];
}

bool OnChar(std::string_view text, int pos, char c) {
  return pos >= 1 && pos <= static_cast<int>(text.size()) && At(text, pos) == c;
}

// Returns the number of characters strictly between the pair, or -1 when pos is not on the
// starting character. For "(a(b)c)" from 1 the depth goes 1, 2, 1, 0 at position 7, which gives 7
// - 1 - 1 = 5. Just the one kind of group is counted; other brackets are ordinary characters.
int GroupSpan(std::string_view text, int pos, bool forward, char open, char close) {
  const int size = static_cast<int>(text.size());
  if (!OnChar(text, pos, forward ? open : close)) return -1;
  // Scanning backwards swaps the roles: a closing character then goes deeper and an opening one
  // comes back out.
  const char deeper = forward ? open : close;
  const char shallower = forward ? close : open;
  const int step = forward ? 1 : -1;
  int depth = 1;
  int i = pos + step;
  while (i >= 1 && i <= size) {
    const char c = At(text, i);
    if (c == kQuote) {
      // Jumps over a quoted text so that brackets inside it do not count. In "(')')" the quote at
      // 2 has span 1, so the scan resumes at 2 + 3 = 5, on the real closing parenthesis. An
      // unterminated quote moves i out of range and ends the loop.
      i += step * (QuoteSpan(text, i, forward) + 2);
      continue;
    }
    if (c == deeper) {
      ++depth;
    } else if (c == shallower && --depth == 0) {
      return forward ? i - pos - 1 : pos - i - 1;
    }
    i += step;
  }
  // The partner was not found: everything up to the end of the text in the scanning direction
  // counts as content.
  return forward ? size - pos : pos - 1;
}

// Position just after the pair that starts at `pos`, or size + 1 when it is unterminated.
int SkipPair(std::string_view text, int pos, int span) {
  // An unterminated pair has no closing character to step over, hence the cap: a quote followed by
  // ab has span 2 in a text of size 3, and 1 + 2 + 2 = 5 is cut to 4.
  return std::min(pos + span + 2, static_cast<int>(text.size()) + 1);
}

}  // namespace

// Returns the raw length between the quotes, with a doubled quote counted as two characters:
// 'a''b' gives 4. An empty literal gives 0, which differs from the -1 for a position that is not
// on a quote.
int QuoteSpan(std::string_view text, int pos, bool forward) {
  const int size = static_cast<int>(text.size());
  if (!OnChar(text, pos, kQuote)) return -1;
  if (forward) {
    for (int i = pos + 1; i <= size; ++i) {
      if (At(text, i) != kQuote) continue;
      if (i < size && At(text, i + 1) == kQuote) {
        ++i;  // doubled quote: part of the content
        continue;
      }
      return i - pos - 1;
    }
    return size - pos;
  }
  for (int i = pos - 1; i >= 1; --i) {
    if (At(text, i) != kQuote) continue;
    // Mirror of the forward case: two adjacent quotes are content and are stepped over together.
    // The test i > 1 keeps the look at the preceding character inside the text.
    if (i > 1 && At(text, i - 1) == kQuote) {
      --i;
      continue;
    }
    return pos - i - 1;
  }
  return pos - 1;
}

int ParenSpan(std::string_view text, int pos, bool forward) {
  return GroupSpan(text, pos, forward, '(', ')');
}

int BracketSpan(std::string_view text, int pos, bool forward) {
  return GroupSpan(text, pos, forward, '[', ']');
}

// Splits at top-level delimiters and trims the parts, keeping their quotes and brackets:
// "a,(b,c),'d,e'" with a comma gives a, (b,c) and 'd,e'. An empty text gives no parts at all, but
// "a," gives two, the second one empty.
std::vector<std::string> SplitToArray(std::string_view text, const TCharSet& delimiters) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  const int size = static_cast<int>(text.size());
  int partStart = 1;
  int i = 1;
  while (i <= size) {
    const char c = At(text, i);
    if (c == kQuote) {
      // The tests for a quote, "[" and "(" come before the delimiter test, so these characters do
      // not split even when they are in the set.
      i = SkipPair(text, i, QuoteSpan(text, i, true));
    } else if (c == '[') {
      i = SkipPair(text, i, BracketSpan(text, i, true));
    } else if (c == '(') {
      i = SkipPair(text, i, ParenSpan(text, i, true));
    } else if (delimiters[static_cast<unsigned char>(c)]) {
      parts.push_back(base::Trim(text.substr(partStart - 1, i - partStart)));
      partStart = ++i;
    } else {
      ++i;
    }
  }
  // The last part has no delimiter behind it and is added here. After a trailing delimiter
  // partStart is size + 1, which substr accepts and answers with an empty text.
  parts.push_back(base::Trim(text.substr(partStart - 1)));
  return parts;
}

std::vector<std::string> SplitToArray(std::string_view text, char delimiter) {
  TCharSet delimiters;
  // A plain char may be negative for bytes above 127; the cast turns it into an index within
  // 0..255.
  delimiters.set(static_cast<unsigned char>(delimiter));
  return SplitToArray(text, delimiters);
}

}  // namespace zeb::ZEBUtils

namespace zeb::ZEBUtils {

// ---- Binary stream primitives ----

namespace {

// Built on the first call and shared afterwards. The set holds ASCII characters alone, so the
// bytes of a Chinese character are not in it.
const TCharSet& IdentifierChars() {
  static const TCharSet chars = [] {
    TCharSet set;
    for (int c = 'a'; c <= 'z'; ++c) set.set(c);
    for (int c = 'A'; c <= 'Z'; ++c) set.set(c);
    for (int c = '0'; c <= '9'; ++c) set.set(c);
    set.set('_');
    return set;
  }();
  return chars;
}

// An empty text passes, so a caller that needs a number must test for emptiness itself, as
// VersionToInteger does.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The primitives are base's little-endian reader and writer; this layer adds the GBK
// conversion of 8-bit texts and the platform's own error for an over-long short string.

void WriteString(base::TStream& stream, std::string_view text) {
  base::TBinaryWriter(stream).WriteString(base::Utf8ToGbk(text));
}

std::string ReadString(base::TStream& stream) {
  return base::GbkToUtf8(base::TBinaryReader(stream).ReadString());
}

void WriteShortString(base::TStream& stream, std::string_view text) {
  const std::string bytes = base::Utf8ToGbk(text);
  // The limit applies to the converted bytes: 100 common Chinese characters take 300 bytes in
  // UTF-8 but 200 in GBK and pass. The check precedes the writer, so a refused text leaves nothing
  // in the stream.
  if (bytes.size() > 255) ZEBException::RaiseError("字符串长度必须<=255", 27);
  base::TBinaryWriter(stream).WriteShortString(bytes);
}

std::string ReadShortString(base::TStream& stream) {
  return base::GbkToUtf8(base::TBinaryReader(stream).ReadShortString());
}

void WriteBytes(base::TStream& stream, std::string_view bytes) {
  // Uses the same writer call as WriteString but without the GBK conversion. Such data must be
  // read with ReadBytes, because ReadString would convert the bytes as if they were text.
  base::TBinaryWriter(stream).WriteString(bytes);
}

std::string ReadBytes(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadString();
}

// The fixed-width writers below add no type mark of their own, so a reader must ask for the same
// widths in the same order as they were written.
void WriteInteger(base::TStream& stream, std::int32_t value) {
  base::TBinaryWriter(stream).WriteInt32(value);
}
std::int32_t ReadInteger(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadInt32();
}
void WriteInt64(base::TStream& stream, std::int64_t value) {
  base::TBinaryWriter(stream).WriteInt64(value);
}
std::int64_t ReadInt64(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadInt64();
}
void WriteByte(base::TStream& stream, std::uint8_t value) {
  base::TBinaryWriter(stream).WriteUInt8(value);
}
std::uint8_t ReadByte(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadUInt8();
}
void WriteShortInt(base::TStream& stream, std::int8_t value) {
  base::TBinaryWriter(stream).WriteInt8(value);
}
std::int8_t ReadShortInt(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadInt8();
}
void WriteSmallInt(base::TStream& stream, std::int16_t value) {
  base::TBinaryWriter(stream).WriteInt16(value);
}
std::int16_t ReadSmallInt(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadInt16();
}
void WriteWord(base::TStream& stream, std::uint16_t value) {
  base::TBinaryWriter(stream).WriteUInt16(value);
}
std::uint16_t ReadWord(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadUInt16();
}
void WriteBoolean(base::TStream& stream, bool value) {
  base::TBinaryWriter(stream).WriteBoolean(value);
}
bool ReadBoolean(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadBoolean();
}
void WriteDouble(base::TStream& stream, double value) {
  base::TBinaryWriter(stream).WriteDouble(value);
}
double ReadDouble(base::TStream& stream) {
  return base::TBinaryReader(stream).ReadDouble();
}

// ---- XML ----

namespace {

const char* BooleanText(bool value) {
  return value ? "True" : "False";
}

}  // namespace

// Looks at the first character alone: "True" and "t" are true, while "1", an empty text and "
// True" with its leading blank are false.
bool TextToBoolean(std::string_view text) {
  return !text.empty() && (text[0] == 'T' || text[0] == 't');
}

// The default covers an absent child only. A child that exists with an empty text reads as false,
// even when the default is true.
bool ReadNodeBoolean(const base::TXmlNode& node, std::string_view name, bool defaultValue) {
  const base::TXmlNode child = node.FindChild(name);
  return child ? TextToBoolean(child.Text()) : defaultValue;
}

std::string ReadNodeString(const base::TXmlNode& node, std::string_view name,
                           std::string_view defaultValue) {
  const base::TXmlNode child = node.FindChild(name);
  return child ? child.Text() : std::string(defaultValue);
}

std::int32_t ReadNodeInteger(const base::TXmlNode& node, std::string_view name,
                             std::int32_t defaultValue) {
  const base::TXmlNode child = node.FindChild(name);
  // As with the other readers, the default replaces an absent child and not an empty one, whose
  // text still goes to StrToInt.
  return child ? base::StrToInt(base::Trim(child.Text())) : defaultValue;
}

base::TXmlNode AddBooleanNode(base::TXmlNode& node, std::string_view name, bool value,
                              bool defaultValue) {
  return AddStringNode(node, name, BooleanText(value), BooleanText(defaultValue));
}

base::TXmlNode AddStringNode(base::TXmlNode& node, std::string_view name, std::string_view value,
                             std::string_view defaultValue) {
  // A value equal to the default is left out and an empty node is returned, so test the result
  // before using it. The reader must pass the same default: True omitted under default True would
  // come back as false from a read with default False.
  if (value == defaultValue) return {};
  base::TXmlNode child = node.AddChild(name);
  child.SetText(value);
  return child;
}

base::TXmlNode AddIntegerNode(base::TXmlNode& node, std::string_view name, std::int32_t value,
                              std::int32_t defaultValue) {
  if (value == defaultValue) return {};
  // The numbers have been compared already, so the empty default is there just to let the digits
  // through: value 0 with default 5 adds a child with the text "0".
  return AddStringNode(node, name, base::IntToStr(value), {});
}

bool ReadAttrBoolean(const base::TXmlNode& node, std::string_view name, bool defaultValue) {
  return node.HasAttribute(name) ? TextToBoolean(node.Attribute(name)) : defaultValue;
}

std::string ReadAttrString(const base::TXmlNode& node, std::string_view name,
                           std::string_view defaultValue) {
  return node.HasAttribute(name) ? node.Attribute(name) : std::string(defaultValue);
}

std::int32_t ReadAttrInteger(const base::TXmlNode& node, std::string_view name,
                             std::int32_t defaultValue) {
  return node.HasAttribute(name) ? base::StrToInt(base::Trim(node.Attribute(name))) : defaultValue;
}

void WriteAttrBoolean(base::TXmlNode& node, std::string_view name, bool value, bool defaultValue) {
  // As with the child nodes, the default is not stored. An attribute the node already carries is
  // left as it is when the value equals the default.
  if (value != defaultValue) node.SetAttribute(name, BooleanText(value));
}

void WriteAttrString(base::TXmlNode& node, std::string_view name, std::string_view value,
                     std::string_view defaultValue) {
  if (value != defaultValue) node.SetAttribute(name, value);
}

void WriteAttrInteger(base::TXmlNode& node, std::string_view name, std::int32_t value,
                      std::int32_t defaultValue) {
  if (value != defaultValue) node.SetAttribute(name, base::IntToStr(value));
}

// ---- Data-type codes ----

namespace {

struct TExprTypeName {
  int Code;
  const char* Name;
};

constexpr TExprTypeName kExprTypeNames[] = {
    {edtUnknown, "edtUnknown"},
    {edtNull, "edtNull"},
    {edtNullList, "edtNullList"},
    {edtInteger, "edtInteger"},
    {edtFloat, "edtFloat"},
    {edtString, "edtString"},
    {edtBoolean, "edtBoolean"},
    {edtDatetime, "edtDatetime"},
    {edtIntegerList, "edtIntegerList"},
    {edtFloatList, "edtFloatList"},
    {edtStringList, "edtStringList"},
    {edtBooleanList, "edtBooleanList"},
    {edtDatetimeList, "edtDatetimeList"},
    {edtModel, "edtModel"},
    {edtDatabase, "edtDatabase"},
    {edtTable, "edtTable"},
    {edtRecord, "edtRecord"},
    {edtField, "edtField"},
    {edtData, "edtData"},
    {edtView, "edtView"},
    {edtDatabaseDynArray, "edtDatabaseDynArray"},
    {edtTableDynArray, "edtTableDynArray"},
    {edtRecordDynArray, "edtRecordDynArray"},
};

}  // namespace

// A code without a row in the table gives an empty text, not an error.
std::string ExprTypeName(int exprType) {
  for (const auto& entry : kExprTypeNames)
    if (entry.Code == exprType) return entry.Name;
  return {};
}

// Letter case is ignored. A name that is not in the table gives -1, so test the result before
// using it as a type code.
int ExprTypeByName(std::string_view name) {
  for (const auto& entry : kExprTypeNames)
    if (base::SameText(entry.Name, name)) return entry.Code;
  return -1;
}

// Groups field types by how their values are handled; FieldDataTypeToExprType and AssignFieldValue
// both switch on the result, so a changed category number must be changed there too.
int FieldDataTypeCategory(int dataType) {
  // The mask drops bit 7 and everything above it, so 0x82 is treated as type 2 and lands in
  // category 1.
  switch (dataType & 0x7F) {
    case 1:
      return 4;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      return 1;
    case 7:
    case 8:
      return 2;
    case 9:
      return 5;
    // Type 0 is grouped with 10 and 11, so category 0 is left for codes that have no case here.
    case 0:
    case 10:
    case 11:
      return 3;
    case 12:
      return 6;
    case 13:
      return 7;
    default:
      return 0;
  }
}

int FieldDataTypeToExprType(int dataType) {
  switch (FieldDataTypeCategory(dataType)) {
    case 1:
      return edtInteger;
    case 2:
      return edtFloat;
    case 3:
      return edtString;
    case 4:
      return edtBoolean;
    case 5:
      return edtDatetime;
    case 7:
      return edtInt64;
    // Categories 6 and 0 have no expression type of their own and end up here.
    default:
      return edtUnknown;
  }
}

// In the groups starting at 10, 20, 30 and 40 the same offset gives the same field type: 11, 21,
// 31 and 41 all give 7. The result for 13 breaks the pattern, with 17, 27, 35 and 45. This does
// not undo FieldDataTypeToExprType, which merges field types 2 to 6 into one.
int ExprTypeToFieldDataType(int exprType) {
  switch (exprType) {
    case 10:
    case 20:
    case 30:
    case 40:
      return 2;
    case 11:
    case 21:
    case 31:
    case 41:
      return 7;
    case 12:
    case 22:
    case 32:
    case 42:
      return 10;
    case 13:
    case 23:
    case 33:
    case 43:
      return 1;
    case 14:
    case 24:
    case 34:
    case 44:
      return 9;
    case 17:
    case 27:
    case 35:
    case 45:
      return 13;
    default:
      return 0;
  }
}

bool IsListType(int exprType) {
  return exprType == edtNullList || (exprType >= 20 && exprType <= 24) ||
         (exprType >= 40 && exprType <= 44);
}

// ---- Versions, identifiers, lengths, rounding ----

std::string SplitLastDot(std::string& text) {
  // Shortens the argument in place: "1.2.3" returns "3" and leaves "1.2". Without a dot the whole
  // text is returned and the argument becomes empty, which is what ends the loop in
  // VersionToInteger.
  const std::size_t dot = text.rfind('.');
  std::string last;
  if (dot == std::string::npos) {
    last = base::Trim(text);
    text.clear();
  } else {
    // The last part must be taken before the next statement overwrites the text it is cut from.
    last = base::Trim(std::string_view(text).substr(dot + 1));
    text = base::Trim(std::string_view(text).substr(0, dot));
  }
  return last;
}

// Packs up to three parts from the right, one byte each: "1.2.3" becomes 3 + 2 * 256 + 1 * 65536 =
// 66051. A shorter version fills the low bytes, so "1.2" is 258, and a blank text gives 0.
std::int32_t VersionToInteger(std::string_view text) {
  const std::string whole = base::Trim(text);
  // Reports the whole text, because rest has already lost its last parts by the time a check
  // fails.
  auto fail = [&whole]() {
    ZEBException::RaiseErrorFmt("非法版本号[%s]，版本号范围必须为[0,255]，且不允许带Build号",
                                {whole}, -1);
  };
  std::string rest = whole;
  std::int32_t result = 0;
  for (int shift = 0; shift <= 16 && !rest.empty(); shift += 8) {
    const std::string part = SplitLastDot(rest);
    // An empty part ("2..3", "2.") cannot be read as a number.
    if (part.empty() || part.size() > 3 || !AllDigits(part)) fail();
    // At most three digits get this far, so stoi can neither fail nor overflow; 256 to 999 are
    // refused on the next line.
    const int value = std::stoi(part);
    if (value > 255) fail();
    result |= value << shift;
  }
  if (!rest.empty()) fail();
  return result;
}

void CheckStringLength(std::string_view text) {
  // Counts GBK bytes, the same measure that WriteShortString applies.
  if (base::GbkLength(text) > 255) ZEBException::RaiseError("字符串长度必须<=255", 27);
}

// The first broken rule decides the error number: "1a b" fails on its blank with 2, before the
// leading digit could give 4. The test for an empty name has to stay first, since a later one
// reads name[0].
void CheckIdentifier(std::string_view name, std::string_view caption) {
  if (name.empty()) ZEBException::RaiseError(std::string(caption) + "不能为空", 1);
  auto fail = [&](std::string_view rule, std::int32_t number) {
    // The name and the caption go in as they are: either may hold a "%".
    ZEBException::RaiseError(
        base::Format("[%s]错误，", {name}) + std::string(caption) + std::string(rule), number);
  };
  if (base::GbkLength(name) > 255) fail("字符串长度必须<=255", 27);
  if (!AllCharsInSet(name, IdentifierChars())) fail("只能包含字母/数字/下划线", 2);
  if (name[0] >= '0' && name[0] <= '9') fail("只能由字母/下划线开头", 4);
  if (base::SameText(name, "True") || base::SameText(name, "False")) fail("与保留字冲突", 7);
}

// The loop variable is unsigned so that bytes above 127 stay valid set indexes. An empty text
// passes.
bool AllCharsInSet(std::string_view text, const TCharSet& chars) {
  for (unsigned char c : text)
    if (!chars.test(c)) return false;
  return true;
}

double RoundTo(int decimals, double value) {
  constexpr int kMaxDecimals = 8;
  if (decimals < 0 || decimals > kMaxDecimals)
    ZEBException::RaiseErrorFmt("小数位数取值范围为[0, %d]", {kMaxDecimals}, 14);
  try {
    return base::FRound(value, decimals, 1e-12);
  } catch (const base::Exception&) {
    ZEBException::RaiseError("浮点数越界", 15);
  }
}

void AssignFieldValue(const IZEBField& source, IZEBField& target, bool negate,
                      bool copyExpression) {
  // An invalid source leaves the target untouched, unlike a null source, which sets the target to
  // null further down.
  if (source.IsInvalid()) return;
  const bool targetIsExpr = target.Kind() == TZEBFieldKind::fkExpr;
  // Copies the formula instead of its value, and negate plays no part in that. This stands before
  // the null test, so a formula whose current value is null is still copied.
  if (copyExpression && source.Kind() == TZEBFieldKind::fkExpr) {
    if (targetIsExpr)
      target.SetExprText(source.GetExprText());
    else
      target.SetAsString(source.GetExprText());
    return;
  }
  if (source.IsNull()) {
    target.SetNull();
    return;
  }
  if (targetIsExpr) {
    target.SetExprText(source.GetAsString());
    return;
  }
  // The target's type picks the conversion, and the source is asked for its value in that form.
  switch (FieldDataTypeCategory(static_cast<int>(target.DataType()))) {
    case 1:
    case 7: {
      // Integers go through the widest type: the target's own range check then refuses a
      // negated value that does not fit, instead of it wrapping.
      const std::int64_t value = source.GetAsInt64();
      // The smallest 64-bit number has no positive counterpart, so negating it would overflow; it
      // is refused before the minus is applied.
      if (negate && value == INT64_MIN) ZEBException::RaiseError("浮点数越界", 15);
      target.SetAsInt64(negate ? -value : value);
      break;
    }
    case 2: {
      const double value = source.GetAsFloat();
      target.SetAsFloat(negate ? -value : value);
      break;
    }
    case 3:
      target.SetAsString(source.GetAsString());
      break;
    case 4:
      target.SetAsBoolean(source.GetAsBoolean());
      break;
    case 5:
      // A date cannot be negated. A null date does not get this far, because null was handled
      // above.
      if (negate) ZEBException::RaiseError("表达式结果数据类型非法", 13);
      target.SetAsDateTime(source.GetAsFloat());
      break;
    // For categories 0 and 6 the target keeps the value it had.
    default:
      break;
  }
}

// ---- Expression texts ----

namespace {

bool IsBlankChar(char c) {
  // Without the cast, bytes above 127 could be negative where char is signed and would pass as
  // blanks, which would cut up UTF-8 texts.
  return static_cast<unsigned char>(c) <= 32;
}

// Characters that end an operand read as a run.
bool IsTerminator(char c) {
  switch (c) {
    case '\r':
    case ' ':
    case '%':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '^':
      return true;
    default:
      return false;
  }
}

// Characters that form an operand of their own.
bool IsOperatorChar(char c) {
  // "/" is not listed because it may also open a comment; ReadForward and ReadBackward deal with
  // it on their own.
  switch (c) {
    case '%':
    case '*':
    case '+':
    case ',':
    case '-':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '^':
      return true;
    default:
      return false;
  }
}

// True when the whole of the trimmed text is the first token of a tokenizer that returns
// only groups of one kind as single tokens.
bool IsOneGroup(std::string_view text, char open, char close, bool parentheses) {
  const std::string trimmed = base::Trim(text);
  // A quick filter that is not enough by itself: "(a)+(b)" passes it, but its first token ends at
  // 3 and not at 7, so the comparison of token end and size rejects it.
  if (trimmed.size() < 2 || trimmed.front() != open || trimmed.back() != close) return false;
  auto parser = MirokTextParser::CreateTextParser(trimmed, parentheses, !parentheses, false, false);
  parser->NextToken(1);
  return parser->GetTokenEnd() == static_cast<int>(trimmed.size());
}

// Peels off outer pairs as long as one pair spans the whole text: "((a))" becomes "a", while
// "(a)+(b)" stays. Each round removes at least two characters, so the loop ends; "()" becomes
// empty.
std::string StripGroups(std::string_view text, char open, char close, bool parentheses) {
  std::string result = base::Trim(text);
  while (IsOneGroup(result, open, close, parentheses))
    result = base::Trim(std::string_view(result).substr(1, result.size() - 2));
  return result;
}

// 1-based access; callers keep pos inside 1..size.
char CharAt(std::string_view text, int pos) {
  return text[static_cast<std::size_t>(pos - 1)];
}

// From pos (on an opening quote or group character) to the position after its end.
int SkipForward(std::string_view text, int pos) {
  const char c = CharAt(text, pos);
  int span = -1;
  if (c == '\'')
    span = QuoteSpan(text, pos, true);
  else if (c == '(')
    span = ParenSpan(text, pos, true);
  else if (c == '[')
    span = BracketSpan(text, pos, true);
  // Any other character is passed singly, so the loops that call this move on each time.
  if (span < 0) return pos + 1;
  // An unterminated pair runs to the end of the text.
  return std::min(pos + span + 2, static_cast<int>(text.size()) + 1);
}

// From pos (on a closing quote or group character) to the position before its start.
int SkipBackward(std::string_view text, int pos) {
  const char c = CharAt(text, pos);
  int span = -1;
  if (c == '\'')
    span = QuoteSpan(text, pos, false);
  else if (c == ')')
    span = ParenSpan(text, pos, false);
  else if (c == ']')
    span = BracketSpan(text, pos, false);
  if (span < 0) return pos - 1;
  // For an unterminated pair the span is pos - 1, which makes the difference -1; it is raised to
  // 0, the position before the first character.
  return std::max(pos - span - 2, 0);
}

// Skips blanks and, with skipComments, "//" and "/* */" comments from pos forwards.
int SkipBlanksAndComments(std::string_view text, int pos, bool skipComments) {
  const int size = static_cast<int>(text.size());
  while (pos <= size) {
    if (IsBlankChar(CharAt(text, pos))) {
      ++pos;
    } else if (skipComments && CharAt(text, pos) == '/' && pos < size &&
               CharAt(text, pos + 1) == '/') {
      pos += 2;
      while (pos <= size && CharAt(text, pos) != '\r') ++pos;
      if (pos <= size) ++pos;  // the carriage return
      if (pos <= size && CharAt(text, pos) == '\n') ++pos;
    } else if (skipComments && CharAt(text, pos) == '/' && pos < size &&
               CharAt(text, pos + 1) == '*') {
      const std::size_t end = text.find("*/", static_cast<std::size_t>(pos + 1));
      pos = end == std::string_view::npos ? size + 1 : static_cast<int>(end) + 3;
    } else {
      break;
    }
  }
  return pos;
}

TOperand ReadForward(std::string_view text, int pos, bool skipComments) {
  const int size = static_cast<int>(text.size());
  TOperand result;
  pos = SkipBlanksAndComments(text, std::max(pos, 1), skipComments);
  // Start is the operand's first character, after the skipped blanks. At the end of the text the
  // operand stays empty, which is how callers recognize that nothing follows.
  result.Start = pos;
  if (pos > size) {
    result.NextPos = pos;
    return result;
  }
  const char c = CharAt(text, pos);
  int next;
  // Operators are read one character at a time, so "<=" comes back as "<" and then "=". A closing
  // parenthesis met here has no opening one inside the operand and stands alone.
  if (IsOperatorChar(c) || c == ')') {
    next = pos + 1;
  } else if (c == '\'' || c == '(' || c == '[') {
    next = SkipForward(text, pos);
  } else if (c == '/') {
    // With skipComments a comment was passed before this point and "/" is a division sign; without
    // it the whole comment is returned as one operand. The zero character stands in when "/" ends
    // the text.
    const char after = pos < size ? CharAt(text, pos + 1) : '\0';
    if (!skipComments && after == '/') {
      next = pos + 2;
      while (next <= size && CharAt(text, next) != '\r') ++next;
      if (next <= size) ++next;
      if (next <= size && CharAt(text, next) == '\n') ++next;
    } else if (!skipComments && after == '*') {
      const std::size_t end = text.find("*/", static_cast<std::size_t>(pos + 1));
      next = end == std::string_view::npos ? size + 1 : static_cast<int>(end) + 3;
    } else {
      next = pos + 1;
    }
  } else {
    next = pos;
    // A bracketed part inside a run is jumped as a whole, so its blanks and operators do not end
    // the operand: "T.[a b]+1" reads "T.[a b]", going from 3 to 3 + 3 + 2 = 8, where the "+" stops
    // it.
    while (next <= size && !IsTerminator(CharAt(text, next)))
      next = CharAt(text, next) == '[' ? SkipForward(text, next) : next + 1;
  }
  result.Operand = base::Trim(text.substr(pos - 1, next - pos));
  result.NextPos = next;
  return result;
}

TOperand ReadBackward(std::string_view text, int pos) {
  TOperand result;
  pos = std::min(pos, static_cast<int>(text.size()));
  while (pos >= 1 && IsBlankChar(CharAt(text, pos))) --pos;
  if (pos < 1) {
    result.Start = result.NextPos = 0;
    return result;
  }
  const char c = CharAt(text, pos);
  int before;
  // Read backwards, an opening parenthesis or bracket has no partner in the part already passed,
  // so it is returned alone.
  if (IsOperatorChar(c) || c == '(' || c == '/' || c == '[') {
    before = pos - 1;
  } else if (c == '\'' || c == ')' || c == ']') {
    before = SkipBackward(text, pos);
  } else {
    before = pos;
    while (before >= 1 && !IsTerminator(CharAt(text, before)) && CharAt(text, before) != '[')
      before = CharAt(text, before) == ']' ? SkipBackward(text, before) : before - 1;
  }
  result.Operand = base::Trim(text.substr(before, pos - before));
  // Unlike in ReadForward, Start is the position before the operand's first character. In "a + bc"
  // from 6 before ends at 4, which is also the 0-based index of "bc", and both fields are 4.
  result.Start = result.NextPos = before;
  return result;
}

}  // namespace

std::vector<std::string> SplitToStringList(std::string_view text, char delimiter) {
  return SplitToArray(text, delimiter);
}

bool IsInParentheses(std::string_view text) {
  return IsOneGroup(text, '(', ')', true);
}

bool IsInBrackets(std::string_view text) {
  return IsOneGroup(text, '[', ']', false);
}

std::string Parenthesize(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result.append(1, '(').append(text).append(1, ')');
  return result;
}

std::string StripParentheses(std::string_view text) {
  return StripGroups(text, '(', ')', true);
}

std::string StripBrackets(std::string_view text) {
  return StripGroups(text, '[', ']', false);
}

// Accepts "*" alone or "* - [A, B]", which appends A and B to names. Entries already in names
// stay, and on false nothing has been added, because the names are appended after the last check.
bool ParseAllFieldsExcept(std::string_view text, std::vector<std::string>& names) {
  const std::string trimmed = base::Trim(text);
  if (trimmed.empty()) return false;
  const TOperand star = ReadOperand(trimmed, 1, true, true);
  if (star.Operand != "*") return false;
  const TOperand minus = ReadOperand(trimmed, star.NextPos, true, true);
  if (minus.Operand.empty()) return true;
  if (minus.Operand != "-") return false;
  const TOperand group = ReadOperand(trimmed, minus.NextPos, true, true);
  if (!IsInBrackets(group.Operand)) return false;
  // Anything after the bracket group makes the text invalid.
  if (!ReadOperand(trimmed, group.NextPos, true, true).Operand.empty()) return false;
  const std::string_view inner =
      std::string_view(group.Operand).substr(1, group.Operand.size() - 2);
  for (std::string& name : SplitToArray(inner, ',')) names.push_back(std::move(name));
  return true;
}

std::string RemoveComments(std::string_view text) {
  // A text without a comment opener is returned at once, without running the tokenizer.
  if (text.find("//") == std::string_view::npos && text.find("/*") == std::string_view::npos &&
      text.find('{') == std::string_view::npos)
    return std::string(text);
  auto parser = MirokTextParser::CreateTextParser(std::string(text), false, false, false, false);
  std::string result;
  int kept = 1;  // first position not yet copied
  for (;;) {
    parser->NextToken(1);
    const TTokenKind kind = parser->GetTokenKind();
    if (kind == TTokenKind::EndOfText) break;
    if (kind == TTokenKind::LineComment || kind == TTokenKind::BlockComment) {
      result.append(text.substr(kept - 1, parser->GetTokenStart() - kept));
      kept = parser->GetTokenEnd() + 1;
    }
  }
  if (kept <= static_cast<int>(text.size())) result.append(text.substr(kept - 1));
  return result;
}

TOperand ReadOperand(std::string_view text, int pos, bool forward, bool skipComments) {
  // Backward reading does not recognize comments, so skipComments has no effect there.
  return forward ? ReadForward(text, pos, skipComments) : ReadBackward(text, pos);
}

// Looks at the nearest non-blank character on each side of startPos..endPos and answers false when
// it joins the word to a neighbour, as in "x = word" or "word, y". The edges of the text do not
// join.
bool IsSeparateOperand(std::string_view text, int startPos, int endPos) {
  const int size = static_cast<int>(text.size());
  int left = std::min(startPos - 1, size);
  while (left >= 1 && IsBlankChar(CharAt(text, left))) --left;
  if (left >= 1) {
    switch (CharAt(text, left)) {
      case '%':
      case '+':
      case ',':
      case '-':
      case '/':
      case '<':
      case '=':
      case '>':
        return false;
      default:
        break;
    }
  }
  int right = std::max(endPos + 1, 1);
  while (right <= size && IsBlankChar(CharAt(text, right))) ++right;
  if (right > size) return true;
  switch (CharAt(text, right)) {
    case '%':
    case ',':
    case '<':
    case '=':
    case '>':
      return false;
    case '+':
    case '-':
      // A sign of a number ("Then -1") leaves the word apart; an operand to add is joined.
      return base::IsInteger(ReadOperand(text, right + 1, true, true).Operand);
    case '/':
      // A slash is a division and joins the word, unless it opens a comment.
      return right < size && (CharAt(text, right + 1) == '*' || CharAt(text, right + 1) == '/');
    default:
      return true;
  }
}

std::string Spaces(int count) {
  // A negative count gives an empty text; cast directly, it would turn into an enormous length.
  return std::string(static_cast<std::size_t>(std::max(count, 0)), ' ');
}

std::string TrimRightSemicolons(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (IsBlankChar(text[end - 1]) || text[end - 1] == ';')) --end;
  return std::string(text.substr(0, end));
}

void ShiftSeqNo(IZEBView& view, IZEBRecord& record, int index, std::string_view fieldName) {
  // Gives the record its sequence number. With a parent key the siblings are renumbered; otherwise
  // the record takes the number of the row after it in the view, or continues from the row before
  // it when it is last. Without a table or such a column nothing changes.
  const std::string field = fieldName.empty() ? std::string("_SeqNo") : std::string(fieldName);
  const std::shared_ptr<IZEBTable> table = view.Table();
  if (!table) return;
  const std::shared_ptr<IZEBTableSchema> schema = table->Schema();
  const int column = schema->Fields().IndexOf(field);
  if (column < 0) return;
  // The refresh comes before the rows are counted and read, since the flat branch relies on their
  // positions in the view.
  view.Refresh();

  if (const std::shared_ptr<IZEBFieldSchema> parentKey = schema->ParentKey()) {
    // A tree: number the rows under the same parent in table order.
    const int keyColumn = parentKey->Index();
    const std::shared_ptr<IZEBRecord> parentRecord = record.Ref("~" + parentKey->Name());
    const bool hasParent = parentRecord != nullptr;
    // The 0 is just a filler for a record without a parent; hasParent decides the comparison
    // below, so it is not mistaken for an ID.
    const std::int32_t parent = hasParent ? parentRecord->ID() : 0;
    std::int32_t number = 0;
    for (int i = 0; i < table->Count(); ++i) {
      const std::shared_ptr<IZEBRecord> row = table->Item(i);
      const bool rowHasParent = !row->IsNull(keyColumn);
      if (rowHasParent != hasParent || (hasParent && row->GetAsInteger(keyColumn) != parent))
        continue;
      // Numbers start at 1 for each call and replace what the siblings had; index is not used in
      // this branch.
      row->SetAsInteger(column, ++number);
    }
    return;
  }

  const int count = view.Count();
  if (index != -1 && index < count - 1) {
    // Read before the loop, which changes this very row. Inserting at index 1 among rows numbered
    // 1, 2, 3 finds 2 here; the old 2 and 3 become 3 and 4, and the record gets 2.
    const std::int32_t number = view.Item(index + 1)->GetAsInteger(column);
    // Every row of the table numbered from there on moves up by one (rows without a
    // number stay as they are).
    for (int i = 0; i < table->Count(); ++i) {
      const std::shared_ptr<IZEBRecord> row = table->Item(i);
      if (!row->IsNull(column) && row->GetAsInteger(column) >= number)
        row->SetAsInteger(column, row->GetAsInteger(column) + 1);
    }
    // Set after the loop, so a number the record already carried and had raised there is
    // overwritten.
    record.SetAsInteger(column, number);
  } else {
    // The record is taken to be the last row of the view, so count - 2 is the row before it: after
    // a row numbered 7 it gets 8, and as the only row it gets 1.
    record.SetAsInteger(column, count > 1 ? view.Item(count - 2)->GetAsInteger(column) + 1 : 1);
  }
}

}  // namespace zeb::ZEBUtils
