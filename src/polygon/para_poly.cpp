/*
 * Computes numbers from formula texts whose names are looked up first among the loaded polygon's
 * parameters, then among externally set values, then among the polygon's own return values.
 * LoadPoly fills the row lists and FParams, so it has to come before the getters, which read their
 * formulas from those rows. Evaluate hands a formula to EvaluateWith, whose parser calls back into
 * Resolve for each name, and Resolve calls EvaluateWith again when the name is itself a return
 * value. FNesting marks the shared FParser as busy, and FRetValsInProgress and FCycleError detect
 * and report circular formulas. Lower layers raise exceptions, while most public bool methods turn
 * them into a prompt and false.
 */
#include "polygon/para_poly.h"

#include <cmath>
#include <exception>
#include <limits>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "model/core/common_utils.h"
#include "model/core/model_exception.h"
#include "platform/engine_loader.h"

namespace vde {

namespace {

constexpr int kParaPolyIntType = 10;
constexpr int kParaPolyFloatType = 11;
constexpr int kParaPolyBoolType = 13;
// A field data type, unlike the three expression types above. It falls in the range of
// ParaPolyNumericType, so external values and return values resolve as numbers.
constexpr std::uint8_t kParaPolyFloatData = 7;

// Types 2 to 6 are checked and stored as integers, 7 and 8 as floating point. A name of another
// type resolves to expression type 0 and enters a formula as null.
bool ParaPolyNumericType(int dataType) {
  return dataType >= 2 && dataType <= 8;
}

// Scans the whole table and keeps its row order. For ParamPolyParam that order becomes the order
// of FParams, on which property indexes and the positions in a values text depend. Rows with a
// null ParamPolyID are skipped, and a missing table raises, whereas a table without matching rows
// gives an empty list.
std::vector<std::shared_ptr<zeb::IZEBRecord>> ParaPolyRowsOf(const zeb::IZEBModel& model,
                                                             const char* tableName,
                                                             std::int32_t id) {
  auto table = model.FindTable(tableName);
  if (!table) {
    throw mxt::EMXTException("取数据[ParamPoly、ParamPolyParam、ParamRetVal]出错", -1);
  }
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row && !row->IsNull("ParamPolyID") && row->GetAsInteger("ParamPolyID") == id) {
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// A missing column and a null both read as empty text, so a table lacking an optional column still
// loads.
std::string ParaPolyText(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

std::int32_t ParaPolyInt(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsInteger(field) : 0;
}

// Counts the occurrences of ch.
int ParaPolyCount(const std::string& text, char ch) {
  int n = 0;
  for (char c : text) n += c == ch ? 1 : 0;
  return n;
}

// The index-th field of text split at ch (0-based; empty beyond the last).
std::string ParaPolyField(const std::string& text, char ch, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    auto pos = text.find(ch, start);
    if (pos == std::string::npos) return {};
    start = pos + 1;
  }
  auto end = text.find(ch, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TMXTParaPoly::TMXTParaPoly(std::shared_ptr<zeb::IZEBModel> model) : FModel(std::move(model)) {
  FParser = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine()->CreateParser();
}

TMXTParaPoly::~TMXTParaPoly() = default;

// With several matching rows the first in table order is used.
std::shared_ptr<zeb::IZEBRecord> TMXTParaPoly::PolyRecord() const {
  return FPolyRows.empty() ? nullptr : FPolyRows.front();
}

void TMXTParaPoly::LoadPoly(std::int32_t paramPolyID) {
  if (!FModel) throw mxt::EMXTException("取数据[ParamPoly、ParamPolyParam、ParamRetVal]出错", -1);
  // All three tables are read into locals and the polygon is checked before any member changes, so
  // a missing table or an unknown ID leaves the previously loaded polygon in place.
  auto polyRows = ParaPolyRowsOf(*FModel, "ParamPoly", paramPolyID);
  auto paramRows = ParaPolyRowsOf(*FModel, "ParamPolyParam", paramPolyID);
  auto retValRows = ParaPolyRowsOf(*FModel, "ParamPolyRetVal", paramPolyID);
  if (polyRows.empty()) {
    throw mxt::EMXTException("无法定位ID = " + std::to_string(paramPolyID) + "的多边形", -1);
  }
  FPolyRows = std::move(polyRows);
  FParamRows = std::move(paramRows);
  FRetValRows = std::move(retValRows);
  FLoaded = true;
  FParams.clear();
  for (const auto& row : FParamRows) {
    TPolyParam p;
    p.ParamId = ParaPolyInt(*row, "ParamId");
    p.ParamCode = ParaPolyText(*row, "ParamCode");
    p.Name = base::Trim(ParaPolyText(*row, "ParamName"));
    const auto unit = base::Trim(ParaPolyText(*row, "Unit"));
    // Name is for display only: "Width" with unit "mm" becomes "Width(mm)". Formulas refer to
    // ParamCode instead.
    if (!unit.empty()) p.Name += "(" + unit + ")";
    p.InputMode = static_cast<std::uint8_t>(ParaPolyInt(*row, "InputMode"));
    p.PickList = ParaPolyText(*row, "PickList");
    p.DataType = static_cast<std::uint8_t>(ParaPolyInt(*row, "DataType"));
    p.ValidateExpr = base::Trim(ParaPolyText(*row, "ValidateExpr"));
    p.InvalidMsg = base::Trim(ParaPolyText(*row, "InvalidMsg"));
    // The default stands until SetParamValuesText or SetParamValue replaces it.
    p.Value = ParaPolyText(*row, "DefVal");
    p.VDID = ParaPolyInt(*row, "VDID");
    FParams.push_back(std::move(p));
  }
  // Set last: if reading a parameter row raises, the new ID is not recorded, and a later
  // SetParamPoly for it loads again.
  FParamPolyID = paramPolyID;
}

void TMXTParaPoly::SetParamPoly(const std::string& valuesText, std::int32_t paramPolyID) {
  try {
    // Asking for the polygon already loaded keeps its rows and current parameter values. An empty
    // valuesText then changes nothing, whereas after a fresh load it leaves the defaults.
    if (paramPolyID != FParamPolyID) LoadPoly(paramPolyID);
    SetParamValuesText(valuesText);
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
  }
}

// Writes the parameters in FParams order, such as "B=300;H=500;", which SetParamValuesText reads
// back by position. Codes and values therefore have to be free of ';'.
std::string TMXTParaPoly::GetParamValuesText() const {
  std::string text;
  for (const auto& p : FParams) text += base::Trim(p.ParamCode) + "=" + base::Trim(p.Value) + ";";
  return text;
}

void TMXTParaPoly::SetParamValuesText(const std::string& text) {
  if (text.empty()) return;
  std::string all = text;
  if (all.back() != ';') all += ';';
  // With two parameters, "300;500" becomes "300;500;" and its two separators match. Any other
  // count leaves all values as they were, without a message.
  if (ParaPolyCount(all, ';') != static_cast<int>(FParams.size())) return;
  for (std::size_t i = 0; i < FParams.size(); ++i) {
    const auto field = ParaPolyField(all, ';', static_cast<int>(i));
    // Codes in the text are not compared with ParamCode, so reordering the library rows changes
    // which parameter a stored value reaches. GetSubStringEx is passed i + 1 where ParaPolyField
    // gets i, because it numbers fields from 1. No value is checked here; ValidateAll does that.
    FParams[i].Value =
        field.find('=') == std::string::npos
            ? field
            : mxt::MXTCommonUtils::GetSubStringEx(all, ';', static_cast<int>(i) + 1, false, '=', 1);
  }
}

// Finds the type of a name and, with forValue set, its text. The first match wins, so a parameter
// hides an external value of the same name, and both hide a return value. An unknown name is no
// error here: it comes back with type 0 and empty text.
TMXTParaPoly::TResolved TMXTParaPoly::Resolve(const std::string& name, bool forValue) {
  TResolved r;
  int dataType = 0;
  bool found = false;
  for (const auto& p : FParams) {
    if (base::SameText(p.ParamCode, name)) {
      r.Text = p.Value;
      dataType = p.DataType;
      found = true;
      break;
    }
  }
  if (!found) {
    for (const auto& e : FExternals) {
      if (base::SameText(e.Name, name)) {
        // The value travels as text and is parsed again in the value callback, so formulas see the
        // rounded number instead of the full double. Return values below are treated the same way.
        r.Text = base::FRoundToStr(e.Value, 3);
        dataType = kParaPolyFloatData;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    if (auto row = RetValByCode(name)) {
      dataType = kParaPolyFloatData;
      found = true;
      // Compiling needs only the type; the formula is evaluated when its value is asked for.
      if (forValue) {
        // The set holds only the chain of return values now being evaluated. If P is "Q+1" and Q
        // is "P*2", evaluating "P" enters P, then Q, then meets P again and raises. Using P twice
        // in one formula is fine, because its name is erased as soon as its value is known.
        if (FRetValsInProgress.count(name) != 0) {
          FCycleError = "返回值[" + name + "]的计算式引用了自身";
          throw mxt::EMXTException(FCycleError, -1);
        }
        FRetValsInProgress.insert(name);
        try {
          // The outer expression is still being evaluated on FParser: nest on a parser of
          // its own.
          auto inner = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine()->CreateParser();
          const double v = EvaluateWith(*inner, ParaPolyText(*row, "RetValFunc"));
          FRetValsInProgress.erase(name);
          r.Text = base::FRoundToStr(v, 3);
        } catch (...) {
          // Erased on failure too; otherwise the next evaluation of this return value would be
          // reported as a cycle.
          FRetValsInProgress.erase(name);
          throw;
        }
      }
    }
  }
  if (found && ParaPolyNumericType(dataType)) {
    // Parameters with integer data types also enter formulas as floating point, so "3" becomes
    // 3.0. Only the name N is typed as integer.
    r.Type = base::SameText(name, "N") ? kParaPolyIntType : kParaPolyFloatType;
  }
  return r;
}

// Compiles and runs one formula on the given parser. Names are resolved twice: for their type
// while compiling, and for their value through the value callback. The callbacks are set anew on
// each call, so the same parser can serve one formula after another, but not two at once.
double TMXTParaPoly::EvaluateWith(zeb::IXIRParser& parser, const std::string& text) {
  const std::string expr = base::Trim(mxt::MXTCommonUtils::RemoveLineBreaks(text));
  try {
    zeb::TXIRCompileOptions options;
    options.OnType = [this](zeb::IXIRIdentifierNode& node, int& dataType) {
      dataType = Resolve(node.Name(), false).Type;
    };
    parser.SetValueCallback([this](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
      const auto r = Resolve(node.Name(), true);
      if (r.Type == kParaPolyIntType) {
        std::int64_t i = 0;
        // Text that does not parse as a number counts as 0 and raises no error, here and in the
        // floating point branch.
        value.SetAsInteger(base::TryStrToInt64(base::Trim(r.Text), i) ? static_cast<std::int32_t>(i)
                                                                      : 0);
      } else if (r.Type == kParaPolyFloatType) {
        double d = 0;
        value.SetAsFloat(base::TryStrToFloat(base::Trim(r.Text), d) ? d : 0.0);
      } else {
        value.SetIsNull(true);
      }
    });
    parser.Compile(expr, options);
    parser.Evaluate();
    const int type = zeb::XIRBaseType(parser.ResultType());
    auto result = parser.Result();
    // A boolean, text or null result is refused. The exception raised here is caught just below,
    // so the caller sees the general format message with the original text.
    if ((type != kParaPolyFloatType && type != kParaPolyIntType) || !result ||
        result->GetIsNull()) {
      throw mxt::EMXTException("不能解析表达式:\"" + expr + "\".", -1);
    }
    return result->GetAsFloat();
  } catch (const std::exception&) {
    // A cycle is reported as such: the engine may have wrapped it on its way out.
    if (!FCycleError.empty()) throw mxt::EMXTException(FCycleError, -1);
    // When a nested return value fails, each level replaces the message with its own text, so the
    // outermost formula is the one named in the end.
    throw mxt::EMXTException("计算式格式有误: " + text, -1);
  }
}

double TMXTParaPoly::Evaluate(const std::string& text) {
  // Return values nested in an expression evaluate on parsers of their own, so the shared
  // parser is only used at the outermost level.
  if (FNesting > 0) {
    auto inner = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine()->CreateParser();
    return EvaluateWith(*inner, text);
  }
  // Clearing at the outermost level keeps a cycle found by an earlier call from being reported as
  // the cause of a later, unrelated failure.
  FCycleError.clear();
  ++FNesting;
  try {
    const double v = EvaluateWith(*FParser, text);
    --FNesting;
    return v;
  } catch (...) {
    // The count has to drop on failure as well, or later calls would take FParser for busy.
    --FNesting;
    throw;
  }
}

// With B = 300 and H = 500, "B,H;0,H" is split into two vertices. The first adds "300," and
// "500,", its last comma turns into ';', the second adds "0,500;", and dropping the final ';'
// gives "300,500;0,500". Values are appended as they are computed, so when one formula raises,
// result already holds those before it.
void TMXTParaPoly::AppendEvaluatedFields(const std::string& polyText, std::string& result) {
  std::string all = polyText;
  if (all.empty() || all.back() != ';') all += ';';
  const int fields = ParaPolyCount(all, ';');
  for (int i = 0; i < fields; ++i) {
    std::string vertex = ParaPolyField(all, ';', i);
    // Blank vertices are skipped, which tolerates doubled separators and also guarantees that
    // vertex.back() has a character to read.
    if (base::Trim(vertex).empty()) continue;
    if (vertex.back() != ',') vertex += ',';
    const int values = ParaPolyCount(vertex, ',');
    for (int j = 0; j < values; ++j) {
      result += base::FloatToStr(Evaluate(ParaPolyField(vertex, ',', j)));
      result += ',';
    }
    result.back() = ';';
  }
  if (!result.empty() && result.back() == ';') result.pop_back();
}

bool TMXTParaPoly::GetSectionPolyText(std::string& text) {
  try {
    auto row = PolyRecord();
    if (!row)
      throw mxt::EMXTException("无法定位ID = " + std::to_string(FParamPolyID) + "的多边形", -1);
    const auto poly = ParaPolyText(*row, "SectionPoly");
    // A polygon without a section outline counts as success and leaves text as it was.
    if (base::Trim(poly).empty()) return true;
    AppendEvaluatedFields(poly, text);
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

void TMXTParaPoly::EvaluatePolyText(const std::string& text, std::string& result) {
  result.clear();
  AppendEvaluatedFields(text, result);
}

// Replaces text, whereas GetSectionPolyText adds to it. If either coordinate is blank the polygon
// has no insertion point: the result is true with an empty text, so callers have to test for that.
bool TMXTParaPoly::GetInsertPointText(std::string& text) {
  text.clear();
  try {
    auto row = PolyRecord();
    if (!row)
      throw mxt::EMXTException("无法定位ID = " + std::to_string(FParamPolyID) + "的多边形", -1);
    const auto x = ParaPolyText(*row, "InsPointX");
    const auto y = ParaPolyText(*row, "InsPointY");
    if (base::Trim(x).empty() || base::Trim(y).empty()) return true;
    text = mxt::MXTCommonUtils::FormatFloatDigits(2, Evaluate(x)) + "," +
           mxt::MXTCommonUtils::FormatFloatDigits(2, Evaluate(y));
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

bool TMXTParaPoly::GetPolyName(std::string& name) {
  auto row = PolyRecord();
  name = row ? ParaPolyText(*row, "PolyName") : std::string();
  return true;
}

// Checks the type and range of text first, then runs ValidateExpr. The expression reads
// param.Value through Resolve, not text, so callers must make sure that both hold the same value.
// Without a ValidateExpr nothing is checked, not even the number format.
bool TMXTParaPoly::ValidateValue(const TPolyParam& param, const std::string& text,
                                 std::string& message) {
  message.clear();
  if (param.ValidateExpr.empty()) return true;
  if (ParaPolyNumericType(param.DataType)) {
    std::string t = base::Trim(text);
    // A blank numeric value is checked as 0.
    if (t.empty()) t = "0";
    if (param.DataType <= 6) {
      std::int64_t v = 0;
      if (!base::TryStrToInt64(t, v)) {
        message = "当前属性值必须是整数";
      } else {
        static const std::int64_t kLow[] = {-2147483648LL, -128, 0, -32768, 0};
        static const std::int64_t kHigh[] = {2147483647LL, 127, 255, 32767, 65535};
        // The tables start at data type 2. Type 5 picks index 3, the range -32768 to 32767, so
        // "40000" is refused, while type 6 picks index 4 and accepts it up to 65535.
        const auto lo = kLow[param.DataType - 2];
        const auto hi = kHigh[param.DataType - 2];
        if (v < lo || v > hi) {
          message = "属性值必须>=" + std::to_string(lo) + "且<=" + std::to_string(hi);
        }
      }
    } else if (!base::IsNumeric(t)) {
      message = "当前属性值必须是数值";
    }
  }
  if (!message.empty()) {
    // The library's own message takes precedence over the built-in type and range messages.
    if (!param.InvalidMsg.empty()) message = param.InvalidMsg;
    return false;
  }
  try {
    auto parser = FNesting > 0
                      ? zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine()->CreateParser()
                      : FParser;
    zeb::TXIRCompileOptions options;
    options.OnType = [this](zeb::IXIRIdentifierNode& node, int& dataType) {
      dataType = Resolve(node.Name(), false).Type;
    };
    parser->SetValueCallback([this](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
      const auto r = Resolve(node.Name(), true);
      if (r.Type == kParaPolyIntType) {
        value.SetAsInteger(static_cast<std::int32_t>(base::StrToInt64Def(base::Trim(r.Text), 0)));
      } else if (r.Type == kParaPolyFloatType) {
        value.SetAsFloat(base::StrToFloatDef(base::Trim(r.Text), 0.0));
      } else {
        value.SetIsNull(true);
      }
    });
    // Marks FParser as busy while the expression runs, so that an Evaluate reached from inside
    // takes a parser of its own. Both exits lower the count again.
    ++FNesting;
    try {
      parser->Compile(base::Trim(mxt::MXTCommonUtils::RemoveLineBreaks(param.ValidateExpr)),
                      options);
      parser->Evaluate();
    } catch (...) {
      --FNesting;
      throw;
    }
    --FNesting;
    auto result = parser->Result();
    // The expression has to yield a boolean that is not null; a numeric result is reported as a
    // failed check, not read as true or false.
    if (zeb::XIRBaseType(parser->ResultType()) == kParaPolyBoolType && result &&
        !result->GetIsNull()) {
      if (!result->GetAsBoolean()) message = param.InvalidMsg;
    } else {
      message = "合法性判断出错";
    }
  } catch (const std::exception& e) {
    message = std::string("合法性判断出错") + "[" + e.what() + "]";
  }
  return message.empty();
}

// Tries text without keeping it: the old value is put back on success, refusal and exception
// alike. An index out of range returns false with an empty message. Only a completely empty text
// is refused up front, so blanks go on to ValidateValue.
bool TMXTParaPoly::CheckParamValue(std::int32_t index, const std::string& text,
                                   std::string& message) {
  message.clear();
  if (index < 0 || index >= static_cast<std::int32_t>(FParams.size())) return false;
  if (text.empty()) {
    message = "请输入参数的数值。";
    return false;
  }
  auto& param = FParams[index];
  const std::string saved = param.Value;
  param.Value = text;  // the parameter's own formula sees the value being tried
  bool ok = false;
  try {
    ok = ValidateValue(param, text, message);
  } catch (...) {
    param.Value = saved;
    throw;
  }
  param.Value = saved;
  return ok;
}

bool TMXTParaPoly::SetParamValue(std::int32_t index, const std::string& text) {
  std::string message;
  if (!CheckParamValue(index, text, message)) {
    base::ShowPrompt(message);
    return false;
  }
  auto& param = FParams[index];
  // Numbers are stored in normalized form, so " 12 " becomes "12" for an integer type. Other types
  // keep the text exactly as entered.
  const auto t = base::Trim(text);
  if (param.DataType >= 2 && param.DataType <= 6) {
    param.Value = std::to_string(base::StrToInt64Def(t, 0));
  } else if (param.DataType == 7 || param.DataType == 8) {
    param.Value = base::FloatToStr(base::StrToFloatDef(t, 0.0));
  } else {
    param.Value = text;
  }
  return true;
}

bool TMXTParaPoly::ValidateAll() {
  bool ok = false;  // a polygon without parameters is not confirmed
  try {
    for (const auto& p : FParams) {
      std::string message;
      // Passes the stored value as text, so the range check and the expression look at the same
      // value. The first refusal raises, which ends the loop and shows a single prompt.
      if (!ValidateValue(p, p.Value, message)) throw mxt::EMXTException(message, -1);
      ok = true;
    }
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
  return ok;
}

std::shared_ptr<zeb::IZEBRecord> TMXTParaPoly::RetValByID(std::int32_t id) const {
  for (const auto& row : FRetValRows) {
    if (!row->IsNull("RetValID") && row->GetAsInteger("RetValID") == id) return row;
  }
  return nullptr;
}

// Compares codes exactly, whereas parameters and external values are matched with SameText. A
// return value has to be written in a formula just as its RetValCode is.
std::shared_ptr<zeb::IZEBRecord> TMXTParaPoly::RetValByCode(const std::string& code) const {
  for (const auto& row : FRetValRows) {
    if (ParaPolyText(*row, "RetValCode") == code) return row;
  }
  return nullptr;
}

// A missing row raises the caller's message, while a formula that fails raises the error from
// Evaluate.
double TMXTParaPoly::RequiredRetVal(std::int32_t id, const char* message) {
  auto row = RetValByID(id);
  if (!row) throw mxt::EMXTException(message, -1);
  return Evaluate(ParaPolyText(*row, "RetValFunc"));
}

// RetValID has a meaning only within one kind of polygon: 2 is the height here, but the area for a
// strip foundation and the shell volume for a pile. The caller must pick the getter that fits the
// loaded polygon. Outputs are assigned one by one, so after false some may already have changed.
bool TMXTParaPoly::GetFoundationRetVals(double& height, double& volume) {
  try {
    height = RequiredRetVal(2, "基础高参数不完整，请检查数据库。");
    volume = RequiredRetVal(3, "基础体积参数不完整，请检查数据库。");
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

bool TMXTParaPoly::GetPileCapRetVals(double& length, double& volume) {
  try {
    length = RequiredRetVal(0, "桩承台基础长度参数不完整，请检查数据库。");
    volume = RequiredRetVal(1, "桩承台基础体积参数不完整，请检查数据库。");
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

bool TMXTParaPoly::GetPileRetVals(TPileRetVal& values) {
  try {
    // A missing row gives 0 for these volumes, but a row whose formula fails still makes the whole
    // call fail.
    auto optional = [this](std::int32_t id) {
      auto row = RetValByID(id);
      return row ? Evaluate(ParaPolyText(*row, "RetValFunc")) : 0.0;
    };
    values.Length = RequiredRetVal(0, "桩基础长度参数不完整，请检查数据库。");
    values.Volume = RequiredRetVal(1, "桩基础体积参数不完整，请检查数据库。");
    values.EarthVolume = RequiredRetVal(6, "桩基础土方体积参数不完整，请检查数据库。");
    values.ShellVolume = optional(2);
    values.LooseEarthVolume = optional(3);
    values.LooseRockVolume = optional(4);
    values.HardRockVolume = optional(5);
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

bool TMXTParaPoly::GetStripFoundationRetVals(double& width, double& height, double& area) {
  try {
    width = RequiredRetVal(0, "条形基础宽度参数不完整，请检查数据库。");
    height = RequiredRetVal(1, "条形基础高度参数不完整，请检查数据库。");
    area = RequiredRetVal(2, "条形基础面积参数不完整，请检查数据库。");
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

bool TMXTParaPoly::GetSumpRetVals(TSumpRetVal& values) {
  try {
    auto depth = RetValByCode("SD");
    if (!depth) throw mxt::EMXTException("集水坑参数不完整，请检查数据库。", -1);
    values.Depth = Evaluate(ParaPolyText(*depth, "RetValFunc"));
    auto bottom = RetValByCode("KDDBX");
    if (!bottom) throw mxt::EMXTException("集水坑参数不完整，请检查数据库。", -1);
    // This return value holds a list of vertices instead of a single expression, so it goes
    // through EvaluatePolyText, which evaluates each coordinate separately.
    EvaluatePolyText(ParaPolyText(*bottom, "RetValFunc"), values.BottomPoly);
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

// Setting a name again overwrites its value. External values survive LoadPoly and stay visible to
// formulas until ClearExternalParams.
void TMXTParaPoly::SetExternalParam(const std::string& name, double value) {
  const auto n = base::Trim(name);
  for (auto& e : FExternals) {
    if (base::SameText(e.Name, n)) {
      e.Value = value;
      return;
    }
  }
  FExternals.push_back({n, value});
}

void TMXTParaPoly::ClearExternalParams() {
  FExternals.clear();
}

// Evaluates the first return value row linked to qtyID. When no row is linked, the result is still
// true and value is untouched, so callers should initialize it.
bool TMXTParaPoly::GetQtyValue(std::int32_t qtyID, double& value, std::string& errorText) {
  errorText.clear();
  try {
    for (const auto& row : FRetValRows) {
      if (!row->IsNull("QtyID") && row->GetAsInteger("QtyID") == qtyID) {
        value = Evaluate(ParaPolyText(*row, "RetValFunc"));
        return true;
      }
    }
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

// The expression may use the current parameters, the external values and the return values of the
// loaded polygon. On failure value keeps its previous content.
bool TMXTParaPoly::CalcExpression(const std::string& expression, double& value,
                                  std::string& errorText) {
  errorText.clear();
  try {
    value = Evaluate(expression);
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

std::int32_t TMXTParaPoly::GetCount() {
  return static_cast<std::int32_t>(FParams.size());
}

// Index is the position in FParams, as in the other property methods. An index out of range leaves
// info unchanged.
void TMXTParaPoly::GetPropInfo(std::int32_t index, mxt::TPropInfo& info) {
  if (index < 0 || index >= GetCount()) return;
  const auto& p = FParams[index];
  info.Name = p.Name;
  info.DataType = p.DataType;
  info.EditKind = p.InputMode;
  info.Choices = p.PickList;
  info.Value = p.Value;
  info.ReadOnly = false;
  info.Visible = true;
  info.Expanded = true;
}

// Shows a prompt when the value is refused, whereas CheckValue only hands back the message and
// stores nothing.
bool TMXTParaPoly::SetValue(std::int32_t index, const std::string& text) {
  return SetParamValue(index, text);
}

bool TMXTParaPoly::CheckValue(std::int32_t index, const std::string& text, std::string& message) {
  return CheckParamValue(index, text, message);
}

}  // namespace vde
