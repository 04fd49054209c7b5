#pragma once

// Parametric section polygons: outlines whose vertices are expressions over named
// parameters, kept in the shipped polygon library (tables ParamPoly, ParamPolyParam and
// ParamPolyRetVal). TMXTParaPoly loads one polygon, holds its parameter values as texts,
// checks them, and evaluates the section, the insertion point and the return values.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "polygon/prop_intf.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IXIRParser;
class IXIRIdentifierNode;
class IXIRData;
}  // namespace zeb

namespace vde {

struct TPolyParam {
  std::int32_t ParamId = 0;
  std::string ParamCode;  // the variable name in expressions
  std::string Name;       // ParamName with "(unit)" when a unit is given
  std::uint8_t InputMode = 0;
  std::string PickList;
  std::uint8_t DataType = 0;
  std::string ValidateExpr;
  std::string InvalidMsg;
  std::string Value;
  std::int32_t VDID = 0;  // the drawing text that shows the value
};
using TPolyParamArray = std::vector<TPolyParam>;

struct TExternalParam {
  std::string Name;
  double Value = 0;
};
using TExternalParamArray = std::vector<TExternalParam>;

struct TSumpRetVal {
  double Depth = 0;
  std::string BottomPoly;
};

struct TPileRetVal {
  double Length = 0;
  double Volume = 0;
  double EarthVolume = 0;
  double ShellVolume = 0;
  double HardRockVolume = 0;
  double LooseRockVolume = 0;
  double LooseEarthVolume = 0;
};

class IMXTParaPolyCalculator {
 public:
  virtual ~IMXTParaPolyCalculator() = default;
  virtual void SetExternalParam(const std::string& name, double value) = 0;
  virtual void ClearExternalParams() = 0;
  virtual void SetParamPoly(const std::string& valuesText, std::int32_t paramPolyID) = 0;
  virtual bool GetQtyValue(std::int32_t qtyID, double& value, std::string& errorText) = 0;
  virtual bool CalcExpression(const std::string& expression, double& value,
                              std::string& errorText) = 0;
};

class TMXTParaPoly : public IMXTParaPolyCalculator, public mxt::IMXTProp {
 public:
  explicit TMXTParaPoly(std::shared_ptr<zeb::IZEBModel> model);
  ~TMXTParaPoly() override;
  TMXTParaPoly(const TMXTParaPoly&) = delete;
  TMXTParaPoly& operator=(const TMXTParaPoly&) = delete;

  std::int32_t ParamPolyID() const { return FParamPolyID; }
  TPolyParamArray& Params() { return FParams; }
  const std::shared_ptr<zeb::IZEBModel>& Model() const { return FModel; }
  // The polygon's row of ParamPoly; nullptr before a polygon is loaded.
  std::shared_ptr<zeb::IZEBRecord> PolyRecord() const;

  // Raises EMXTException when a table or the polygon is missing.
  void LoadPoly(std::int32_t paramPolyID);
  // Shows any failure in a prompt box.
  void SetParamPoly(const std::string& valuesText, std::int32_t paramPolyID) override;
  std::string GetParamValuesText() const;
  // "code=value;..." or "value;...": assigned by position when the field count matches.
  void SetParamValuesText(const std::string& text);

  // Append to text; false (after a prompt) when an expression fails.
  bool GetSectionPolyText(std::string& text);
  bool GetInsertPointText(std::string& text);
  bool GetPolyName(std::string& name);

  bool CheckParamValue(std::int32_t index, const std::string& text, std::string& message);
  bool SetParamValue(std::int32_t index, const std::string& text);
  bool ValidateAll();

  bool GetFoundationRetVals(double& height, double& volume);
  bool GetPileCapRetVals(double& length, double& volume);
  bool GetPileRetVals(TPileRetVal& values);
  bool GetStripFoundationRetVals(double& width, double& height, double& area);
  bool GetSumpRetVals(TSumpRetVal& values);

  // Raises EMXTException "计算式格式有误: <text>" when text is no numeric expression.
  double Evaluate(const std::string& text);
  // Evaluates every value of a "x,y[,r,k];..." text; raises like Evaluate.
  void EvaluatePolyText(const std::string& text, std::string& result);

  // IMXTParaPolyCalculator
  void SetExternalParam(const std::string& name, double value) override;
  void ClearExternalParams() override;
  bool GetQtyValue(std::int32_t qtyID, double& value, std::string& errorText) override;
  bool CalcExpression(const std::string& expression, double& value,
                      std::string& errorText) override;

  // IMXTProp
  std::int32_t GetCount() override;
  void GetPropInfo(std::int32_t index, mxt::TPropInfo& info) override;
  bool SetValue(std::int32_t index, const std::string& text) override;
  bool CheckValue(std::int32_t index, const std::string& text, std::string& message) override;

 protected:
  // Rows of the polygon in a table of the library.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FPolyRows;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FParamRows;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRetValRows;
  bool FLoaded = false;

 private:
  struct TResolved {
    int Type = 0;  // expression type: 10 integer, 11 float, 0 unknown
    std::string Text;
  };
  TResolved Resolve(const std::string& name, bool forValue);
  double EvaluateWith(zeb::IXIRParser& parser, const std::string& text);
  void AppendEvaluatedFields(const std::string& polyText, std::string& result);
  bool ValidateValue(const TPolyParam& param, const std::string& text, std::string& message);
  std::shared_ptr<zeb::IZEBRecord> RetValByID(std::int32_t id) const;
  std::shared_ptr<zeb::IZEBRecord> RetValByCode(const std::string& code) const;
  double RequiredRetVal(std::int32_t id, const char* message);

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IXIRParser> FParser;
  std::int32_t FParamPolyID = 0;
  TPolyParamArray FParams;
  TExternalParamArray FExternals;
  // Return values being evaluated: a formula that reaches itself again is refused.
  std::set<std::string> FRetValsInProgress;
  std::string FCycleError;
  int FNesting = 0;
};

}  // namespace vde
