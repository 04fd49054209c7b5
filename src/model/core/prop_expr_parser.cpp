#include "model/core/prop_expr_parser.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "model/core/model_exception.h"
#include "platform/engine_loader.h"

namespace mxt {

namespace MXTPropExprParser {
bool IsNumericText(std::string_view text) {
  double value = 0;
  return base::TryStrToFloat(text, value);
}
}  // namespace MXTPropExprParser

TPropExprParserManager::TPropExprParserManager(std::shared_ptr<zeb::IXIREngine> engine)
    : FEngine(std::move(engine)) {}

zeb::IXIREngine& TPropExprParserManager::Engine() {
  if (!FEngine) FEngine = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
  return *FEngine;
}

zeb::IXIRParser& TPropExprParserManager::Compile(TParsers& parsers, const std::string& text,
                                                 const zeb::TXIRTypeCallback& onType) {
  if (auto found = parsers.find(text); found != parsers.end()) return *found->second;
  auto parser = Engine().CreateParser();
  zeb::TXIRCompileOptions options;
  options.OnType = onType;
  parser->Compile(text, options);
  auto& stored = parsers[text];
  stored = std::move(parser);
  return *stored;
}

zeb::IXIRParser& TPropExprParserManager::GetEvalParser(const std::string& text) {
  return Compile(FEvalParsers, text, [this](zeb::IXIRIdentifierNode& node, int& dataType) {
    if (FTypeCallback) FTypeCallback(node, dataType);
  });
}

zeb::IXIRParser& TPropExprParserManager::GetCheckParser(const std::string& text) {
  return Compile(FCheckParsers, text, [](zeb::IXIRIdentifierNode&, int& dataType) {
    dataType = MXTPropExprParser::kFloatType;
  });
}

void TPropExprParserManager::SetTypeCallback(zeb::TXIRTypeCallback callback) {
  FTypeCallback = std::move(callback);
  FEvalParsers.clear();
}

bool TPropExprParserManager::IsKnownName(std::string_view name) const {
  for (const auto& known : FNames)
    if (known == name) return true;
  return false;
}

std::vector<std::string> TPropExprParserManager::NamesOf(const std::string& text) {
  std::vector<std::string> names;
  GetCheckParser(text).WalkNodes([&names](zeb::IXIRNode& node) {
    if (node.Kind() == zeb::kXIRIdentifierNode) names.push_back(node.Text());
  });
  return names;
}

bool TPropExprParserManager::CheckNames(const std::string& text) {
  FNameCheckResult = false;
  if (MXTPropExprParser::IsNumericText(text)) return false;
  try {
    bool result = true;
    for (const auto& name : NamesOf(text))
      if (!IsKnownName(name)) result = false;
    FNameCheckResult = result;
  } catch (...) {
    FNameCheckResult = false;
  }
  return FNameCheckResult;
}

bool TPropExprParserManager::UsesKnownName(const std::string& text) {
  if (MXTPropExprParser::IsNumericText(text)) return false;
  try {
    for (const auto& name : NamesOf(text))
      if (IsKnownName(name)) return true;
  } catch (...) {
  }
  return false;
}

bool TPropExprParserManager::IsValidExpr(const std::string& text) {
  if (MXTPropExprParser::IsNumericText(text)) return true;
  return CheckNames(text);
}

void TPropExprParserManager::Evaluate(const std::string& text, double& value) {
  if (base::IsEmpty(text)) return;
  double number = 0;
  if (base::TryStrToFloat(text, number)) {
    value = number * 1000;
    return;
  }
  // A name's value may need the elevations of other elements, evaluated through this manager
  // meanwhile: every name is asked for this evaluation's element and point, and a text that is
  // being evaluated already gets a parser of its own.
  const bool nested = FEvaluating.contains(text);
  std::shared_ptr<zeb::IXIRParser> own;
  zeb::IXIRParser* parser = nullptr;
  if (nested) {
    TParsers single;
    parser = &Compile(single, text, [this](zeb::IXIRIdentifierNode& node, int& dataType) {
      if (FTypeCallback) FTypeCallback(node, dataType);
    });
    own = single.begin()->second;
  } else {
    parser = &GetEvalParser(text);
  }
  if (FCheckBeforeEvaluate && !CheckNames(text)) return;
  TMXTElementDrawObj* const edo = FCurrentEDO;
  const geom::THVNVector2d point = FPoint;
  struct TScope {
    TPropExprParserManager& Manager;
    const std::string& Text;
    bool Nested;
    zeb::IXIRParser& Parser;
    TMXTElementDrawObj* EDO;
    geom::THVNVector2d Point;
    ~TScope() {
      Parser.SetValueCallback(nullptr);
      if (!Nested) Manager.FEvaluating.erase(Text);
      Manager.FCurrentEDO = EDO;
      Manager.FPoint = Point;
    }
  } scope{*this, text, nested, *parser, edo, point};
  if (!nested) FEvaluating.insert(text);
  std::string unset;
  parser->SetValueCallback(
      [this, &unset, edo, point](zeb::IXIRIdentifierNode& node, zeb::IXIRData& data) {
        FCurrentEDO = edo;
        FPoint = point;
        if (FValueCallback) FValueCallback(node, data);
        if (data.GetIsNull() && unset.empty()) unset = node.Name();
      });
  parser->Evaluate();
  auto result = parser->Result();
  // The engine reads a missing value as null, which arithmetic passes on; an elevation of 0
  // would silently misplace the element.
  if (!unset.empty() || !result || result->GetIsNull())
    MXTException::RaiseMXTError(
        base::Format("标高表达式[%s]中的[%s]无法取值", {text, unset.empty() ? text : unset}), -1);
  value = result->GetAsFloat() * 1000;
}

}  // namespace mxt
