/*
 * Decides whether names and data-type codes are legal in the query language and supplies text
 * helpers for paths, line joining and list wrapping. NameError holds the identifier rule and only
 * returns a message; CheckName turns that message into an exception at the right script position.
 * The variable, function, database, table and field checks take off their own prefix, brackets or
 * arguments and then go through CheckName. The data-type functions treat a code as an index into
 * kYOLDataTypes. No state is kept between calls, so they may be called in any order.
 */
#include "query/yol_checks.h"

#include <filesystem>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "platform/text_parser.h"
#include "platform/zeb_utils.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_object.h"

namespace query::YOLParser {

namespace {

// The message in NameError spells out 255 on its own, so a changed limit has to be changed there
// too.
constexpr int kMaxNameLength = 255;

// Every byte up to 32 counts, so tabs and line breaks are blanks as well. The unsigned cast
// matters: a byte of a Chinese character may be negative as plain char and would otherwise pass as
// a blank.
int CheckLeadingBlanks(std::string_view text) {
  int count = 0;
  while (count < static_cast<int>(text.size()) &&
         static_cast<unsigned char>(text[static_cast<std::size_t>(count)]) <= 32) {
    ++count;
  }
  return count;
}

// Plain ASCII ranges keep the answer independent of the locale, and each byte of a multi-byte
// character is refused.
bool IsIdentifierChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// what and rule become part of the format string, so neither may contain a percent sign; only name
// is passed as an argument. For "9a" as a table name the text is "[9a]错误，表名只能由字母/下划线开头".
std::string NameMessage(std::string_view what, std::string_view rule, std::string_view name) {
  const std::string format = "[%s]错误，" + std::string(what) + std::string(rule);
  return base::Format(format, {name});
}

// Null for a code outside the table. Each caller picks its own fallback: an empty name, no
// extension allowed, or expression type 0.
const TYOLDataTypeInfo* DataTypeInfo(int code) {
  if (code < 0 || code >= static_cast<int>(kYOLDataTypes.size())) return nullptr;
  return &kYOLDataTypes[static_cast<std::size_t>(code)];
}

}  // namespace

void RaiseError(std::string message, int position) {
  throw EYOLException(std::move(message), position);
}

void RaiseErrorFmt(std::string_view format, std::initializer_list<base::FormatArg> args,
                   int position) {
  throw EYOLException(base::Format(format, args), position);
}

// Nothing is trimmed here, so a blank around the name counts as an illegal character; callers trim
// first. The empty test must stay ahead of front(). Its message is non-empty even when what is "",
// which ParseFieldPath relies on when it uses the result as a yes or no.
std::string NameError(std::string_view name, std::string_view what) {
  if (name.empty()) return std::string(what) + "不能为空";
  if (base::WordCount(name) > kMaxNameLength) return NameMessage(what, "长度必须<=255", name);
  for (const char c : name) {
    if (!IsIdentifierChar(static_cast<unsigned char>(c))) {
      return NameMessage(what, "只能包含字母/数字/下划线", name);
    }
  }
  if (name.front() >= '0' && name.front() <= '9') {
    return NameMessage(what, "只能由字母/下划线开头", name);
  }
  if (base::SameText(name, "True") || base::SameText(name, "False")) {
    return NameMessage(what, "与保留字冲突", name);
  }
  return {};
}

// The rule is applied to the trimmed name while the blanks are counted on the original: "  9a" at
// position 10 is reported at 12.
void CheckName(std::string_view name, std::string_view what, int position) {
  const std::string message = NameError(base::Trim(name), what);
  if (!message.empty()) RaiseError(message, position + CheckLeadingBlanks(name));
}

// Errors in the part after '@' are reported at the '@' itself: " @9x" at position 5 raises at 6.
void CheckVariable(std::string_view name, int position) {
  const std::string trimmed = base::Trim(name);
  if (trimmed.empty()) RaiseError("变量不能为空", position);
  const int at = position + CheckLeadingBlanks(name);
  if (trimmed.front() != '@') {
    RaiseError(base::Format("非法变量[%s]，变量必须以@打头", {trimmed}), at);
  }
  CheckName(std::string_view(trimmed).substr(1), kWhatVariable, at);
}

void CheckFunctionName(std::string_view name, int position) {
  CheckName(name, kWhatFunction, position);
}

void CheckDatabaseName(std::string_view name, int position) {
  CheckName(name, kWhatDatabase, position);
}

// A prefix the caller does not allow has no branch of its own. It falls through to the last one,
// where '@', '#', '$' or '(' fails as an illegal identifier character, so "#tmp" without allowTemp
// is still refused.
void CheckTableName(std::string_view name, int position, bool allowVariable, bool allowTemp,
                    bool allowFunction, bool allowMacro) {
  const std::string table = base::Trim(zeb::ZEBUtils::StripBrackets(name));
  const int at = position + CheckLeadingBlanks(name);
  if (table.empty()) RaiseError("表名不能为空", at);
  // The empty test above must come first, because front() and substr(1) need at least one
  // character.
  const std::string_view rest = std::string_view(table).substr(1);
  if (table.front() == '@' && allowVariable) {
    CheckName(rest, kWhatTable, at);
  } else if (table.front() == '#' && allowTemp) {
    CheckName(rest, kWhatTable, at);
  } else if (table.front() == '$' && allowMacro) {
    // Without a '[' find gives npos and the whole rest is taken, so "$M" and "$M[a]" both check
    // "M".
    CheckName(base::Trim(rest.substr(0, rest.find('['))), kWhatMacro, at);
  } else if (table.find('(') != std::string::npos && allowFunction) {
    // Only the part before the parenthesis is checked; for "F(1, 2)" that is "F", and the
    // arguments are not looked at.
    CheckFunctionName(base::Trim(std::string_view(table).substr(0, table.find('('))), at);
  } else {
    CheckName(table, kWhatTable, at);
  }
}

// Brackets are delivered as one token, so the exclusion list is recognised by its kind and its
// names are left to the caller. "T.* - [A, B]" runs through the prefix, the star, "-", the
// brackets and the end of text; anything after the brackets makes the answer false.
bool IsAllFieldsForm(std::string_view text) {
  if (text == "*") return true;
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(true);
  parser.SetSkipComments(true);
  std::string token = parser.NextToken();
  if (!token.empty() && token.back() == '.' &&
      parser.GetTokenKind() != zeb::TTokenKind::EndOfText) {
    token = parser.NextToken();  // the star after a table prefix
  }
  if (token != "*" || parser.GetTokenKind() != zeb::TTokenKind::Delimiter) return false;
  parser.NextToken();
  if (parser.GetTokenKind() == zeb::TTokenKind::EndOfText) return true;
  if (parser.GetToken() != "-") return false;
  parser.NextToken();
  if (parser.GetTokenKind() != zeb::TTokenKind::Brackets) return false;
  parser.NextToken();
  return parser.GetTokenKind() == zeb::TTokenKind::EndOfText;
}

void CheckFieldName(const TYOLObject* owner, std::string_view name, int position,
                    bool allowAllFields) {
  const std::string field = base::Trim(name);
  if (field.empty()) RaiseError("字段名不能为空", position);
  const int at = position + CheckLeadingBlanks(name);
  // An '@' name is settled here, accepted or refused, and never reaches the identifier check.
  // Without an owner it is refused.
  if (field.front() == '@') {
    if (owner && owner->IsSymbolVariableInScope(field)) return;
    RaiseError(base::Format("字段名[%s]非法，不能以@打头", {field}), at);
  }
  if (allowAllFields && IsAllFieldsForm(field)) {
    // The platform's all-fields parser reads the form without a table prefix.
    const std::size_t star = field.find('*');
    // The form test has already found a star, so find cannot fail here. All excluded names are
    // reported at the start of the field text, not at their own place in the list.
    std::vector<std::string> excluded;
    zeb::ZEBUtils::ParseAllFieldsExcept(std::string_view(field).substr(star), excluded);
    for (const std::string& excludedName : excluded) CheckName(excludedName, kWhatField, at);
    return;
  }
  // The untrimmed name goes with the unadjusted position because CheckName adds the leading blanks
  // itself; passing at would count them twice.
  CheckName(name, kWhatField, position);
}

// The place in kYOLDataTypes is the code, so reordering the table changes the codes. No return
// follows the loop because RaiseError does not come back.
int DataTypeIndex(std::string_view name, int position) {
  const std::string trimmed = base::Trim(name);
  for (std::size_t i = 0; i < kYOLDataTypes.size(); ++i) {
    if (base::SameText(kYOLDataTypes[i].Name, trimmed)) return static_cast<int>(i);
  }
  RaiseError(base::Format("数据类型[%s]非法", {trimmed}), position);
}

// Extension 0 means none and is left out, so type String with 0 prints as "String" and with 20 as
// "String(20)".
std::string DataTypeText(int code, int extension) {
  const TYOLDataTypeInfo* info = DataTypeInfo(code);
  std::string text = info ? std::string(info->Name) : std::string();
  if (extension != 0) text += "(" + std::to_string(extension) + ")";
  return text;
}

// Extension 0 passes under every rule. A code outside the table is handled like a type without
// extension, so only a non-zero extension is refused for it.
void CheckDataTypeExtension(int code, int extension, int position) {
  const TYOLDataTypeInfo* info = DataTypeInfo(code);
  const TYOLExtensionRule rule = info ? info->Extension : TYOLExtensionRule::None;
  std::string_view failure;
  switch (rule) {
    case TYOLExtensionRule::IntegerSize:
      if (extension != 0 && extension != 1 && extension != 2 && extension != 4 && extension != 8)
        failure = "只允许1、2、4、8";
      break;
    case TYOLExtensionRule::Length:
      if (extension < 0 || extension > 8000) failure = "必须在0和8000之间";
      break;
    case TYOLExtensionRule::Scale:
      if (extension < 0 || extension > 10) failure = "必须在0和10之间";
      break;
    case TYOLExtensionRule::None:
      if (extension != 0) failure = "该类型不支持扩展信息";
      break;
  }
  if (failure.empty()) return;
  RaiseError(base::Format("数据类型[%s]扩展信息非法，", {DataTypeText(code, extension)}) +
                 std::string(failure),
             position);
}

int DataTypeToExprType(int code) {
  const TYOLDataTypeInfo* info = DataTypeInfo(code);
  return info ? info->ExprType : 0;
}

// This is a range test: a new list type is only recognised when its code lies between these two.
bool IsListType(int code) {
  return code >= kYOLTypeIntegerList && code <= kYOLTypeCurrencyList;
}

// The cast gives null both for a name that was not found and for an object that declares no
// variable, so either case answers false.
bool IsIntegerVariable(const TYOLObject* owner, std::string_view name) {
  if (!owner) return false;
  const auto* declaration =
      dynamic_cast<const IYOLVariableDeclaration*>(owner->FindVariableInScope(name));
  return declaration && declaration->VariableDataType() == kYOLTypeInteger;
}

// "~M.~D.Field:[x.y = 1]" is first cut to "~M.~D.Field". Then "~M" and "~D" must each be '~' and
// an identifier, and "Field" is returned. A plain field name without a dot is no path.
std::optional<std::string> ParseFieldPath(std::string_view text) {
  std::string path = base::Trim(text);
  // The condition goes first: a dot inside it is no member separator.
  const std::size_t condition = path.find(":[");
  if (condition != std::string::npos) path.resize(condition);
  if (path.find('.') == std::string::npos) return std::nullopt;
  std::vector<std::string> parts = base::SplitString(path, '.');
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string member = base::Trim(parts[i]);
    if (member.empty() || member.front() != '~') return std::nullopt;
    if (!NameError(base::Trim(std::string_view(member).substr(1)), "").empty()) {
      return std::nullopt;
    }
  }
  std::string field = base::Trim(parts.back());
  if (!NameError(field, "").empty()) return std::nullopt;
  return field;
}

std::string ExpandFileName(std::string_view baseDir, std::string_view name) {
  std::string result = base::NormalizePath(base::Trim(name));
  if (result.empty()) return result;
  // Without a base folder a relative name stays relative to the working folder, not the root.
  if (result.front() != '/' && result.front() != '%' && !base::IsEmpty(baseDir)) {
    result = base::IncludeTrailingPathDelimiter(base::NormalizePath(baseDir)) + result;
  }
  // Normalized a second time because an environment value can bring in separators of its own. With
  // base folder "/app/q", the name "../a.txt" ends as "/app/a.txt"; lexically_normal works on the
  // text alone and follows no symbolic links.
  result = base::NormalizePath(base::ExpandEnvironmentFileName(result));
  return std::filesystem::absolute(std::filesystem::path(result)).lexically_normal().string();
}

bool HasMacroReference(std::string_view text) {
  // Without a '$' there can be no reference, so the parser is not needed at all.
  if (text.find('$') == std::string_view::npos) return false;
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.SetSkipComments(true);
  parser.SetWordPrefix('$');
  parser.NextToken();
  return parser.GetTokenKind() == zeb::TTokenKind::Word;
}

int TextWidth(std::string_view text) {
  return static_cast<int>(base::GbkLength(text));
}

std::string JoinShortLines(std::string_view text, int indent, int width) {
  const int lines = static_cast<int>(base::Occurs('\r', text));
  // Each break takes CR, LF and the indent off the measured width: with indent 4 and two breaks,
  // 12 columns are subtracted before the comparison.
  if (lines == 0 || TextWidth(text) - lines * (indent + 2) > width) return std::string(text);
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  // The deeper indentation has to be replaced first. With indent 2, "\r\n    x" becomes " x"; if
  // the shorter pattern ran first it would match too and leave two surplus blanks.
  std::string result = base::StringReplace(text, "\r\n  " + indentText, " ", true, false);
  return base::StringReplace(result, "\r\n" + indentText, " ", true, false);
}

// No comma is written at a wrap, so lineBreak must carry its own if the list needs one. An item
// wider than the limit is not split; it stands alone on its line.
std::string WrapItems(const std::vector<std::string>& items, int indent,
                      std::string_view lineBreak) {
  if (items.empty()) return {};
  constexpr int kLineLimit = 100;
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text = indentText + items.front();
  int running = TextWidth(text);
  for (std::size_t i = 1; i < items.size(); ++i) {
    const int width = TextWidth(items[i]);
    // The 2 is the width of ", ". With 90 columns used, an item of 7 gives 99 and stays, while one
    // of 8 gives 100 and wraps.
    if (running + 2 + width < kLineLimit) {
      text += ", " + items[i];
      running += 2 + width;
    } else {
      text += std::string(lineBreak) + indentText + items[i];
      running = indent + width;
    }
  }
  return text;
}

}  // namespace query::YOLParser
