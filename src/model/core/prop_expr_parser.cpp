/*
 * Checks and evaluates elevation expressions whose names are answered by callbacks. Texts are
 * compiled once and cached in two sets: check parsers, which only list names, and evaluation
 * parsers, which carry the type and value callbacks. Evaluate puts a frame with the current
 * element and point in FFrame, and SupplyValue reads it whenever the engine asks for a name.
 * Evaluations may nest, so each one restores the frame, element and point it found.
 */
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
  // Without an engine from the constructor, the default one is fetched at the first compile.
  if (!FEngine) FEngine = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
  return *FEngine;
}

std::shared_ptr<zeb::IXIRParser> TPropExprParserManager::Compile(
    const std::string& text, const zeb::TXIRTypeCallback& onType) {
  auto parser = Engine().CreateParser();
  zeb::TXIRCompileOptions options;
  options.OnType = onType;
  parser->Compile(text, options);
  return parser;
}

std::shared_ptr<zeb::IXIRParser> TPropExprParserManager::CompileForEvaluation(
    const std::string& text) {
  auto parser = Compile(text, [this](zeb::IXIRIdentifierNode& node, int& dataType) {
    if (FTypeCallback) FTypeCallback(node, dataType);
  });
  // Names are answered for whichever evaluation runs: set once, not at every evaluation.
  parser->SetValueCallback(
      [this](zeb::IXIRIdentifierNode& node, zeb::IXIRData& data) { SupplyValue(node, data); });
  return parser;
}

void TPropExprParserManager::SupplyValue(zeb::IXIRIdentifierNode& node, zeb::IXIRData& data) {
  if (!FFrame) return;  // no evaluation of ours asks: the name stays without a value
  TFrame& frame = *FFrame;
  // The element and point are set again before each ask, so the callback sees those of the running
  // evaluation.
  FCurrentEDO = frame.EDO;
  FPoint = frame.Point;
  if (FValueCallback) FValueCallback(node, data);
  // Only the first name left without a value is kept, for the error message.
  if (data.GetIsNull() && frame.Unset.empty()) frame.Unset = node.Name();
}

zeb::IXIRParser& TPropExprParserManager::GetCheckParser(const std::string& text) {
  if (auto found = FCheckParsers.find(text); found != FCheckParsers.end()) return *found->second;
  // Every name is typed as a float, so an unknown name can still be compiled and listed. These
  // parsers do not depend on the type callback and outlast a change of it.
  auto parser = Compile(text, [](zeb::IXIRIdentifierNode&, int& dataType) {
    dataType = MXTPropExprParser::kFloatType;
  });
  return *FCheckParsers.emplace(text, std::move(parser)).first->second;
}

void TPropExprParserManager::SetTypeCallback(zeb::TXIRTypeCallback callback) {
  FTypeCallback = std::move(callback);
  // Cached parsers were compiled with types from the former callback. This must not be called
  // during an evaluation, which holds a pointer to its cache entry.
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
  // A plain number gives false here, although IsValidExpr accepts it before asking. An expression
  // without names passes, since no name fails the test.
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

// One known name is enough here, where CheckNames needs all of them. A text that fails to compile
// gives false.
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

// The caller's value is left untouched for an empty text, a failed name check or an exception.
// Plain numbers skip the engine and are scaled by 1000, so "3.5" gives 3500.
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
  auto cached = FEvalParsers.find(text);
  std::shared_ptr<zeb::IXIRParser> own;
  TEvalParser* entry = nullptr;
  zeb::IXIRParser* parser = nullptr;
  // A nested evaluation of the same text would disturb the parser in use, so it gets a temporary
  // one that is not cached and has no Busy flag to clear.
  if (cached != FEvalParsers.end() && cached->second.Busy) {
    own = CompileForEvaluation(text);
    parser = own.get();
  } else {
    if (cached == FEvalParsers.end())
      cached = FEvalParsers.emplace(text, TEvalParser{CompileForEvaluation(text)}).first;
    entry = &cached->second;
    parser = entry->Parser.get();
  }
  if (FCheckBeforeEvaluate && !CheckNames(text)) return;
  TFrame frame{FCurrentEDO, FPoint, {}};
  // Undoes the state on every way out, the raise below included; otherwise the entry would stay
  // busy and FFrame would point to a dead local.
  struct TScope {
    TPropExprParserManager& Manager;
    const TFrame& Frame;
    TFrame* Outer;
    TEvalParser* Entry;
    ~TScope() {
      if (Entry) Entry->Busy = false;
      Manager.FFrame = Outer;
      Manager.FCurrentEDO = Frame.EDO;
      Manager.FPoint = Frame.Point;
    }
  } scope{*this, frame, FFrame, entry};
  if (entry) entry->Busy = true;
  FFrame = &frame;
  parser->Evaluate();
  auto result = parser->Result();
  // The engine reads a missing value as null, which arithmetic passes on; an elevation of 0
  // would silently misplace the element.
  if (!frame.Unset.empty() || !result || result->GetIsNull())
    MXTException::RaiseMXTError(base::Format("标高表达式[%s]中的[%s]无法取值",
                                             {text, frame.Unset.empty() ? text : frame.Unset}),
                                -1);
  // Scaled like a plain number, so a result of 3.5 also gives 3500.
  value = result->GetAsFloat() * 1000;
}

}  // namespace mxt
