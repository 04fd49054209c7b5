/*
 * Implements two script statements: USES, which names other script files, and DECLARE SUBMODEL, a
 * named block with optional parameters and a nested statement list. Initialize creates the owned
 * child objects, Parse fills them while turning tokenizer positions into script positions, and
 * GetText prints them back. USES passes its names to the include loader, while the submodel
 * forwards the collecting, renaming and checking passes to its body. Names go through
 * YOLParser::IncludeFileName both when checked and when loaded, so an empty result counts as a
 * missing file in either pass.
 */
#include "query/yol_uses_statements.h"

#include <algorithm>
#include <filesystem>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_include_loader.h"
#include "query/yol_parser.h"
#include "query/yol_scan.h"

namespace query {

namespace {

bool UsesIsWord(const zeb::TMirokTextParser& parser, std::string_view word) {
  return parser.GetTokenKind() == zeb::TTokenKind::Word && base::SameText(parser.GetToken(), word);
}

bool UsesAtEnd(const zeb::TMirokTextParser& parser) {
  return parser.GetTokenKind() == zeb::TTokenKind::EndOfText;
}

// The error_code overload turns a file system failure into false instead of an exception, so an
// unreadable path ends in the same message as an absent one. A folder also answers false.
bool UsesFileExists(const std::string& fileName) {
  std::error_code error;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, error);
}

}  // namespace

// ---- Uses ------------------------------------------------------------------------------------

void TYOLUsesFiles::Check(const std::string& context, TYOLFunctionModel*,
                          const TYOLMapInfos* map) const {
  if (Count() == 0) YOLParser::RaiseError("缺Uses文件", GetPosition(map));
  for (int i = 0; i < Count(); ++i) {
    // A name that leads out of the script's folder counts as missing and is never opened.
    if (!UsesFileExists(YOLParser::IncludeFileName(context, Text(i)))) {
      YOLParser::RaiseErrorFmt("文件[%s]不存在", {Text(i)}, Item(i)->GetPosition(map));
    }
  }
}

TYOLUsesStatement::TYOLUsesStatement() = default;
TYOLUsesStatement::~TYOLUsesStatement() = default;

void TYOLUsesStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  // The list has to exist before parsing, printing, checking or assigning, which use it without a
  // null test; Clear alone tolerates its absence.
  FFiles = Create<TYOLUsesFiles>(this, {}, 0, map);
}

void TYOLUsesStatement::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                        const std::string& parentFile) {
  for (int i = 0; i < FFiles->Count(); ++i) {
    // Uses stays inside the using script's folder as Include does: a name that leads out of
    // it is treated as a file that is not there and is never read.
    const std::string fileName = YOLParser::IncludeFileName(baseDir, FFiles->Text(i));
    // This pass receives no position map, so the exception carries the fixed position 1 rather
    // than the place of the name.
    if (fileName.empty()) {
      throw EYOLException(base::Format("文件[%s]不存在", {FFiles->Text(i)}), 1);
    }
    // The link is recorded after the load, so a load that throws leaves no dependency behind. An
    // empty parentFile means there is nothing to link to, and the file is just loaded.
    loader.Load(fileName);
    if (!parentFile.empty()) loader.AddDependency(parentFile, fileName);
  }
}

void TYOLUsesStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.SetSkipComments(true);
  parser.NextToken();
  if (!UsesIsWord(parser, "USES")) {
    // Token positions count from 1 inside text, and offset is the script position of its first
    // character, hence the - 1: offset 50 and a token at 3 give 52.
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)},
                             offset + parser.GetTokenStart() - 1);
  }
  // The list gets the text behind the keyword together with its own script position. If USES ends
  // at 4 and offset is 10, from is 5 and the list starts at 14.
  const int from = parser.GetTokenEnd() + 1;
  FFiles->Parse(YOLScan::Rest(text, from), map, offset + from - 1);
}

std::string TYOLUsesStatement::GetText(int indent) const {
  // The names line up under the first one, behind "USES ".
  return zeb::ZEBUtils::Spaces(indent) + "USES " + base::TrimLeft(FFiles->GetText(indent + 5));
}

void TYOLUsesStatement::Check(const std::string& context, TYOLFunctionModel* model,
                              const TYOLMapInfos* map) const {
  // Tested ahead of the list's own check so that the error takes the position of the statement
  // instead of that of an empty list.
  if (FFiles->Count() == 0) YOLParser::RaiseError("缺Uses文件", GetPosition(map));
  FFiles->Check(context, model, map);
}

void TYOLUsesStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FFiles->Assign(*dynamic_cast<const TYOLUsesStatement&>(source).FFiles);
}

void TYOLUsesStatement::Clear() {
  if (FFiles) FFiles->Clear();
  TYOLStatement::Clear();
}

// ---- Declare SubModel ------------------------------------------------------------------------

TYOLDeclareSubModelStatement::TYOLDeclareSubModelStatement() = default;
TYOLDeclareSubModelStatement::~TYOLDeclareSubModelStatement() = default;

void TYOLDeclareSubModelStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FParams = Create<TYOLStrings>(this, {}, 0, map);
  FBody = Create<TYOLStatements>(this, {}, 0, map);
}

// This and the following passes leave the submodel's own name and its parameter list out and work
// on the body alone.
void TYOLDeclareSubModelStatement::CollectVariables(std::vector<std::string>& list) const {
  FBody->CollectVariables(list);
}

void TYOLDeclareSubModelStatement::CollectFunctions(TYOLNameSet& names) const {
  FBody->CollectFunctions(names);
}

void TYOLDeclareSubModelStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                                  TYOLConstants& consts) {
  FBody->ApplyConstants(outerConsts, consts);
}

void TYOLDeclareSubModelStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FBody->RenameVariables(nameMap);
}

bool TYOLDeclareSubModelStatement::UsesMacros() const {
  return FBody->UsesMacros();
}

void TYOLDeclareSubModelStatement::ExpandIncludes(TYOLIncludeLoader& loader,
                                                  const std::string& baseDir) {
  FBody->ExpandIncludes(loader, baseDir);
}

void TYOLDeclareSubModelStatement::CollectIncludes(TYOLIncludeLoader& loader,
                                                   const std::string& baseDir,
                                                   const std::string& parentFile) {
  FBody->CollectIncludes(loader, baseDir, parentFile);
}

void TYOLDeclareSubModelStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  // With blocks switched on, BEGIN to END arrives as a single token, so the nested statements need
  // no scanning at this level.
  parser.SetBlocks(true);
  parser.SetSkipComments(true);
  auto at = [offset](int start) { return offset + start - 1; };
  auto refuse = [&] {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, at(parser.GetTokenStart()));
  };
  parser.NextToken();
  if (!UsesIsWord(parser, "DECLARE")) refuse();
  parser.NextToken();
  if (!UsesIsWord(parser, "SubModel")) refuse();
  parser.NextToken();
  FSubModelName = parser.GetToken();
  SetPosition(map, "SubModelName", at(parser.GetTokenStart()));
  parser.NextToken();
  if (parser.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    const std::string group = parser.GetToken();
    // The group token still has its parentheses. They are cut off, "(a, b)" becoming "a, b", and
    // the position moves on by one to match.
    FParams->Parse(group.size() >= 2 ? group.substr(1, group.size() - 2) : std::string(), map,
                   at(parser.GetTokenStart() + 1));
    parser.NextToken();
  }
  if (parser.GetTokenKind() != zeb::TTokenKind::BeginBlock ||
      !YOLParser::IsClosedBlock(parser.GetToken())) {
    YOLParser::RaiseError("SubModel语句体必须用Begin/End括起来", at(parser.GetTokenStart()));
  }
  int bodyStart = 0;
  int bodyEnd = 0;
  const std::string body = parser.GetBlockBody(bodyStart, bodyEnd);
  // A start still at 0 means GetBlockBody reported no position; the place right behind the five
  // letters of BEGIN is used instead.
  if (bodyStart == 0) bodyStart = parser.GetTokenStart() + 5;
  // Noted before NextToken moves on, so that the error about the missing semicolon points right
  // behind END and not at the text that follows.
  const int behindBlock = parser.GetTokenEnd() + 1;
  parser.NextToken();
  if (!UsesAtEnd(parser)) YOLParser::RaiseError("End语句缺分号", at(behindBlock));
  TYOLParser::ParseInto(body, *FBody, at(bodyStart), map);
}

std::string TYOLDeclareSubModelStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text = indentText + "DECLARE SUBMODEL " + FSubModelName;
  if (FParams->Count() > 0) text += "(" + FParams->GetText(0) + ")";
  return text + "\r\n" + indentText + "BEGIN\r\n" + FBody->GetText(indent + 2) + "\r\n" +
         indentText + "END";
}

void TYOLDeclareSubModelStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                         const TYOLMapInfos* map) const {
  FBody->Check(context, model, map);
}

void TYOLDeclareSubModelStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast stands before the first change, so a source of another type throws std::bad_cast and
  // leaves this statement as it was.
  const auto& subModel = dynamic_cast<const TYOLDeclareSubModelStatement&>(source);
  TYOLStatement::Assign(source);
  FSubModelName = subModel.FSubModelName;
  FParams->Assign(*subModel.FParams);
  FBody->Assign(*subModel.FBody);
}

void TYOLDeclareSubModelStatement::Clear() {
  FSubModelName.clear();
  // The null tests let Clear run on a statement whose Initialize has not created the children yet.
  if (FParams) FParams->Clear();
  if (FBody) FBody->Clear();
  TYOLStatement::Clear();
}

}  // namespace query
