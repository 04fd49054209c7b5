#include "query/yol_database_statements.h"

#include <algorithm>
#include <vector>

#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// The leading words must be these, else the statement is refused at the first one that is not.
void DatabaseLeadingWords(std::string_view text, const std::vector<YOLScan::TToken>& tokens,
                          std::initializer_list<std::string_view> words, int offset) {
  std::size_t i = 0;
  for (const std::string_view word : words) {
    const YOLScan::TToken& token = tokens[std::min(i, tokens.size() - 1)];
    if (token.Kind != zeb::TTokenKind::Word || !base::SameText(token.Text, word)) {
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset + token.Start - 1);
    }
    ++i;
  }
}

}  // namespace

// ---- Drop Database -------------------------------------------------------------------------

TYOLDropDatabaseStatement::TYOLDropDatabaseStatement() = default;
TYOLDropDatabaseStatement::~TYOLDropDatabaseStatement() = default;

void TYOLDropDatabaseStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FDatabaseNames = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLDropDatabaseStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  DatabaseLeadingWords(text, toks, {"DROP", "DATABASE"}, offset);
  const int from = toks[1].End + 1;
  FDatabaseNames->Parse(YOLScan::Rest(text, from), map, offset + from - 1);
}

std::string TYOLDropDatabaseStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DROP DATABASE " + FDatabaseNames->GetText(0);
}

void TYOLDropDatabaseStatement::Check(const std::string&, TYOLFunctionModel*,
                                      const TYOLMapInfos* map) const {
  if (FDatabaseNames->Count() == 0) YOLParser::RaiseError("缺数据库名", GetPosition(map));
  for (int i = 0; i < FDatabaseNames->Count(); ++i) {
    YOLParser::CheckDatabaseName(FDatabaseNames->Text(i),
                                 FDatabaseNames->Item(i)->GetPosition(map));
  }
}

void TYOLDropDatabaseStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FDatabaseNames->Assign(*dynamic_cast<const TYOLDropDatabaseStatement&>(source).FDatabaseNames);
}

void TYOLDropDatabaseStatement::Clear() {
  if (FDatabaseNames) FDatabaseNames->Clear();
  TYOLStatement::Clear();
}

// ---- Use -----------------------------------------------------------------------------------

void TYOLUseStatement::SetDatabaseName(std::string_view name) {
  FDatabaseName = base::Trim(name);
}

void TYOLUseStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  DatabaseLeadingWords(text, toks, {"USE"}, offset);
  const YOLScan::TToken& name = toks[1];
  const int namePosition = offset + name.Start - 1;
  SetDatabaseName(name.Text);
  YOLParser::CheckDatabaseName(FDatabaseName, namePosition);
  SetPosition(map, "DatabaseName", namePosition);
  if (toks.size() > 2 && toks[2].Kind != zeb::TTokenKind::EndOfText) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 数据库名后不能再有内容", {base::Trim(text)},
                             offset + name.End);
  }
}

std::string TYOLUseStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "USE " + FDatabaseName;
}

void TYOLUseStatement::Check(const std::string&, TYOLFunctionModel*,
                             const TYOLMapInfos* map) const {
  YOLParser::CheckDatabaseName(FDatabaseName, GetPosition(map, "DatabaseName"));
}

void TYOLUseStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FDatabaseName = dynamic_cast<const TYOLUseStatement&>(source).FDatabaseName;
}

void TYOLUseStatement::Clear() {
  FDatabaseName.clear();
  TYOLStatement::Clear();
}

// ---- Execute SQL ---------------------------------------------------------------------------

TYOLExecuteSQLStatement::TYOLExecuteSQLStatement() = default;
TYOLExecuteSQLStatement::~TYOLExecuteSQLStatement() = default;

void TYOLExecuteSQLStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FSQLExpr = Create<TYOLExprStatement>(this, {}, 0, map);
}

void TYOLExecuteSQLStatement::CollectVariables(std::vector<std::string>& list) const {
  FSQLExpr->CollectVariables(list);
}

void TYOLExecuteSQLStatement::CollectFunctions(TYOLNameSet& names) const {
  FSQLExpr->CollectFunctions(names);
}

void TYOLExecuteSQLStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                             TYOLConstants& consts) {
  FSQLExpr->ApplyConstants(outerConsts, consts);
}

void TYOLExecuteSQLStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FSQLExpr->RenameVariables(nameMap);
}

bool TYOLExecuteSQLStatement::UsesMacros() const {
  return FSQLExpr->UsesMacros();
}

void TYOLExecuteSQLStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::vector<YOLScan::TToken> toks = YOLScan::Tokens(text, false, false);
  DatabaseLeadingWords(text, toks, {"EXECUTE", "SQL"}, offset);
  int from = toks[1].End + 1;
  std::string_view sql = YOLScan::Rest(text, from);
  // The statement prints its SQL in parentheses; reading them back as part of the expression
  // would add a pair on every round trip.
  zeb::TMirokTextParser group{std::string(sql)};
  group.SetParenthesesAsToken(true);
  group.SetSkipComments(true);
  group.NextToken();
  if (group.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    const int groupStart = group.GetTokenStart();
    const int groupEnd = group.GetTokenEnd();
    group.NextToken();
    if (group.GetTokenKind() == zeb::TTokenKind::EndOfText && groupEnd - groupStart >= 1) {
      from += groupStart;
      sql = sql.substr(static_cast<std::size_t>(groupStart),
                       static_cast<std::size_t>(groupEnd - groupStart - 1));
    }
  }
  FSQLExpr->Parse(sql, map, offset + from - 1);
}

std::string TYOLExecuteSQLStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "EXECUTE SQL (" + FSQLExpr->Text() + ")";
}

void TYOLExecuteSQLStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                    const TYOLMapInfos* map) const {
  if (base::Trim(FSQLExpr->Text()).empty()) YOLParser::RaiseError("缺执行语句", GetPosition(map));
  FSQLExpr->Check(context, model, map);
}

void TYOLExecuteSQLStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FSQLExpr->Assign(*dynamic_cast<const TYOLExecuteSQLStatement&>(source).FSQLExpr);
}

void TYOLExecuteSQLStatement::Clear() {
  if (FSQLExpr) FSQLExpr->Clear();
  TYOLStatement::Clear();
}

}  // namespace query
