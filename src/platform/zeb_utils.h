#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_parser.h"

namespace base {
class TStream;
class TXmlNode;
}  // namespace base

namespace zeb {
class IZEBField;
class IZEBRecord;
class IZEBView;

// A number that changes whenever the field names of a table schema may have changed anywhere in
// the process (a field added, removed or renamed, a schema made or freed): whoever keeps where a
// name was found in some schemas keeps it only as long as this number stays the same. The
// engine notes each change; it lives here because libraries reach the engine only through its
// interfaces.
std::uint64_t FieldNamesGeneration() noexcept;
void NoteFieldNamesChanged() noexcept;
}  // namespace zeb

namespace zeb::ZEBUtils {

// Splits an expression text at the delimiters that lie outside single-quoted strings
// ('' inside stays part of the string), "[...]" and "(...)" groups. Every part is
// trimmed; n delimiters give n + 1 parts, empty ones included; an empty text gives none.
std::vector<std::string> SplitToArray(std::string_view text, char delimiter);
std::vector<std::string> SplitToArray(std::string_view text, const TCharSet& delimiters);

// Length of the content between a pair, with `pos` (1-based) on the opening character
// (forward) or the closing one (backward). QuoteSpan pairs single quotes, a doubled
// quote counting as two characters of the content. ParenSpan and BracketSpan pair
// "(" ")" and "[" "]" with nesting and skip single-quoted strings. An unterminated pair
// runs to the end (or the start) of the text. -1 when `pos` is outside the text or not
// on the expected character.
int QuoteSpan(std::string_view text, int pos, bool forward);
int ParenSpan(std::string_view text, int pos, bool forward);
int BracketSpan(std::string_view text, int pos, bool forward);

// ---- Binary stream primitives (little-endian) ----
// Texts are UTF-8 here and GBK in the stream. A short string is one length byte and the
// bytes: a text of more than 255 GBK bytes raises EZEBException 27 "字符串长度必须<=255"
// (a length byte cannot say more). A long string is an int32 length and the bytes. Reads
// past the end raise base::EReadError.
void WriteString(base::TStream& stream, std::string_view text);
std::string ReadString(base::TStream& stream);
void WriteShortString(base::TStream& stream, std::string_view text);
std::string ReadShortString(base::TStream& stream);
// Long strings of raw bytes (blobs): no text conversion.
void WriteBytes(base::TStream& stream, std::string_view bytes);
std::string ReadBytes(base::TStream& stream);
void WriteInteger(base::TStream& stream, std::int32_t value);
std::int32_t ReadInteger(base::TStream& stream);
void WriteInt64(base::TStream& stream, std::int64_t value);
std::int64_t ReadInt64(base::TStream& stream);
void WriteByte(base::TStream& stream, std::uint8_t value);
std::uint8_t ReadByte(base::TStream& stream);
void WriteShortInt(base::TStream& stream, std::int8_t value);
std::int8_t ReadShortInt(base::TStream& stream);
void WriteSmallInt(base::TStream& stream, std::int16_t value);
std::int16_t ReadSmallInt(base::TStream& stream);
void WriteWord(base::TStream& stream, std::uint16_t value);
std::uint16_t ReadWord(base::TStream& stream);
void WriteBoolean(base::TStream& stream, bool value);
bool ReadBoolean(base::TStream& stream);
void WriteDouble(base::TStream& stream, double value);
double ReadDouble(base::TStream& stream);

// ---- XML child elements and attributes with defaults ----
// Booleans are written "True"/"False" and read by TextToBoolean; integers in decimal. The
// readers answer the default when the child or attribute is missing; an integer text that
// is no integer raises base::EConvertError.
bool ReadNodeBoolean(const base::TXmlNode& node, std::string_view name, bool defaultValue);
std::string ReadNodeString(const base::TXmlNode& node, std::string_view name,
                           std::string_view defaultValue);
std::int32_t ReadNodeInteger(const base::TXmlNode& node, std::string_view name,
                             std::int32_t defaultValue);
// Adds a child element holding value, unless value equals defaultValue; answers the child,
// or a null node when none was added.
base::TXmlNode AddBooleanNode(base::TXmlNode& node, std::string_view name, bool value,
                              bool defaultValue);
base::TXmlNode AddStringNode(base::TXmlNode& node, std::string_view name, std::string_view value,
                             std::string_view defaultValue);
base::TXmlNode AddIntegerNode(base::TXmlNode& node, std::string_view name, std::int32_t value,
                              std::int32_t defaultValue);
bool ReadAttrBoolean(const base::TXmlNode& node, std::string_view name, bool defaultValue);
std::string ReadAttrString(const base::TXmlNode& node, std::string_view name,
                           std::string_view defaultValue);
std::int32_t ReadAttrInteger(const base::TXmlNode& node, std::string_view name,
                             std::int32_t defaultValue);
// Sets the attribute unless value equals defaultValue.
void WriteAttrBoolean(base::TXmlNode& node, std::string_view name, bool value, bool defaultValue);
void WriteAttrString(base::TXmlNode& node, std::string_view name, std::string_view value,
                     std::string_view defaultValue);
void WriteAttrInteger(base::TXmlNode& node, std::string_view name, std::int32_t value,
                      std::int32_t defaultValue);
// True when text is not empty and starts with 'T' or 't'.
bool TextToBoolean(std::string_view text);

// ---- Data-type codes ----
// Expression data types (the codes of expressions, fields and variables).
inline constexpr int edtUnknown = 0;
inline constexpr int edtNull = 1;
inline constexpr int edtNullList = 2;
inline constexpr int edtInteger = 10;
inline constexpr int edtFloat = 11;
inline constexpr int edtString = 12;
inline constexpr int edtBoolean = 13;
inline constexpr int edtDatetime = 14;
inline constexpr int edtInt64 = 17;  // has no name of its own
inline constexpr int edtIntegerList = 20;
inline constexpr int edtFloatList = 21;
inline constexpr int edtStringList = 22;
inline constexpr int edtBooleanList = 23;
inline constexpr int edtDatetimeList = 24;
inline constexpr int edtModel = 50;
inline constexpr int edtDatabase = 51;
inline constexpr int edtTable = 52;
inline constexpr int edtRecord = 53;
inline constexpr int edtField = 54;
inline constexpr int edtData = 55;
inline constexpr int edtView = 56;
inline constexpr int edtDatabaseDynArray = 60;
inline constexpr int edtTableDynArray = 61;
inline constexpr int edtRecordDynArray = 62;

// The name of an expression data type ("edtInteger"), "" for a code without one; and the
// code of a name (letter case ignored), -1 for an unknown name.
std::string ExprTypeName(int exprType);
int ExprTypeByName(std::string_view name);

// Category of a field data type (top bit ignored): 1 integer (2..6), 2 float (7, 8),
// 3 string (0, 10, 11), 4 Boolean (1), 5 date-time (9), 6 (12), 7 int64 (13), 0 none.
int FieldDataTypeCategory(int dataType);
// By category: 1 -> 10, 2 -> 11, 3 -> 12, 4 -> 13, 5 -> 14, 7 -> 17, others 0.
int FieldDataTypeToExprType(int dataType);
// The field data type that holds values of an expression type (lists and field-valued
// types map like their items): integer 2, float 7, string 10, Boolean 1, date-time 9,
// int64 13, others 0.
int ExprTypeToFieldDataType(int exprType);
// 2, 20..24 and 40..44.
bool IsListType(int exprType);

// ---- Versions, identifiers, lengths, rounding ----
// "a.b.c" with parts 0..255 as 0x00aabbcc, from the right: "2.3.8" is 131848, "2.1" is 513
// and "" is 0. More than three parts, a part outside 0..255 or not a number, and an empty
// part in the middle raise EZEBException -1.
std::int32_t VersionToInteger(std::string_view text);
// Splits text at its last dot: answers the trimmed part after it and leaves the trimmed
// part before it in text. Without a dot the whole trimmed text is answered and text is
// emptied.
std::string SplitLastDot(std::string& text);
// Raises EZEBException 27 "字符串长度必须<=255" for a text of more than 255 GBK bytes.
void CheckStringLength(std::string_view text);
// Raises EZEBException for a name that is no identifier: empty (caption + "不能为空", 1),
// longer than 255 (27), a character other than an ASCII letter, digit or "_" (2), a digit
// first (4), True or False (7). The message names the identifier and the caption.
void CheckIdentifier(std::string_view name, std::string_view caption);
// True when every byte of text is in chars (also for an empty text).
bool AllCharsInSet(std::string_view text, const TCharSet& chars);
// value rounded to decimals places (halves away from zero). More than 8 decimals (or fewer
// than 0) raise EZEBException 14 "小数位数取值范围为[0, 8]"; a value that cannot be rounded
// (too large, not finite) raises 15 "浮点数越界".
double RoundTo(int decimals, double value);

// Copies one field's value into another, by the target's data-type category. An invalid
// source changes nothing; with copyExpression an expression field hands over its
// expression text; a null source makes the target null; an expression target takes the
// source's text as its expression. negate negates numbers and raises EZEBException 13
// "表达式结果数据类型非法" for a date-time.
void AssignFieldValue(const IZEBField& source, IZEBField& target, bool negate, bool copyExpression);

// ---- Expression texts ----
std::vector<std::string> SplitToStringList(std::string_view text, char delimiter);
// The trimmed text is one parenthesised (bracketed) group from its first to its last
// character.
bool IsInParentheses(std::string_view text);
bool IsInBrackets(std::string_view text);
std::string Parenthesize(std::string_view text);
// Drops blanks and enclosing groups as long as the whole text is one group: "((a) )" -> "a".
std::string StripParentheses(std::string_view text);
std::string StripBrackets(std::string_view text);
// Recognises "* - [A, B, C]" (all fields except those listed): true with the names appended
// to names, or true with none for "*" alone; false for any other text.
bool ParseAllFieldsExcept(std::string_view text, std::vector<std::string>& names);
// The text without its "//", "/* */" and "{ }" comments; quoted strings are kept whole.
std::string RemoveComments(std::string_view text);

struct TOperand {
  int Start = 0;        // forward: first character; backward: the position before it
  std::string Operand;  // trimmed
  int NextPos = 0;      // where the next read starts
};
// Reads one operand from pos (1-based) forwards or backwards: an operator character, a
// quoted string, a parenthesised or bracketed group, or a run of characters up to an
// operand terminator (CR, blank, % ( ) * + , - / : ; < = > ^). Forwards, skipComments skips
// comments before the operand; without it a comment is read as one operand. At the end of
// the text the operand is empty.
TOperand ReadOperand(std::string_view text, int pos, bool forward, bool skipComments);
// False when the token from startPos to endPos (1-based, inclusive) is joined to an operator:
// one of % + , - / < = > right before it, or % , < = > right after it, or + or - after it
// that is no integer's sign, or a "/" after it that starts no comment.
bool IsSeparateOperand(std::string_view text, int startPos, int endPos);
std::string Spaces(int count);
// text without its trailing blanks, control characters and semicolons.
std::string TrimRightSemicolons(std::string_view text);

// Gives record, just added to view (at index, or last when index is -1), its sequence number
// in fieldName ("_SeqNo" when empty); nothing when the table has no such field. In a tree
// table the rows under the same parent are renumbered 1, 2, 3 in table order. In a flat
// table a record inserted before the view's last row takes the number of the row after it,
// and every row of the table numbered from there on moves up by one; a record added last
// takes the last number plus one (1 when it is alone).
void ShiftSeqNo(IZEBView& view, IZEBRecord& record, int index, std::string_view fieldName);

}  // namespace zeb::ZEBUtils
