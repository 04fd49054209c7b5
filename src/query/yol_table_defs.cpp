/*
 * Reads Create Database, Create Table and Drop Table statements into objects, checks them and
 * prints them back as text. Each statement's Parse tests its leading words on tokens, then hands
 * the rest of the text to a child list, with the offset moved on by the same amount so that errors
 * in the child point into the whole script. Token positions and offsets both count from 1, which
 * is why their sums subtract 1. Initialize makes the child list and must run before Parse,
 * GetText, Check or Assign. Check takes the places for its errors from the map that Parse filled.
 */
#include "query/yol_table_defs.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// Requires CREATE and then second as the first two words. The loop stops at the first mismatch, so
// tokens[1] is read only after tokens[0] has matched: empty text fails at once on its end token, a
// lone CREATE in the second round. The error points at the token that does not fit.
void TableDefLeadingWords(std::string_view text, const std::vector<YOLScan::TToken>& tokens,
                          std::string_view second, int offset) {
  for (std::size_t i = 0; i < 2; ++i) {
    if (!YOLScan::IsWord(tokens[i], i == 0 ? std::string_view("CREATE") : second)) {
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset + tokens[i].Start - 1);
    }
  }
}

}  // namespace

// ---- file items ---------------------------------------------------------------------------

void TYOLFileSpec::ApplySetting(std::string_view setting, int position) {
  // Splits one setting at its first equals sign, so a value may hold further ones: FileName = a=b
  // gives a=b. A setting given twice overwrites the field, so the last one wins.
  const std::string trimmed = base::Trim(setting);
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string::npos) {
    YOLParser::RaiseErrorFmt("文件定义项[%s]非法，缺等于号", {trimmed}, position);
  }
  const std::string key = base::Trim(std::string_view(trimmed).substr(0, equals));
  std::string value = base::Trim(std::string_view(trimmed).substr(equals + 1));
  // Both helpers capture value by reference and see it as it stands when they are called; the
  // FileGrowth branch relies on this after cutting off the percent sign. Their errors quote the
  // whole setting, not just the value.
  auto integer = [&](int& target) {
    if (!base::IsInteger(value)) YOLParser::RaiseErrorFmt("[%s]值非法", {trimmed}, position);
    try {
      // A well-formed number can still be too large for an int, such as 99999999999; stoi then
      // throws out_of_range, which becomes the same error as a malformed number.
      target = std::stoi(value);
    } catch (const std::out_of_range&) {
      YOLParser::RaiseErrorFmt("[%s]值非法", {trimmed}, position);
    }
  };
  auto boolean = [&](bool& target) {
    if (base::SameText(value, "True")) {
      target = true;
    } else if (base::SameText(value, "False")) {
      target = false;
    } else if (base::IsInteger(value)) {
      // Judges the characters without converting them, so a long number cannot overflow: 0, -0 and
      // 000 hold nothing but signs and zeros and mean false, while 10 holds a 1 and means true.
      target = value.find_first_not_of("+-0") != std::string::npos;
    } else {
      YOLParser::RaiseErrorFmt("[%s]值非法", {trimmed}, position);
    }
  };
  if (base::SameText(key, "Name")) {
    FName = value;
  } else if (base::SameText(key, "FileName")) {
    FFileName = value;
  } else if (base::SameText(key, "Size")) {
    integer(FSize);
  } else if (base::SameText(key, "MaxSize")) {
    integer(FMaxSize);
  } else if (base::SameText(key, "FileGrowth")) {
    if (value.empty()) YOLParser::RaiseErrorFmt("[%s]值不能为空", {trimmed}, position);
    // 10% gives a growth of 10 with FGrowthInPercent true; a plain 5 gives 5 and turns the percent
    // default off. The sign has to be noted and cut off before integer() reads the value.
    FGrowthInPercent = value.ends_with('%');
    if (FGrowthInPercent) value = base::Trim(std::string_view(value).substr(0, value.size() - 1));
    integer(FFileGrowth);
  } else if (base::SameText(key, "IsPrimaryFile")) {
    boolean(FIsPrimaryFile);
  } else if (base::SameText(key, "IsLogFile")) {
    boolean(FIsLogFile);
  } else {
    YOLParser::RaiseErrorFmt("文件定义项[%s]标识符非法", {trimmed}, position);
  }
}

void TYOLFileSpec::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> whole = YOLScan::Tokens(text, true, false);
  // The text must be one closed group and nothing else. Empty text has only the end token, so the
  // first test refuses it before whole[1] is read.
  if (whole[0].Kind != zeb::TTokenKind::Parentheses || !whole[0].Text.ends_with(')') ||
      whole[1].Kind != zeb::TTokenKind::EndOfText) {
    const int blanks = static_cast<int>(text.size() - base::TrimLeft(text).size());
    YOLParser::RaiseErrorFmt("文件定义项[%s]必须用括号括起来", {base::Trim(text)}, offset + blanks);
  }
  // The settings between the commas of the group, each applied at its own position.
  const int insideStart = whole[0].Start + 1;
  const std::string_view inside = YOLScan::Slice(text, insideStart, whole[0].End);
  // Parenthesised and bracketed parts come as single tokens, so a comma inside them does not end a
  // setting.
  zeb::TMirokTextParser parser{std::string(inside)};
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  parser.SetSkipComments(true);
  int settingStart = 1;
  // end is the position just past the setting. Blank settings are skipped, so an empty group,
  // doubled commas and a comma at the end are all accepted.
  auto apply = [&](int end) {
    const std::string_view setting = YOLScan::Slice(inside, settingStart, end);
    if (!base::Trim(setting).empty()) {
      const int blanks = static_cast<int>(setting.size() - base::TrimLeft(setting).size());
      // Turns a place inside the group into a script position; two more 1-based starts are added
      // to offset, hence the 2. In (Name = a, Size = 5) at offset 1 the second setting starts at
      // 10 inside the group and has one leading blank, giving 1 + 2 + 10 - 2 + 1 = 12, where Size
      // stands.
      ApplySetting(setting, offset + insideStart + settingStart - 2 + blanks);
    }
  };
  for (parser.NextToken(); parser.GetTokenKind() != zeb::TTokenKind::EndOfText;
       parser.NextToken()) {
    if (parser.GetTokenKind() == zeb::TTokenKind::Delimiter && parser.GetToken() == ",") {
      apply(parser.GetTokenStart());
      settingStart = parser.GetTokenEnd() + 1;
    }
  }
  // No comma follows the last setting, so it is applied after the loop, up to one past the end of
  // the group's content.
  apply(static_cast<int>(inside.size()) + 1);
}

// Prints only what differs from the defaults, so a file with nothing set gives an empty pair of
// parentheses. The values compared here must match the initial values in the class and those in
// Clear; otherwise a setting left out would read back as a different one.
std::string TYOLFileSpec::GetText(int indent) const {
  std::vector<std::string> settings;
  if (!FName.empty()) settings.push_back("Name = " + FName);
  if (!FFileName.empty()) settings.push_back("FileName = " + FFileName);
  if (FSize != 1) settings.push_back("Size = " + std::to_string(FSize));
  if (FMaxSize != 0) settings.push_back("MaxSize = " + std::to_string(FMaxSize));
  // A growth of 0 is printed too: left out it would read back as the default 10 %.
  if (!(FFileGrowth == 10 && FGrowthInPercent)) {
    // A plain 10 is printed as well, since only 10 in percent equals the default; it reads back
    // with FGrowthInPercent false.
    settings.push_back("FileGrowth = " + std::to_string(FFileGrowth) +
                       (FGrowthInPercent ? "%" : ""));
  }
  if (FIsPrimaryFile) settings.push_back("IsPrimaryFile = True");
  if (FIsLogFile) settings.push_back("IsLogFile = True");
  std::string text;
  for (const std::string& setting : settings) text += (text.empty() ? "" : ", ") + setting;
  return zeb::ZEBUtils::Spaces(std::max(indent, 0)) + "(" + text + ")";
}

void TYOLFileSpec::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast comes before the first change: a source of another class throws std::bad_cast and
  // leaves this object as it was.
  const auto& spec = dynamic_cast<const TYOLFileSpec&>(source);
  TYOLObject::Assign(source);
  FName = spec.FName;
  FFileName = spec.FFileName;
  FSize = spec.FSize;
  FMaxSize = spec.FMaxSize;
  FFileGrowth = spec.FFileGrowth;
  FGrowthInPercent = spec.FGrowthInPercent;
  FIsPrimaryFile = spec.FIsPrimaryFile;
  FIsLogFile = spec.FIsLogFile;
}

// Restores the initial values of the class by hand, so a new field needs its default in both
// places.
void TYOLFileSpec::Clear() {
  FName.clear();
  FFileName.clear();
  FSize = 1;
  FMaxSize = 0;
  FFileGrowth = 10;
  FGrowthInPercent = true;
  FIsPrimaryFile = false;
  FIsLogFile = false;
  TYOLObject::Clear();
}

void TYOLFileSpecs::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  // The factory makes every item a TYOLFileSpec, which is the type FileSpec() asks for.
  ParseItems(text, map, &YOLClassOf<TYOLFileSpec>, offset);
}

// ---- Create Database ----------------------------------------------------------------------

TYOLCreateDatabaseStatement::TYOLCreateDatabaseStatement() = default;
TYOLCreateDatabaseStatement::~TYOLCreateDatabaseStatement() = default;

void TYOLCreateDatabaseStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  // Until this has run FFileSpecs is null. Of the methods that use the list only Clear tests for
  // that.
  FFileSpecs = Create<TYOLFileSpecs>(this, {}, 0, map);
}

void TYOLCreateDatabaseStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  TableDefLeadingWords(text, toks, "DATABASE", offset);
  const int namePosition = offset + toks[2].Start - 1;
  YOLParser::CheckName(toks[2].Text, YOLParser::kWhatDatabase, namePosition);
  FDatabaseName = base::Trim(toks[2].Text);
  SetPosition(map, "DatabaseName", namePosition);
  const int from = toks[2].End + 1;
  // Everything behind the name belongs to the file list. For CREATE DATABASE Shop (Size = 5) at
  // offset 1 the name ends at 20, so from is 21 and the offset passed on is 21 too. Without file
  // items the slice is empty or blank.
  FFileSpecs->Parse(YOLScan::Slice(text, from, static_cast<int>(text.size()) + 1), map,
                    offset + from - 1);
}

std::string TYOLCreateDatabaseStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + "CREATE DATABASE " + FDatabaseName;
  if (FFileSpecs->Count() > 0) text += "\r\n" + FFileSpecs->GetText(indent + 2);
  return text;
}

void TYOLCreateDatabaseStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                        const TYOLMapInfos* map) const {
  // Uses the position that Parse stored under the same key; the two key strings must stay alike.
  YOLParser::CheckDatabaseName(FDatabaseName, GetPosition(map, "DatabaseName"));
  FFileSpecs->Check(context, model, map);
}

void TYOLCreateDatabaseStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& create = dynamic_cast<const TYOLCreateDatabaseStatement&>(source);
  TYOLStatement::Assign(source);
  FDatabaseName = create.FDatabaseName;
  FFileSpecs->Assign(*create.FFileSpecs);
}

void TYOLCreateDatabaseStatement::Clear() {
  FDatabaseName.clear();
  // Lets a statement be cleared before Initialize has made its list.
  if (FFileSpecs) FFileSpecs->Clear();
  TYOLStatement::Clear();
}

// ---- Create Table -------------------------------------------------------------------------

TYOLCreateTableStatement::TYOLCreateTableStatement() = default;
TYOLCreateTableStatement::~TYOLCreateTableStatement() = default;

void TYOLCreateTableStatement::Initialize(TYOLMapInfos* map) {
  TYOLTableStatement::Initialize(map);
  FFieldDefs = Create<TYOLFieldDefs>(this, {}, 0, map);
}

void TYOLCreateTableStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                              TYOLConstants& consts) {
  FFieldDefs->ApplyConstants(outerConsts, consts);
}

void TYOLCreateTableStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FFieldDefs->RenameVariables(nameMap);
}

void TYOLCreateTableStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLTableStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, true, false);
  auto at = [offset](const YOLScan::TToken& token) { return offset + token.Start - 1; };
  TableDefLeadingWords(text, toks, "TABLE", offset);
  YOLParser::CheckTableName(toks[2].Text, at(toks[2]), false, true, false, false);
  SetTableName(toks[2].Text);
  SetPosition(map, "TableName", at(toks[2]));
  // Without a name toks[2] is the end token and there is no toks[3]. Staying on 2 keeps the index
  // inside the list, and the group test below then refuses the end token.
  const std::size_t group = toks[2].Kind == zeb::TTokenKind::EndOfText ? 2 : 3;
  if (toks[group].Kind != zeb::TTokenKind::Parentheses || !toks[group].Text.ends_with(')')) {
    YOLParser::RaiseError("Table后面必须是括号", at(toks[group]));
  }
  // The definitions must be the last thing in the text. toks[group] is known to be a group here,
  // so at least the end token follows it.
  if (toks[group + 1].Kind != zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseError("表定义最后必须是分号", at(toks[group + 1]));
  }
  // Passes on the inside of the parentheses only. In CREATE TABLE T (A int) at offset 1 the group
  // starts at 16, so the slice and its offset both begin at 17, where A stands.
  FFieldDefs->Parse(YOLScan::Slice(text, toks[group].Start + 1, toks[group].End), map,
                    at(toks[group]) + 1);
}

std::string TYOLCreateTableStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string defs;
  // Joins the definitions here, one to a line and two columns deeper than the parentheses, which
  // stand on lines of their own at the statement's indent.
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    defs += (i == 0 ? "" : ",\r\n") + FFieldDefs->Item(i)->GetText(indent + 2);
  }
  return indentText + "CREATE TABLE " + TableName() + "\r\n" + indentText + "(\r\n" + defs +
         "\r\n" + indentText + ")";
}

void TYOLCreateTableStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                     const TYOLMapInfos* map) const {
  TYOLTableStatement::Check(context, model, map);
  // At least one definition is required; with none GetText would print an empty pair of
  // parentheses.
  if (FFieldDefs->Count() == 0) YOLParser::RaiseError("缺字段定义", GetPosition(map));
  FFieldDefs->Check(context, model, map);
}

void TYOLCreateTableStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLTableStatement::Assign(source);
  FFieldDefs->Assign(*dynamic_cast<const TYOLCreateTableStatement&>(source).FFieldDefs);
}

void TYOLCreateTableStatement::Clear() {
  if (FFieldDefs) FFieldDefs->Clear();
  TYOLTableStatement::Clear();
}

// ---- Drop Table ---------------------------------------------------------------------------

TYOLDropTableStatement::TYOLDropTableStatement() = default;
TYOLDropTableStatement::~TYOLDropTableStatement() = default;

void TYOLDropTableStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FTableNames = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLDropTableStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  for (std::size_t i = 0; i < 2; ++i) {
    if (!YOLScan::IsWord(toks[i], i == 0 ? "DROP" : "TABLE")) {
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset + toks[i].Start - 1);
    }
  }
  // The rest of the text is taken as the list of names without testing them; Check refuses an
  // empty list and tests each name.
  const int from = toks[1].End + 1;
  FTableNames->Parse(YOLScan::Slice(text, from, static_cast<int>(text.size()) + 1), map,
                     offset + from - 1);
}

std::string TYOLDropTableStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DROP TABLE " + FTableNames->GetText(0);
}

void TYOLDropTableStatement::Check(const std::string&, TYOLFunctionModel*,
                                   const TYOLMapInfos* map) const {
  if (FTableNames->Count() == 0) YOLParser::RaiseError("缺表名", GetPosition(map));
  // Each name is reported at its own position in the list, so a bad one among several can be
  // found.
  for (int i = 0; i < FTableNames->Count(); ++i) {
    YOLParser::CheckTableName(FTableNames->Text(i), FTableNames->Item(i)->GetPosition(map), true,
                              true, false, false);
  }
}

void TYOLDropTableStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FTableNames->Assign(*dynamic_cast<const TYOLDropTableStatement&>(source).FTableNames);
}

void TYOLDropTableStatement::Clear() {
  if (FTableNames) FTableNames->Clear();
  TYOLStatement::Clear();
}

}  // namespace query
