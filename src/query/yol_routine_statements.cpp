/*
 * Reads routine statements into objects and turns them back into text. The CREATE classes reuse
 * the header parsing of the DECLARE classes: Parse reads the words, the name, the parameters and,
 * for a function, the result type, then hands the rest to the virtual ParseTail, which either
 * insists on the end of the text or reads the body. Initialize must run before anything but Clear,
 * because it creates the parameter, field, name, argument and body objects that the other methods
 * use without testing. Positions are relative to the whole script: each nested parse gets the
 * offset of its own first character. What parses may still be refused by Check, which works on the
 * stored values.
 */
#include "query/yol_routine_statements.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_keywords.h"
#include "query/yol_scan.h"

namespace query {

namespace {

// Passed to CheckName while a procedure header or an EXECUTE is parsed; Check and the DROP
// statement pass the name variant below.
constexpr std::string_view kRoutineProcedureSubject = "存储过程";
constexpr std::string_view kRoutineProcedureNameSubject = "存储过程名";

// Groups read whole, comments skipped; Begin..End blocks as one token when asked.
zeb::TMirokTextParser RoutineTokenizer(std::string_view text, bool groups, bool blocks) {
  // With groups on, a parameter list arrives as one Parentheses token, its outer signs included.
  // Without blocks a BEGIN is not gathered up to its END, so a caller that wants a body has to ask
  // for them.
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(groups);
  parser.SetBracketsAsToken(groups);
  parser.SetBlocks(blocks);
  parser.SetSkipComments(true);
  return parser;
}

// Tests the token kind as well as the letters, so a token of another kind with the same text does
// not count as a keyword.
bool RoutineIsWord(const zeb::TMirokTextParser& parser, std::string_view word) {
  return parser.GetTokenKind() == zeb::TTokenKind::Word && base::SameText(parser.GetToken(), word);
}

bool RoutineAtEnd(const zeb::TMirokTextParser& parser) {
  return parser.GetTokenKind() == zeb::TTokenKind::EndOfText;
}

// Drops the first and last character of a group: "(a, b)" becomes "a, b" and "()" becomes empty.
// Nothing is trimmed, so the result begins exactly one character behind the group's start; callers
// rely on that when they pass TokenStart + 1 as the position of the inside.
std::string RoutineGroupInside(const zeb::TMirokTextParser& parser) {
  const std::string group = parser.GetToken();
  return group.size() >= 2 ? group.substr(1, group.size() - 2) : std::string();
}

// The callers do not return after this call; they count on the raise to leave the parse. The
// position is that of the token the parser stands on, moved by offset: token start 1 maps to
// offset itself.
void RoutineRefuse(std::string_view text, const zeb::TMirokTextParser& parser, int offset) {
  YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)},
                           offset + parser.GetTokenStart() - 1);
}

// Header word and routine word, then the name token; the parser stands on the name.
void RoutineLeadingWords(std::string_view text, zeb::TMirokTextParser& parser,
                         const std::string& header, std::string_view routine, int offset) {
  // The words are checked one at a time, so the error points at the first wrong one. Whether a
  // name follows at all is not tested here: the caller gives the token reached last to its own
  // name check.
  parser.NextToken();
  if (!RoutineIsWord(parser, header)) RoutineRefuse(text, parser, offset);
  parser.NextToken();
  if (!RoutineIsWord(parser, routine)) RoutineRefuse(text, parser, offset);
  parser.NextToken();
}

// BEGIN body END as the last token; the body goes into body.
void RoutineParseBody(zeb::TMirokTextParser& parser, TYOLStatements& body, TYOLMapInfos* map,
                      int offset, std::string_view missing) {
  // The tokenizer must have been made with blocks on, otherwise the body is not one token. A BEGIN
  // without its END is reported with the same message as no body at all.
  if (parser.GetTokenKind() != zeb::TTokenKind::BeginBlock ||
      !YOLParser::IsClosedBlock(parser.GetToken())) {
    YOLParser::RaiseError(std::string(missing), offset + parser.GetTokenStart() - 1);
  }
  int bodyStart = 0;
  int bodyEnd = 0;
  // Must be read before the NextToken below, which replaces the block as the current token.
  const std::string text = parser.GetBlockBody(bodyStart, bodyEnd);
  // A start of 0 means no body position was given; the place right behind the five letters of
  // BEGIN stands in for it. A block starting at 40 then has its body at 45.
  if (bodyStart == 0) bodyStart = parser.GetTokenStart() + 5;
  // Kept before the parser moves on, so that a missing semicolon is reported directly behind END
  // and not at the stray token further on.
  const int behindBlock = parser.GetTokenEnd() + 1;
  parser.NextToken();
  if (!RoutineAtEnd(parser)) YOLParser::RaiseError("End语句缺分号", offset + behindBlock - 1);
  // Shifts the body into script coordinates: with offset 201 and a body starting at 30, its first
  // character is at 230. Errors inside the body then point into the whole script.
  TYOLParser::ParseInto(text, body, offset + bodyStart - 1, map);
}

// Starts with a line break because the header text ends without one, and adds no semicolon behind
// END. For indent 2, BEGIN and END stand at column offset 2 and the statements between them at 4.
std::string RoutineBodyText(int indent, const TYOLStatements& body) {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  return "\r\n" + indentText + "BEGIN\r\n" + body.GetText(indent + 2) + "\r\n" + indentText + "END";
}

}  // namespace

// ---- Declare / Create Function ---------------------------------------------------------------

TYOLDeclareFunctionStatement::TYOLDeclareFunctionStatement() = default;
TYOLDeclareFunctionStatement::~TYOLDeclareFunctionStatement() = default;

// Only trims; the name is validated by Parse before it gets here and again by Check, so a name set
// directly is not tested until then.
void TYOLDeclareFunctionStatement::SetFuncName(std::string_view name) {
  FFuncName = base::Trim(name);
}

// Setting the same type again keeps the size. With a different type the size has to be set
// afterwards, since this call puts it back to 0. The result fields are left alone; Check refuses
// them if the new type is not the table type.
void TYOLDeclareFunctionStatement::SetResultType(int resultType) {
  if (resultType == FResultType) return;
  FResultType = resultType;
  FResultSize = 0;
}

// One entry per parameter, in the order of the list, built anew on each call.
std::vector<int> TYOLDeclareFunctionStatement::ParamDataTypes() const {
  std::vector<int> types;
  for (int i = 0; i < FParams->Count(); ++i) types.push_back(FParams->Param(i)->DataType());
  return types;
}

// The children are created empty and filled later by Parse or Assign. CREATE FUNCTION calls this
// first and then adds its body.
void TYOLDeclareFunctionStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FParams = Create<TYOLFuncParams>(this, {}, 0, map);
  FResultFields = Create<TYOLFieldDefs>(this, {}, 0, map);
}

// The same consts object passes through the parameters and then the result fields, so a change
// made by the first is visible to the second.
void TYOLDeclareFunctionStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                                  TYOLConstants& consts) {
  FParams->ApplyConstants(outerConsts, consts);
  FResultFields->ApplyConstants(outerConsts, consts);
}

bool TYOLDeclareFunctionStatement::UsesMacros() const {
  return FParams->UsesMacros();
}

void TYOLDeclareFunctionStatement::ParseTail(std::string_view text, zeb::TMirokTextParser& parser,
                                             TYOLMapInfos*, int offset) {
  // A declaration ends with its result type, so anything further, a BEGIN block included, is an
  // error. The CREATE class replaces this method and reads the block instead.
  if (!RoutineAtEnd(parser)) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，参数后面不能有其它内容", {base::Trim(text)},
                             offset + parser.GetTokenStart() - 1);
  }
}

void TYOLDeclareFunctionStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // Blocks are asked for even though a declaration has none: the same Parse serves CREATE
  // FUNCTION, whose ParseTail expects the body as one token.
  zeb::TMirokTextParser parser = RoutineTokenizer(text, true, true);
  // Turns a start within text into a script position: with offset 101, a token starting at 10 is
  // at 110.
  auto at = [offset](int start) { return offset + start - 1; };
  RoutineLeadingWords(text, parser, GetHeaderWord(), "FUNCTION", offset);
  // Taken before the parser moves on, as it serves both the name check and the position stored for
  // Check.
  const int namePosition = at(parser.GetTokenStart());
  YOLParser::CheckFunctionName(parser.GetToken(), namePosition);
  SetFuncName(parser.GetToken());
  // Check looks the position up under this same key, so the two strings must stay equal.
  SetPosition(map, "FuncName", namePosition);
  parser.NextToken();
  // The parameter list may be left out. When it is there, its inside starts one character behind
  // the opening parenthesis, hence the + 1.
  if (parser.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    FParams->Parse(RoutineGroupInside(parser), map, at(parser.GetTokenStart() + 1));
    parser.NextToken();
  }
  // Reached with or without parameters; the colon is what separates the result type from the
  // header.
  if (parser.GetTokenKind() != zeb::TTokenKind::Delimiter || parser.GetToken() != ":") {
    YOLParser::RaiseErrorFmt("非法语句[%s]，缺返回值类型", {base::Trim(text)},
                             at(parser.GetTokenStart()));
  }
  parser.NextToken();
  // Copied because the parser moves on to the group, while the error below needs the type name and
  // the group together.
  const std::string typeName = parser.GetToken();
  // The type goes in before the size, since a change of type resets the size.
  SetResultType(YOLParser::DataTypeIndex(typeName, at(parser.GetTokenStart())));
  parser.NextToken();
  if (parser.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    const int groupPosition = at(parser.GetTokenStart());
    // The meaning of the group depends on the type: field definitions for the table type, a single
    // whole number for the others.
    if (FResultType == kYOLTypeTable) {
      FResultFields->Parse(RoutineGroupInside(parser), map, groupPosition + 1);
    } else {
      // Blanks around the number are allowed. Trimming loses no position here, since errors about
      // the size point at the opening parenthesis.
      const std::string inside = base::Trim(RoutineGroupInside(parser));
      bool valid = base::IsInteger(inside);
      int size = 0;
      if (valid) {
        // A run of digits can be an integer in form and still exceed int, such as 99999999999
        // where int has 32 bits. std::stoi then throws, and the case is turned into the ordinary
        // script error instead of escaping as a C++ exception.
        try {
          size = std::stoi(inside);
        } catch (const std::out_of_range&) {
          valid = false;
        }
      }
      if (!valid) {
        YOLParser::RaiseErrorFmt("数据类型[%s]扩展信息非法", {typeName + parser.GetToken()},
                                 groupPosition);
      }
      // The size is stored only once the type has accepted it.
      YOLParser::CheckDataTypeExtension(FResultType, size, groupPosition);
      FResultSize = size;
    }
    // Steps over the group, so that ParseTail starts at the first token behind the complete type,
    // whether it had a group or not.
    parser.NextToken();
  }
  // Virtual: decides whether the statement must end here or goes on with a body.
  ParseTail(text, parser, map, offset);
}

// GetHeaderWord is virtual, so the CREATE class gets its own first word from this same code. Empty
// parentheses are not written: a function read as "f()" with no parameters comes out as "f".
std::string TYOLDeclareFunctionStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + GetHeaderWord() + " FUNCTION " + FFuncName;
  if (FParams->Count() > 0) text += " (" + FParams->GetText(0) + ")";
  text += ": " + YOLParser::DataTypeText(FResultType, FResultSize);
  // Fields are written for the table type only, so fields left over from an earlier type do not
  // appear in the text.
  if (FResultType == kYOLTypeTable && FResultFields->Count() > 0) {
    text += "(" + FResultFields->GetText(0) + ")";
  }
  return text;
}

void TYOLDeclareFunctionStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                         const TYOLMapInfos* map) const {
  // Repeats the test made in Parse, because the name can also be set through SetFuncName.
  YOLParser::CheckFunctionName(FFuncName, GetPosition(map, "FuncName"));
  FParams->Check(context, model, map);
  // A table result is judged by its fields alone; the early return keeps it away from the size and
  // type tests below.
  if (FResultType == kYOLTypeTable) {
    FResultFields->Check(context, model, map);
    return;
  }
  // Can happen when the type was changed after fields had been defined, as SetResultType does not
  // clear them.
  if (FResultFields->Count() > 0) {
    YOLParser::RaiseError("当前返回类型不允许定义字段", GetPosition(map));
  }
  YOLParser::CheckDataTypeExtension(FResultType, FResultSize, GetPosition(map));
  // Parse accepts these types, so this is where they are refused as results. The table type has
  // already returned above.
  if (FResultType == kYOLTypeText || FResultType == kYOLTypeBlob) {
    YOLParser::RaiseError("函数返回值类型不允许使用Table、Text、Blob数据类型", GetPosition(map));
  }
}

void TYOLDeclareFunctionStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // A source of an unrelated class makes the cast throw std::bad_cast before anything here has
  // changed. A CREATE FUNCTION passes as source, and its body is then simply not taken.
  const auto& function = dynamic_cast<const TYOLDeclareFunctionStatement&>(source);
  TYOLStatement::Assign(source);
  FFuncName = function.FFuncName;
  // Assigned into the existing child, not shared: source and target keep their own objects.
  FParams->Assign(*function.FParams);
  FResultFields->Assign(*function.FResultFields);
  FResultType = function.FResultType;
  FResultSize = function.FResultSize;
}

// The null tests allow a call before Initialize has created the children. The children themselves
// stay; only their content goes.
void TYOLDeclareFunctionStatement::Clear() {
  FFuncName.clear();
  if (FParams) FParams->Clear();
  if (FResultFields) FResultFields->Clear();
  FResultType = 0;
  FResultSize = 0;
  TYOLStatement::Clear();
}

TYOLCreateFunctionStatement::TYOLCreateFunctionStatement() = default;
TYOLCreateFunctionStatement::~TYOLCreateFunctionStatement() = default;

// Called at the end of the inherited Parse, with the parser on the first token behind the result
// type. That token has to be the whole BEGIN..END block.
void TYOLCreateFunctionStatement::ParseTail(std::string_view, zeb::TMirokTextParser& parser,
                                            TYOLMapInfos* map, int offset) {
  RoutineParseBody(parser, *FBody, map, offset, "缺函数执行体");
}

void TYOLCreateFunctionStatement::Initialize(TYOLMapInfos* map) {
  TYOLDeclareFunctionStatement::Initialize(map);
  // The body is a child of this statement, which is how an EXIT nested in it can climb through its
  // owners and find the routine.
  FBody = Create<TYOLStatements>(this, {}, 0, map);
}

// Reports what the body yields; the parameters are not added to the list.
void TYOLCreateFunctionStatement::CollectVariables(std::vector<std::string>& list) const {
  FBody->CollectVariables(list);
}

// Gathers the names the body calls; the function's own name is not added by this method.
void TYOLCreateFunctionStatement::CollectFunctions(TYOLNameSet& names) const {
  FBody->CollectFunctions(names);
}

// Parameters and result fields come first and the body last, all with the same consts object, so
// the body sees what the header left in it.
void TYOLCreateFunctionStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                                 TYOLConstants& consts) {
  TYOLDeclareFunctionStatement::ApplyConstants(outerConsts, consts);
  FBody->ApplyConstants(outerConsts, consts);
}

// Renames within the body only. The parameter names of the header keep their spelling, just as
// CollectVariables does not report them.
void TYOLCreateFunctionStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FBody->RenameVariables(nameMap);
}

bool TYOLCreateFunctionStatement::UsesMacros() const {
  return TYOLDeclareFunctionStatement::UsesMacros() || FBody->UsesMacros();
}

// Includes are looked for in the body alone; the header has nothing to expand.
void TYOLCreateFunctionStatement::ExpandIncludes(TYOLIncludeLoader& loader,
                                                 const std::string& baseDir) {
  FBody->ExpandIncludes(loader, baseDir);
}

void TYOLCreateFunctionStatement::CollectIncludes(TYOLIncludeLoader& loader,
                                                  const std::string& baseDir,
                                                  const std::string& parentFile) {
  FBody->CollectIncludes(loader, baseDir, parentFile);
}

// The header text comes from the declaration class, with CREATE as its first word, and the block
// is added on new lines at the same indent.
std::string TYOLCreateFunctionStatement::GetText(int indent) const {
  return TYOLDeclareFunctionStatement::GetText(indent) + RoutineBodyText(indent, *FBody);
}

// The header is checked first, so an error in the name, parameters or result type is raised before
// any in the body.
void TYOLCreateFunctionStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                        const TYOLMapInfos* map) const {
  TYOLDeclareFunctionStatement::Check(context, model, map);
  FBody->Check(context, model, map);
}

void TYOLCreateFunctionStatement::Assign(const TYOLObject& source) {
  // Needed although the base method has the same test: that one returns only from the base part,
  // and the body would still be assigned to itself.
  if (&source == this) return;
  TYOLDeclareFunctionStatement::Assign(source);
  // The source must be a CREATE FUNCTION too, as a plain declaration has no body to copy; the cast
  // throws std::bad_cast otherwise.
  FBody->Assign(*dynamic_cast<const TYOLCreateFunctionStatement&>(source).FBody);
}

void TYOLCreateFunctionStatement::Clear() {
  if (FBody) FBody->Clear();
  TYOLDeclareFunctionStatement::Clear();
}

// ---- Declare / Create Procedure --------------------------------------------------------------

TYOLDeclareProcedureStatement::TYOLDeclareProcedureStatement() = default;
TYOLDeclareProcedureStatement::~TYOLDeclareProcedureStatement() = default;

// Trims like SetFuncName and leaves validation to Parse and Check.
void TYOLDeclareProcedureStatement::SetProcName(std::string_view name) {
  FProcName = base::Trim(name);
}

void TYOLDeclareProcedureStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FParams = Create<TYOLFuncParams>(this, {}, 0, map);
}

void TYOLDeclareProcedureStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                                   TYOLConstants& consts) {
  FParams->ApplyConstants(outerConsts, consts);
}

bool TYOLDeclareProcedureStatement::UsesMacros() const {
  return FParams->UsesMacros();
}

void TYOLDeclareProcedureStatement::ParseTail(std::string_view text, zeb::TMirokTextParser& parser,
                                              TYOLMapInfos*, int offset) {
  // The parameter list, or the name when there is none, must be the last thing in a declaration.
  if (!RoutineAtEnd(parser)) {
    YOLParser::RaiseErrorFmt("非法语句[%s]，参数后面不能有其它内容", {base::Trim(text)},
                             offset + parser.GetTokenStart() - 1);
  }
}

void TYOLDeclareProcedureStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // Blocks are on for the sake of CREATE PROCEDURE, which shares this method.
  zeb::TMirokTextParser parser = RoutineTokenizer(text, true, true);
  auto at = [offset](int start) { return offset + start - 1; };
  RoutineLeadingWords(text, parser, GetHeaderWord(), "PROCEDURE", offset);
  const int namePosition = at(parser.GetTokenStart());
  YOLParser::CheckName(parser.GetToken(), kRoutineProcedureSubject, namePosition);
  SetProcName(parser.GetToken());
  SetPosition(map, "ProcName", namePosition);
  parser.NextToken();
  // Without a parenthesis here the list stays as it is and the current token goes straight to
  // ParseTail. A procedure has no colon or type to read.
  if (parser.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    FParams->Parse(RoutineGroupInside(parser), map, at(parser.GetTokenStart() + 1));
    parser.NextToken();
  }
  ParseTail(text, parser, map, offset);
}

std::string TYOLDeclareProcedureStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + GetHeaderWord() + " PROCEDURE " + FProcName;
  if (FParams->Count() > 0) text += " (" + FParams->GetText(0) + ")";
  return text;
}

void TYOLDeclareProcedureStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                          const TYOLMapInfos* map) const {
  // The position comes from the "ProcName" entry that Parse stored, so an error marks the name and
  // not the start of the statement.
  YOLParser::CheckName(FProcName, kRoutineProcedureNameSubject, GetPosition(map, "ProcName"));
  FParams->Check(context, model, map);
}

void TYOLDeclareProcedureStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // The cast runs before any change, so a source of the wrong class leaves this statement as it
  // was.
  const auto& procedure = dynamic_cast<const TYOLDeclareProcedureStatement&>(source);
  TYOLStatement::Assign(source);
  FProcName = procedure.FProcName;
  FParams->Assign(*procedure.FParams);
}

void TYOLDeclareProcedureStatement::Clear() {
  FProcName.clear();
  if (FParams) FParams->Clear();
  TYOLStatement::Clear();
}

TYOLCreateProcedureStatement::TYOLCreateProcedureStatement() = default;
TYOLCreateProcedureStatement::~TYOLCreateProcedureStatement() = default;

// As for functions, but with the message for a missing procedure body.
void TYOLCreateProcedureStatement::ParseTail(std::string_view, zeb::TMirokTextParser& parser,
                                             TYOLMapInfos* map, int offset) {
  RoutineParseBody(parser, *FBody, map, offset, "缺存储过程执行体");
}

void TYOLCreateProcedureStatement::Initialize(TYOLMapInfos* map) {
  TYOLDeclareProcedureStatement::Initialize(map);
  FBody = Create<TYOLStatements>(this, {}, 0, map);
}

void TYOLCreateProcedureStatement::CollectVariables(std::vector<std::string>& list) const {
  FBody->CollectVariables(list);
}

void TYOLCreateProcedureStatement::CollectFunctions(TYOLNameSet& names) const {
  FBody->CollectFunctions(names);
}

// Header before body, with one shared consts object, in the same order as for a function.
void TYOLCreateProcedureStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                                  TYOLConstants& consts) {
  TYOLDeclareProcedureStatement::ApplyConstants(outerConsts, consts);
  FBody->ApplyConstants(outerConsts, consts);
}

void TYOLCreateProcedureStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FBody->RenameVariables(nameMap);
}

// The body is asked only when the parameters use no macro.
bool TYOLCreateProcedureStatement::UsesMacros() const {
  return TYOLDeclareProcedureStatement::UsesMacros() || FBody->UsesMacros();
}

void TYOLCreateProcedureStatement::ExpandIncludes(TYOLIncludeLoader& loader,
                                                  const std::string& baseDir) {
  FBody->ExpandIncludes(loader, baseDir);
}

void TYOLCreateProcedureStatement::CollectIncludes(TYOLIncludeLoader& loader,
                                                   const std::string& baseDir,
                                                   const std::string& parentFile) {
  FBody->CollectIncludes(loader, baseDir, parentFile);
}

std::string TYOLCreateProcedureStatement::GetText(int indent) const {
  return TYOLDeclareProcedureStatement::GetText(indent) + RoutineBodyText(indent, *FBody);
}

// The inherited part checks name and parameters; the body follows under the same context and
// model.
void TYOLCreateProcedureStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                         const TYOLMapInfos* map) const {
  TYOLDeclareProcedureStatement::Check(context, model, map);
  FBody->Check(context, model, map);
}

void TYOLCreateProcedureStatement::Assign(const TYOLObject& source) {
  // Keeps the body from being assigned to itself, which the test in the base method cannot
  // prevent.
  if (&source == this) return;
  TYOLDeclareProcedureStatement::Assign(source);
  FBody->Assign(*dynamic_cast<const TYOLCreateProcedureStatement&>(source).FBody);
}

void TYOLCreateProcedureStatement::Clear() {
  if (FBody) FBody->Clear();
  TYOLDeclareProcedureStatement::Clear();
}

// ---- Drop Function / Procedure ---------------------------------------------------------------

TYOLDropRoutineStatement::TYOLDropRoutineStatement() = default;
TYOLDropRoutineStatement::~TYOLDropRoutineStatement() = default;

void TYOLDropRoutineStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FNames = Create<TYOLStrings>(this, {}, 0, map);
}

void TYOLDropRoutineStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // Neither groups nor blocks are needed, as only the two leading words are read as tokens; the
  // names are passed on as raw text.
  zeb::TMirokTextParser parser = RoutineTokenizer(text, false, false);
  parser.NextToken();
  if (!RoutineIsWord(parser, "DROP")) RoutineRefuse(text, parser, offset);
  parser.NextToken();
  if (!RoutineIsWord(parser, GetRoutineWord())) RoutineRefuse(text, parser, offset);
  // In "DROP FUNCTION f" the second word ends at 13, so from is 14 and the list text begins with
  // the blank before f. With offset 1 its position is 14, which keeps the position of each name
  // exact.
  const int from = parser.GetTokenEnd() + 1;
  FNames->Parse(YOLScan::Rest(text, from), map, offset + from - 1);
}

std::string TYOLDropRoutineStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DROP " + GetRoutineWord() + " " + FNames->GetText(0);
}

void TYOLDropRoutineStatement::Check(const std::string&, TYOLFunctionModel*,
                                     const TYOLMapInfos* map) const {
  // An empty list gets through Parse's own steps and is refused here, at the position of the
  // statement itself; a bad name is reported at its own item.
  if (FNames->Count() == 0) YOLParser::RaiseError(GetMissingNamesMessage(), GetPosition(map));
  for (int i = 0; i < FNames->Count(); ++i) {
    CheckRoutineName(FNames->Text(i), FNames->Item(i)->GetPosition(map));
  }
}

void TYOLDropRoutineStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLStatement::Assign(source);
  FNames->Assign(*dynamic_cast<const TYOLDropRoutineStatement&>(source).FNames);
}

void TYOLDropRoutineStatement::Clear() {
  if (FNames) FNames->Clear();
  TYOLStatement::Clear();
}

// Holds a dropped function to the same name rule as a declared one.
void TYOLDropFunctionStatement::CheckRoutineName(std::string_view name, int position) const {
  YOLParser::CheckFunctionName(name, position);
}

void TYOLDropProcedureStatement::CheckRoutineName(std::string_view name, int position) const {
  YOLParser::CheckName(name, kRoutineProcedureNameSubject, position);
}

// ---- Execute Procedure -----------------------------------------------------------------------

TYOLExecuteProcedureStatement::TYOLExecuteProcedureStatement() = default;
TYOLExecuteProcedureStatement::~TYOLExecuteProcedureStatement() = default;

void TYOLExecuteProcedureStatement::SetProcName(std::string_view name) {
  FProcName = base::Trim(name);
}

void TYOLExecuteProcedureStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FArgs = Create<TYOLExprStatements>(this, {}, 0, map);
}

// Variables can occur in the arguments only; the procedure name is not one of them.
void TYOLExecuteProcedureStatement::CollectVariables(std::vector<std::string>& list) const {
  FArgs->CollectVariables(list);
}

void TYOLExecuteProcedureStatement::CollectFunctions(TYOLNameSet& names) const {
  FArgs->CollectFunctions(names);
  // Added without a test whether the arguments already call a routine of that name; duplicates are
  // left to the name set.
  names.Add(FProcName);
}

void TYOLExecuteProcedureStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                                   TYOLConstants& consts) {
  FArgs->ApplyConstants(outerConsts, consts);
}

void TYOLExecuteProcedureStatement::RenameVariables(const TYOLNameMap& nameMap) {
  FArgs->RenameVariables(nameMap);
}

bool TYOLExecuteProcedureStatement::UsesMacros() const {
  return FArgs->UsesMacros();
}

void TYOLExecuteProcedureStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  // The argument list is read as one group; blocks are off because no body can follow.
  zeb::TMirokTextParser parser = RoutineTokenizer(text, true, false);
  auto at = [offset](int start) { return offset + start - 1; };
  RoutineLeadingWords(text, parser, "EXECUTE", "PROCEDURE", offset);
  const int namePosition = at(parser.GetTokenStart());
  YOLParser::CheckName(parser.GetToken(), kRoutineProcedureSubject, namePosition);
  SetProcName(parser.GetToken());
  SetPosition(map, "ProcName", namePosition);
  parser.NextToken();
  // A call without arguments is complete after the name and needs no parentheses.
  if (RoutineAtEnd(parser)) return;
  if (parser.GetTokenKind() != zeb::TTokenKind::Parentheses) {
    YOLParser::RaiseError("存储过程调用的参数值必须用括号括起来", at(parser.GetTokenStart()));
  }
  FArgs->Parse(RoutineGroupInside(parser), map, at(parser.GetTokenStart() + 1));
  // Remembered before moving on: if the group ends at 30, a missing semicolon is reported at 31
  // (plus offset - 1), not at the start of the text that follows.
  const int behindGroup = parser.GetTokenEnd() + 1;
  parser.NextToken();
  if (!RoutineAtEnd(parser)) YOLParser::RaiseError("存储过程参数最后必须是分号", at(behindGroup));
}

// Without arguments the parentheses are left out, which Parse accepts.
std::string TYOLExecuteProcedureStatement::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + "EXECUTE PROCEDURE " + FProcName;
  if (FArgs->Count() > 0) text += " (" + FArgs->GetText(0) + ")";
  return text;
}

// Only the form of the name and the arguments are checked here; this method does not itself look
// up whether the procedure exists.
void TYOLExecuteProcedureStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                          const TYOLMapInfos* map) const {
  YOLParser::CheckName(FProcName, kRoutineProcedureNameSubject, GetPosition(map, "ProcName"));
  FArgs->Check(context, model, map);
}

void TYOLExecuteProcedureStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& execute = dynamic_cast<const TYOLExecuteProcedureStatement&>(source);
  TYOLStatement::Assign(source);
  FProcName = execute.FProcName;
  FArgs->Assign(*execute.FArgs);
}

void TYOLExecuteProcedureStatement::Clear() {
  FProcName.clear();
  if (FArgs) FArgs->Clear();
  TYOLStatement::Clear();
}

// ---- Exit ------------------------------------------------------------------------------------

void TYOLExitStatement::Check(const std::string&, TYOLFunctionModel*,
                              const TYOLMapInfos* map) const {
  // Climbs from the direct owner to the outermost one, so an EXIT deep inside nested statements is
  // accepted as long as some owner is a CREATE FUNCTION or CREATE PROCEDURE. It depends on each
  // child having been created with its owner.
  for (const TYOLObject* owner = Owner(); owner; owner = owner->Owner()) {
    if (dynamic_cast<const TYOLCreateFunctionStatement*>(owner) ||
        dynamic_cast<const TYOLCreateProcedureStatement*>(owner)) {
      return;
    }
  }
  YOLParser::RaiseError("Exit只能用在函数或存储过程体重", GetPosition(map));
}

// ---- the table of declared functions ---------------------------------------------------------

void TYOLDeclaredFunctions::Add(const TYOLDeclareFunctionStatement& declaration) {
  // Removing first leaves a single entry per name. The table keeps the address, not a copy, so the
  // declaration must outlive it; a later change of the declaration's name does not move the entry.
  FDeclarations.Remove(declaration.FuncName());
  FDeclarations.Add(declaration.FuncName(), &declaration);
}

const TYOLDeclareFunctionStatement* TYOLDeclaredFunctions::FindDeclaration(
    const std::string& name) const {
  // Trimmed to match the keys, which come from names that were trimmed when set.
  return FDeclarations.ValueOf(base::Trim(name), nullptr);
}

std::shared_ptr<zeb::IXIRFunction> TYOLDeclaredFunctions::FindDeclaredFunction(
    const std::string& name) {
  // The engine function is made from the declaration at each call and is not kept here.
  const TYOLDeclareFunctionStatement* declaration = FindDeclaration(name);
  return declaration ? YOLParser::MakeScriptFunction(*declaration) : nullptr;
}

}  // namespace query
