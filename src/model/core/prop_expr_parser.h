#pragma once

// The property-expression parser manager: elevation texts of elements ("层底标高+0.5",
// "墙顶标高-0.1", or a bare number) are written in metres and compiled once per text by the
// expression engine; every value handed out is in millimetres. The names in a text are
// reference elevations whose values the owner (the elevation service of the element's
// container) supplies for the element and the plan point set before the evaluation.
//
// One manager belongs to one container: its current element, point and known names are
// that model's, never another's.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/xir.h"
#include "geom/vector2d.h"

namespace mxt {

class TMXTElementDrawObj;

class IPropExprParserManager {
 public:
  virtual ~IPropExprParserManager() = default;
  // The element evaluated next (not owned).
  virtual void SetCurrentEDO(TMXTElementDrawObj* edo) = 0;
  virtual void SetPoint(const geom::THVNVector2d& point) = 0;
  // value := the text's value in millimetres. An empty or blank text leaves value alone.
  // Compile and evaluation errors raise.
  virtual void Evaluate(const std::string& text, double& value) = 0;
  virtual bool IsReady() const = 0;
};

class TPropExprParserManager : public IPropExprParserManager {
 public:
  // engine: the expression engine to compile with; nil takes the default engine's.
  explicit TPropExprParserManager(std::shared_ptr<zeb::IXIREngine> engine = nullptr);
  TPropExprParserManager(const TPropExprParserManager&) = delete;
  TPropExprParserManager& operator=(const TPropExprParserManager&) = delete;

  void SetCurrentEDO(TMXTElementDrawObj* edo) override { FCurrentEDO = edo; }
  void SetPoint(const geom::THVNVector2d& point) override { FPoint = point; }
  // A numeric text gives its number x 1000 without compiling. Otherwise the text is
  // compiled with the type callback and evaluated with the value callback (after
  // CheckNames when CheckBeforeEvaluate is set; a failing check leaves value alone). A
  // name whose value nobody supplies raises EMXTException instead of counting as 0.
  void Evaluate(const std::string& text, double& value) override;
  bool IsReady() const override { return true; }

  // True for a numeric text; otherwise CheckNames.
  bool IsValidExpr(const std::string& text);
  // Exact, case-sensitive match with one of the known names.
  bool IsKnownName(std::string_view name) const;
  // Every name the text uses is known (true for a text without names); false for a
  // numeric text and for a text that does not compile. Never raises.
  bool CheckNames(const std::string& text);
  // At least one name the text uses is known; false for a numeric text and for a text that
  // does not compile. Never raises.
  bool UsesKnownName(const std::string& text);

  void SetNames(std::vector<std::string> names) { FNames = std::move(names); }
  const std::vector<std::string>& GetNames() const { return FNames; }
  // Answers the data type of a name; replacing it drops every parser compiled with the old
  // one.
  void SetTypeCallback(zeb::TXIRTypeCallback callback);
  // Supplies the value of a name during Evaluate.
  void SetValueCallback(zeb::TXIRValueCallback callback) { FValueCallback = std::move(callback); }
  TMXTElementDrawObj* GetCurrentEDO() const { return FCurrentEDO; }
  const geom::THVNVector2d& GetPoint() const { return FPoint; }
  bool GetCheckBeforeEvaluate() const { return FCheckBeforeEvaluate; }
  void SetCheckBeforeEvaluate(bool value) { FCheckBeforeEvaluate = value; }
  bool GetNameCheckResult() const { return FNameCheckResult; }

 private:
  using TParsers = std::unordered_map<std::string, std::shared_ptr<zeb::IXIRParser>>;
  // A text compiled for evaluation, and whether an evaluation of it is running (a name's value
  // may evaluate the same text for another element meanwhile: that one gets a parser of its
  // own).
  struct TEvalParser {
    std::shared_ptr<zeb::IXIRParser> Parser;
    bool Busy = false;
  };
  // The element and point of the innermost running evaluation, which every name it asks for
  // is asked for, and the first name that got no value.
  struct TFrame {
    TMXTElementDrawObj* EDO;
    geom::THVNVector2d Point;
    std::string Unset;
  };
  std::shared_ptr<zeb::IXIRParser> CompileForEvaluation(const std::string& text);
  void SupplyValue(zeb::IXIRIdentifierNode& node, zeb::IXIRData& data);
  zeb::IXIRParser& GetCheckParser(const std::string& text);
  // A parser of its own for text, compiled; raises when text does not compile.
  std::shared_ptr<zeb::IXIRParser> Compile(const std::string& text,
                                           const zeb::TXIRTypeCallback& onType);
  // The names the text uses, in the order the walk meets them; raises when it does not
  // compile.
  std::vector<std::string> NamesOf(const std::string& text);
  zeb::IXIREngine& Engine();

  TParsers FCheckParsers;
  std::unordered_map<std::string, TEvalParser> FEvalParsers;
  zeb::TXIRTypeCallback FTypeCallback;
  zeb::TXIRValueCallback FValueCallback;
  TMXTElementDrawObj* FCurrentEDO = nullptr;
  geom::THVNVector2d FPoint;
  bool FCheckBeforeEvaluate = false;
  std::vector<std::string> FNames;
  bool FNameCheckResult = false;
  std::shared_ptr<zeb::IXIREngine> FEngine;
  TFrame* FFrame = nullptr;
};

namespace MXTPropExprParser {
// Every name of an elevation text is a float.
inline constexpr int kFloatType = 11;
// A number (blanks around it allowed), not an expression.
bool IsNumericText(std::string_view text);
}  // namespace MXTPropExprParser

}  // namespace mxt
