#include "query/yol_declare_statements.h"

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

// Groups read whole (brackets only when asked), comments skipped; Begin..End blocks on demand.
zeb::TMirokTextParser DeclareTokenizer(std::string_view text, bool brackets, bool blocks) {
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(brackets);
  parser.SetBlocks(blocks);
  parser.SetSkipComments(true);
  return parser;
}

bool DeclareIsWord(const zeb::TMirokTextParser& parser, std::string_view word) {
  return parser.GetTokenKind() == zeb::TTokenKind::Word && base::SameText(parser.GetToken(), word);
}

bool DeclareIsDelimiter(const zeb::TMirokTextParser& parser, char delimiter) {
  return parser.GetTokenKind() == zeb::TTokenKind::Delimiter && parser.GetToken().size() == 1 &&
         parser.GetToken()[0] == delimiter;
}

bool DeclareAtEnd(const zeb::TMirokTextParser& parser) {
  return parser.GetTokenKind() == zeb::TTokenKind::EndOfText;
}

// The inside of the current parenthesised group token.
std::string DeclareGroupInside(const zeb::TMirokTextParser& parser) {
  const std::string group = parser.GetToken();
  if (group.size() < 2) return {};
  return group.substr(1, group.size() - 2);
}

bool DeclareIsTypeNotPassable(int dataType) {
  return dataType == kYOLTypeText || dataType == kYOLTypeBlob || dataType == kYOLTypeTable;
}

// An integer inside "( )" after a type name: "数据类型[%s]扩展信息非法" otherwise, then the range.
int DeclareTypeExtension(const zeb::TMirokTextParser& parser, const std::string& typeName,
                         int dataType, int position) {
  const std::string inside = base::Trim(DeclareGroupInside(parser));
  int extension = 0;
  bool valid = base::IsInteger(inside);
  if (valid) {
    try {
      extension = std::stoi(inside);
    } catch (const std::out_of_range&) {
      valid = false;
    }
  }
  if (!valid) {
    YOLParser::RaiseErrorFmt("数据类型[%s]扩展信息非法", {typeName + parser.GetToken()}, position);
  }
  YOLParser::CheckDataTypeExtension(dataType, extension, position);
  return extension;
}

}  // namespace

// ---- parameters ------------------------------------------------------------------------------

TYOLFuncParam::TYOLFuncParam() = default;
TYOLFuncParam::~TYOLFuncParam() = default;

void TYOLFuncParam::SetDataType(int dataType) {
  if (dataType == FDataType) return;
  if (DeclareIsTypeNotPassable(dataType)) {
    YOLParser::RaiseError("函数参数不允许使用Table、Text、Blob数据类型", 1);
  }
  FDataType = dataType;
  FSize = 0;
}

void TYOLFuncParam::Initialize(TYOLMapInfos* map) {
  TYOLObject::Initialize(map);
  FDefaultExpr = Create<TYOLExprStatement>(this, {}, 0, map);
}

void TYOLFuncParam::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FDefaultExpr->ApplyConstants(outerConsts, consts);
}

void TYOLFuncParam::RenameVariables(const TYOLNameMap& nameMap) {
  FDefaultExpr->RenameVariables(nameMap);
}

bool TYOLFuncParam::UsesMacros() const {
  return FDefaultExpr->UsesMacros();
}

void TYOLFuncParam::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  const std::string trimmed = base::Trim(text);
  if (trimmed.empty()) YOLParser::RaiseError("参数定义项不能为空", offset);
  zeb::TMirokTextParser parser = DeclareTokenizer(text, true, false);
  auto at = [offset](int start) { return offset + start - 1; };
  parser.NextToken();
  if (DeclareIsWord(parser, "Out")) {
    FIsOut = true;
    parser.NextToken();
  }
  FParamName = parser.GetToken();
  SetPosition(map, "ParamName", at(parser.GetTokenStart()));
  parser.NextToken();
  if (!DeclareIsDelimiter(parser, ':')) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺变量数据类型声明", {trimmed},
                             GetPosition(map) ? GetPosition(map) : offset);
  }
  parser.NextToken();
  const std::string typeName = parser.GetToken();
  const int typePosition = at(parser.GetTokenStart());
  const int dataType = YOLParser::DataTypeIndex(typeName, typePosition);
  if (DeclareIsTypeNotPassable(dataType)) {
    YOLParser::RaiseError("参数不允许使用Table、Text、Blob数据类型", typePosition);
  }
  FDataType = dataType;
  parser.NextToken();
  if (parser.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    FSize = DeclareTypeExtension(parser, typeName, dataType, at(parser.GetTokenStart()));
    parser.NextToken();
  }
  if (DeclareIsDelimiter(parser, '=')) {
    const int from = parser.GetTokenEnd() + 1;
    FDefaultExpr->Parse(YOLScan::Rest(text, from), map, at(from));
  } else if (!DeclareAtEnd(parser)) {
    YOLParser::RaiseErrorFmt("非法参数定义[%s]", {trimmed}, at(parser.GetTokenStart()));
  }
}

std::string TYOLFuncParam::GetText(int indent) const {
  std::string text =
      base::Format("%s: %s", {FParamName, YOLParser::DataTypeText(FDataType, FSize)});
  if (FIsOut) text = "OUT " + text;
  if (!FDefaultExpr->Text().empty()) text += " = " + FDefaultExpr->Text();
  return indent > 0 ? zeb::ZEBUtils::Spaces(indent) + text : text;
}

void TYOLFuncParam::Check(const std::string& context, TYOLFunctionModel* model,
                          const TYOLMapInfos* map) const {
  const int namePosition = GetPosition(map, "ParamName");
  YOLParser::CheckVariable(FParamName, namePosition ? namePosition : GetPosition(map));
  YOLParser::CheckDataTypeExtension(FDataType, FSize, GetPosition(map));
  FDefaultExpr->Check(context, model, map);
}

void TYOLFuncParam::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& param = dynamic_cast<const TYOLFuncParam&>(source);
  TYOLObject::Assign(source);
  FParamName = param.FParamName;
  FIsOut = param.FIsOut;
  FDataType = param.FDataType;
  FSize = param.FSize;
  FDefaultExpr->Assign(*param.FDefaultExpr);
}

void TYOLFuncParam::Clear() {
  FParamName.clear();
  FIsOut = false;
  FDataType = 0;
  FSize = 0;
  if (FDefaultExpr) FDefaultExpr->Clear();
  TYOLObject::Clear();
}

const TYOLFuncParam* TYOLFuncParams::FindParam(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    if (base::SameText(Param(i)->ParamName(), base::Trim(name))) return Param(i);
  }
  return nullptr;
}

void TYOLFuncParams::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  // One group: names, ":", the type and an optional default, up to the next "," behind the
  // type (a "," before the colon separates names).
  auto addGroup = [&](int groupStart, int colon, int groupEnd) {
    std::string_view namesPart = colon > 0 ? YOLScan::Slice(text, groupStart, colon)
                                           : YOLScan::Slice(text, groupStart, groupEnd);
    int namesStart = groupStart;
    std::string prefix;
    {
      const std::size_t lead = namesPart.find_first_not_of(" \t\r\n");
      if (lead != std::string_view::npos) {
        namesPart.remove_prefix(lead);
        namesStart += static_cast<int>(lead);
      }
      if (namesPart.size() > 4 && base::SameText(namesPart.substr(0, 3), "Out") &&
          (namesPart[3] == ' ' || namesPart[3] == '\t' || namesPart[3] == '\r' ||
           namesPart[3] == '\n')) {
        prefix = "OUT ";
        namesPart.remove_prefix(4);
        namesStart += 4;
      }
    }
    const std::string tail =
        colon > 0 ? std::string(YOLScan::Slice(text, colon + 1, groupEnd)) : std::string();
    zeb::TMirokTextParser names = DeclareTokenizer(namesPart, true, false);
    names.NextToken();
    if (DeclareAtEnd(names)) {
      YOLParser::RaiseError("参数定义项不能为空", offset + groupStart - 1);
    }
    while (!DeclareAtEnd(names)) {
      const std::string name = names.GetToken();
      const int namePosition = offset + namesStart + names.GetTokenStart() - 2;
      const std::string paramText = prefix + name + (colon > 0 ? ":" + tail : std::string());
      // The parameter reads its own text; its name sits at the name's place in the script.
      Add(Create<TYOLFuncParam>(this, paramText, namePosition - static_cast<int>(prefix.size()),
                                map));
      names.NextToken();
      if (DeclareAtEnd(names)) break;
      if (!DeclareIsDelimiter(names, ',')) {
        YOLParser::RaiseErrorFmt("非法语句[%s], 变量名之间必须用逗号分隔",
                                 {base::Trim(YOLScan::Slice(text, groupStart, groupEnd))},
                                 namePosition);
      }
      names.NextToken();
      if (DeclareAtEnd(names)) {
        YOLParser::RaiseError("参数定义项不能为空", offset + groupEnd - 1);
      }
    }
  };
  zeb::TMirokTextParser parser = DeclareTokenizer(text, true, false);
  int groupStart = 1;
  int colon = 0;
  for (;;) {
    parser.NextToken();
    if (DeclareAtEnd(parser)) {
      if (!base::Trim(YOLScan::Rest(text, groupStart)).empty() || colon > 0) {
        addGroup(groupStart, colon, static_cast<int>(text.size()) + 1);
      } else if (Count() > 0) {
        YOLParser::RaiseError("参数定义项不能为空", offset + groupStart - 1);
      }
      return;
    }
    if (colon == 0 && DeclareIsDelimiter(parser, ':')) {
      colon = parser.GetTokenStart();
    } else if (colon > 0 && DeclareIsDelimiter(parser, ',')) {
      addGroup(groupStart, colon, parser.GetTokenStart());
      groupStart = parser.GetTokenEnd() + 1;
      colon = 0;
    }
  }
}

std::string TYOLFuncParams::GetText(int indent) const {
  std::string text;
  int i = 0;
  while (i < Count()) {
    const TYOLFuncParam& first = *Param(i);
    std::string names = first.ParamName();
    int j = i + 1;
    for (; j < Count(); ++j) {
      const TYOLFuncParam& next = *Param(j);
      if (next.IsOut() != first.IsOut() || next.DataType() != first.DataType() ||
          next.Size() != first.Size() || next.DefaultExpr().Text() != first.DefaultExpr().Text()) {
        break;
      }
      names += ", " + next.ParamName();
    }
    std::string group =
        base::Format("%s: %s", {names, YOLParser::DataTypeText(first.DataType(), first.Size())});
    if (first.IsOut()) group = "OUT " + group;
    if (!first.DefaultExpr().Text().empty()) group += " = " + first.DefaultExpr().Text();
    if (!text.empty()) text += ", ";
    text += group;
    i = j;
  }
  return indent > 0 && !text.empty() ? zeb::ZEBUtils::Spaces(indent) + text : text;
}

// ---- Define ----------------------------------------------------------------------------------

void TYOLDefineConstStatement::SetConstCode(std::string_view code) {
  FConstCode = base::Trim(code);
}

void TYOLDefineConstStatement::SetValue(std::string_view text) {
  const std::string value = base::Trim(text);
  if (value == FConstValue && !value.empty()) return;
  if (value.empty()) YOLParser::RaiseError("缺常量值", 0);
  double number = 0;
  if (value.size() > 1 && value.front() == '\'' && value.back() == '\'') {
    FConstType = kYOLTypeString;
  } else if (base::IsInteger(value)) {
    FConstType = kYOLTypeInteger;
  } else if (base::TryStrToFloat(value, number)) {
    FConstType = kYOLTypeFloat;
  } else if (base::SameText(value, "True") || base::SameText(value, "False")) {
    FConstType = kYOLTypeBoolean;
  } else {
    YOLParser::RaiseErrorFmt("非法常量值[%s]", {value}, 0);
  }
  FConstValue = value;
}

void TYOLDefineConstStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FConstType = kYOLTypeString;
}

void TYOLDefineConstStatement::ApplyConstants(const TYOLConstants&, TYOLConstants& consts) {
  consts.Set(FConstCode, FConstValue);
}

void TYOLDefineConstStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.SetSkipComments(true);
  auto at = [offset](int start) { return offset + start - 1; };
  parser.NextToken();
  if (!DeclareIsWord(parser, "DEFINE")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, at(parser.GetTokenStart()));
  }
  parser.NextToken();
  const int codePosition = at(parser.GetTokenStart());
  YOLParser::CheckName(parser.GetToken(), YOLParser::kWhatConstant, codePosition);
  SetConstCode(parser.GetToken());
  SetPosition(map, "ConstCode", codePosition);
  parser.NextToken();
  if (!DeclareIsDelimiter(parser, '=')) {
    YOLParser::RaiseError("缺赋值号=", at(parser.GetTokenStart()));
  }
  parser.NextToken();
  const int valuePosition = at(parser.GetTokenStart());
  const std::string value = DeclareAtEnd(parser) ? std::string() : parser.GetToken();
  // An expression is refused as one before its first word is judged as a value.
  const int behindValue = parser.GetTokenEnd() + 1;
  if (!DeclareAtEnd(parser)) {
    parser.NextToken();
    if (!DeclareAtEnd(parser)) {
      YOLParser::RaiseError("常量不支持表达式，或语句后缺分号", at(behindValue));
    }
  }
  try {
    SetValue(value);
  } catch (const EYOLException& error) {
    YOLParser::RaiseError(error.Message(), valuePosition);
  }
}

std::string TYOLDefineConstStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "DEFINE " + FConstCode + " = " + FConstValue;
}

void TYOLDefineConstStatement::Check(const std::string&, TYOLFunctionModel*,
                                     const TYOLMapInfos* map) const {
  YOLParser::CheckName(FConstCode, YOLParser::kWhatConstant, GetPosition(map, "ConstCode"));
}

void TYOLDefineConstStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& define = dynamic_cast<const TYOLDefineConstStatement&>(source);
  TYOLStatement::Assign(source);
  FConstCode = define.FConstCode;
  FConstValue = define.FConstValue;
  FConstType = define.FConstType;
}

void TYOLDefineConstStatement::Clear() {
  FConstCode.clear();
  FConstValue.clear();
  TYOLStatement::Clear();
}

// ---- Declare variables and parameters --------------------------------------------------------

TYOLDeclareVarStatement::TYOLDeclareVarStatement() = default;
TYOLDeclareVarStatement::~TYOLDeclareVarStatement() = default;

void TYOLDeclareVarStatement::SetDataType(int dataType) {
  if (dataType == FDataType) return;
  FDataType = dataType;
  FExtension = 0;
  if (FDefaults) FDefaults->Clear();
  if (FFieldDefs && dataType != kYOLTypeTable) FFieldDefs->Clear();
}

void TYOLDeclareVarStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FNames = Create<TYOLStrings>(this, {}, 0, map);
  FFieldDefs = Create<TYOLFieldDefs>(this, {}, 0, map);
  FDefaults = Create<TYOLExprStatements>(this, {}, 0, map);
}

void TYOLDeclareVarStatement::CollectVariables(std::vector<std::string>& list) const {
  FDefaults->CollectVariables(list);
}

void TYOLDeclareVarStatement::CollectFunctions(TYOLNameSet& names) const {
  FDefaults->CollectFunctions(names);
}

void TYOLDeclareVarStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                             TYOLConstants& consts) {
  FFieldDefs->ApplyConstants(outerConsts, consts);
  FDefaults->ApplyConstants(outerConsts, consts);
}

void TYOLDeclareVarStatement::RenameVariables(const TYOLNameMap& nameMap) {
  // The declared names follow their uses, or a renamed script would use undeclared variables.
  for (int i = 0; i < FNames->Count(); ++i) {
    auto* name = FNames->ItemAs<TYOLString>(i);
    if (const std::string* renamed = nameMap.Find(name->Text())) name->SetText(*renamed);
  }
  FFieldDefs->RenameVariables(nameMap);
  FDefaults->RenameVariables(nameMap);
}

bool TYOLDeclareVarStatement::UsesMacros() const {
  return FDefaults->UsesMacros();
}

void TYOLDeclareVarStatement::ParseHeader(std::string_view text, zeb::TMirokTextParser& parser,
                                          int offset) {
  parser.NextToken();
  if (!DeclareIsWord(parser, "DECLARE")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset);
  }
}

void TYOLDeclareParameterStatement::ParseHeader(std::string_view text,
                                                zeb::TMirokTextParser& parser, int offset) {
  TYOLDeclareVarStatement::ParseHeader(text, parser, offset);
  parser.NextToken();
  if (!DeclareIsWord(parser, "PARAMETER")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, offset);
  }
}

void TYOLDeclareVarStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  FDataType = 0;
  zeb::TMirokTextParser parser = DeclareTokenizer(text, false, false);
  auto at = [offset](int start) { return offset + start - 1; };
  ParseHeader(text, parser, GetPosition(map));
  const int namesStart = parser.GetTokenEnd() + 1;
  parser.NextToken();
  while (!DeclareAtEnd(parser) && !DeclareIsDelimiter(parser, ':')) parser.NextToken();
  if (DeclareAtEnd(parser)) {
    YOLParser::RaiseErrorFmt("非法语句[%s], 缺变量数据类型声明", {base::Trim(text)},
                             GetPosition(map));
  }
  FNames->Parse(YOLScan::Slice(text, namesStart, parser.GetTokenStart()), map, at(namesStart));
  parser.NextToken();
  const std::string typeName = parser.GetToken();
  SetDataType(YOLParser::DataTypeIndex(typeName, at(parser.GetTokenStart())));
  parser.NextToken();
  if (parser.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    if (FDataType == kYOLTypeTable) {
      FFieldDefs->Parse(DeclareGroupInside(parser), map, at(parser.GetTokenStart() + 1));
    } else {
      FExtension = DeclareTypeExtension(parser, typeName, FDataType, at(parser.GetTokenStart()));
    }
    parser.NextToken();
  }
  if (DeclareIsDelimiter(parser, '=')) {
    const int from = parser.GetTokenEnd() + 1;
    FDefaults->Parse(YOLScan::Rest(text, from), map, at(from));
  } else if (!DeclareAtEnd(parser)) {
    YOLParser::RaiseError("变量声明语句后缺分号", at(parser.GetTokenStart()));
  }
}

std::string TYOLDeclareVarStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text =
      indentText + base::Format("%s %s: %s", {GetHeader(), FNames->GetText(0),
                                              YOLParser::DataTypeText(FDataType, FExtension)});
  if (FDataType == kYOLTypeTable) {
    std::string defs;
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
      defs += (i == 0 ? "" : ",\r\n") + FFieldDefs->Item(i)->GetText(indent + 2);
    }
    text += "\r\n" + indentText + "(\r\n" + defs + "\r\n" + indentText + ")";
  } else if (FDefaults->Count() == 1) {
    text += " = " + FDefaults->GetText(0);
  } else if (FDefaults->Count() > 1) {
    text += " = (" + FDefaults->GetText(0) + ")";
  }
  return text;
}

void TYOLDeclareVarStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                    const TYOLMapInfos* map) const {
  if (FNames->Count() == 0) YOLParser::RaiseError("缺变量声明", GetPosition(map));
  for (int i = 0; i < FNames->Count(); ++i) {
    YOLParser::CheckVariable(FNames->Text(i), FNames->Item(i)->GetPosition(map));
  }
  // Parsing checked the written extension at its place; one set afterwards is the statement's.
  YOLParser::CheckDataTypeExtension(FDataType, FExtension, GetPosition(map));
  if (FDataType == kYOLTypeTable) {
    if (FFieldDefs->Count() == 0) YOLParser::RaiseError("表类型变量缺字段定义", GetPosition(map));
    FFieldDefs->Check(context, model, map);
    return;
  }
  if (FDataType == kYOLTypeText || FDataType == kYOLTypeBlob) {
    YOLParser::RaiseError("Declare中不允许使用Text、Blob、TextList、BlobList数据类型",
                          GetPosition(map));
  }
  if (!YOLParser::IsListType(FDataType) && FDefaults->Count() > 1) {
    YOLParser::RaiseErrorFmt("非法缺省值[%s]", {FDefaults->GetText(0)},
                             FDefaults->GetPosition(map));
  }
  FDefaults->Check(context, model, map);
}

void TYOLDeclareParameterStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                          const TYOLMapInfos* map) const {
  if (Names().Count() > 1) YOLParser::RaiseError("参数定义中变量个数只能为1", GetPosition(map));
  TYOLDeclareVarStatement::Check(context, model, map);
}

void TYOLDeclareVarStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& declare = dynamic_cast<const TYOLDeclareVarStatement&>(source);
  TYOLStatement::Assign(source);
  FNames->Assign(*declare.FNames);
  FDataType = declare.FDataType;
  FExtension = declare.FExtension;
  FFieldDefs->Assign(*declare.FFieldDefs);
  FDefaults->Assign(*declare.FDefaults);
}

void TYOLDeclareVarStatement::Clear() {
  if (FNames) FNames->Clear();
  FDataType = 0;
  FExtension = 0;
  if (FFieldDefs) FFieldDefs->Clear();
  if (FDefaults) FDefaults->Clear();
  TYOLStatement::Clear();
}

// ---- Declare Macro ---------------------------------------------------------------------------

TYOLDeclareMacroStatement::TYOLDeclareMacroStatement() = default;
TYOLDeclareMacroStatement::~TYOLDeclareMacroStatement() = default;

void TYOLDeclareMacroStatement::SetMacroCode(std::string_view code) {
  FMacroCode = base::Trim(code);
}

void TYOLDeclareMacroStatement::SetIsTextMacro(bool isTextMacro) {
  if (isTextMacro) {
    FBody.reset();
  } else if (!FBody) {
    FBody = Create<TYOLStatements>(this, {}, 0, FMap);
  }
  FIsTextMacro = isTextMacro;
  FMacroText.clear();
}

void TYOLDeclareMacroStatement::Initialize(TYOLMapInfos* map) {
  TYOLStatement::Initialize(map);
  FMap = map;
  FParams = Create<TYOLFuncParams>(this, {}, 0, map);
  FBody = Create<TYOLStatements>(this, {}, 0, map);
}

void TYOLDeclareMacroStatement::CollectVariables(std::vector<std::string>& list) const {
  if (FBody) FBody->CollectVariables(list);
}

void TYOLDeclareMacroStatement::CollectFunctions(TYOLNameSet& names) const {
  if (FBody) FBody->CollectFunctions(names);
}

void TYOLDeclareMacroStatement::ApplyConstants(const TYOLConstants& outerConsts,
                                               TYOLConstants& consts) {
  FParams->ApplyConstants(outerConsts, consts);
  if (FBody) FBody->ApplyConstants(outerConsts, consts);
}

void TYOLDeclareMacroStatement::RenameVariables(const TYOLNameMap& nameMap) {
  if (FBody) FBody->RenameVariables(nameMap);
}

bool TYOLDeclareMacroStatement::UsesMacros() const {
  return FBody ? FBody->UsesMacros() : YOLParser::HasMacroReference(FMacroText);
}

bool TYOLDeclareMacroStatement::IsSymbolVariable(std::string_view name, bool& stop) const {
  stop = true;
  const TYOLFuncParam* param = FParams->FindParam(name);
  return param && param->DataType() == kYOLTypeSymbol;
}

const TYOLObject* TYOLDeclareMacroStatement::FindVariable(std::string_view name, bool& stop) const {
  stop = true;
  return FParams->FindParam(name);
}

void TYOLDeclareMacroStatement::ExpandIncludes(TYOLIncludeLoader& loader,
                                               const std::string& baseDir) {
  if (FBody) FBody->ExpandIncludes(loader, baseDir);
}

void TYOLDeclareMacroStatement::CollectIncludes(TYOLIncludeLoader& loader,
                                                const std::string& baseDir,
                                                const std::string& parentFile) {
  if (FBody) FBody->CollectIncludes(loader, baseDir, parentFile);
}

void TYOLDeclareMacroStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser = DeclareTokenizer(text, false, true);
  auto at = [offset](int start) { return offset + start - 1; };
  auto refuse = [&] {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, at(parser.GetTokenStart()));
  };
  parser.NextToken();
  if (!DeclareIsWord(parser, "DECLARE")) refuse();
  parser.NextToken();
  const bool textMacro = DeclareIsWord(parser, "TEXT");
  if (textMacro) parser.NextToken();
  if (!DeclareIsWord(parser, "MACRO")) refuse();
  SetIsTextMacro(textMacro);
  parser.NextToken();
  const int codePosition = at(parser.GetTokenStart());
  YOLParser::CheckName(parser.GetToken(), YOLParser::kWhatMacro, codePosition);
  SetMacroCode(parser.GetToken());
  SetPosition(map, "MacroCode", codePosition);
  parser.NextToken();
  if (parser.GetTokenKind() == zeb::TTokenKind::Parentheses) {
    FParams->Parse(DeclareGroupInside(parser), map, at(parser.GetTokenStart() + 1));
    parser.NextToken();
  }
  if (parser.GetTokenKind() != zeb::TTokenKind::BeginBlock ||
      !YOLParser::IsClosedBlock(parser.GetToken())) {
    YOLParser::RaiseError("宏值必须用Begin/End括起来", at(parser.GetTokenStart()));
  }
  int bodyStart = 0;
  int bodyEnd = 0;
  const std::string body = parser.GetBlockBody(bodyStart, bodyEnd);
  if (bodyStart == 0) bodyStart = parser.GetTokenStart() + 5;
  const int behindBlock = parser.GetTokenEnd() + 1;
  parser.NextToken();
  if (!DeclareAtEnd(parser)) YOLParser::RaiseError("End语句缺分号", at(behindBlock));
  if (textMacro) {
    FMacroText = body;
  } else {
    TYOLParser::ParseInto(body, *FBody, at(bodyStart), map);
  }
}

std::string TYOLDeclareMacroStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text =
      indentText + (FIsTextMacro ? "DECLARE TEXT MACRO " : "DECLARE MACRO ") + FMacroCode;
  if (FParams->Count() > 0) text += "(" + FParams->GetText(0) + ")";
  const std::string body =
      FIsTextMacro ? zeb::ZEBUtils::Spaces(indent + 2) + FMacroText : FBody->GetText(indent + 2);
  return text + "\r\n" + indentText + "BEGIN\r\n" + body + "\r\n" + indentText + "END";
}

void TYOLDeclareMacroStatement::Check(const std::string& context, TYOLFunctionModel* model,
                                      const TYOLMapInfos* map) const {
  YOLParser::CheckName(FMacroCode, YOLParser::kWhatMacro, GetPosition(map, "MacroCode"));
  FParams->Check(context, model, map);
  if (FBody) FBody->Check(context, model, map);
}

void TYOLDeclareMacroStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& macro = dynamic_cast<const TYOLDeclareMacroStatement&>(source);
  TYOLStatement::Assign(source);
  FMacroCode = macro.FMacroCode;
  FParams->Assign(*macro.FParams);
  SetIsTextMacro(macro.FIsTextMacro);
  if (macro.FIsTextMacro) {
    FMacroText = macro.FMacroText;
  } else {
    FBody->Assign(*macro.FBody);
  }
}

void TYOLDeclareMacroStatement::Clear() {
  FMacroCode.clear();
  if (FParams) FParams->Clear();
  FMacroText.clear();
  FIsTextMacro = false;
  if (FBody) {
    FBody->Clear();
  } else if (FParams) {
    FBody = Create<TYOLStatements>(this, {}, 0, FMap);
  }
  TYOLStatement::Clear();
}

}  // namespace query
