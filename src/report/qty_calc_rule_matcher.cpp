/*
 * Decides whether a rule's condition holds for a drawn element. The condition text is compiled and
 * evaluated by an expression parser, which asks back through callbacks for the type and the value
 * of each identifier. Both callbacks answer from the element last stored in FEDO, so a match call
 * has to come before GetResult, which reads the outcome kept in the parser. A separate record
 * object at the end gathers a quantity and its dictionary row for the report.
 */
#include "report/qty_calc_rule_matcher.h"

#include <algorithm>

#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "model/core/edo_materials.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "platform/engine_loader.h"

namespace lur {

namespace {

// These codes are compared with the results of MapKindCode and also handed to the compiler as
// identifier types, so they must agree with both.
constexpr int kMatcherIntegerType = 10;
constexpr int kMatcherFloatType = 11;
constexpr int kMatcherStringType = 12;
constexpr int kMatcherBooleanType = 13;

constexpr const char* kSlopeFactorName = "SlopeFactor";

// Ditch earthwork, ditch backfill and its layer units: their slope is given per side.
bool HasSideSlopes(std::int32_t elementType) {
  return elementType == 41 || elementType == 44 || elementType == 88;
}

bool IsWallFinishOrDado(std::int32_t elementType) {
  return elementType == mxt::MXTEDOCommon::kWallFinishType ||
         elementType == mxt::MXTEDOCommon::kDadoType;
}

// A missing row, table or model, or a model without databases, gives null, which the callers treat
// as nothing found.
std::shared_ptr<zeb::IZEBDatabase> FirstDatabaseOfMatcherEDO(const mxt::TMXTElementDrawObj& edo) {
  const zeb::IZEBRecord* row = edo.EDORow();
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  if (!model || model->DatabaseCount() == 0) return nullptr;
  return model->Database(0);
}

// The "Code" of the element type's dictionary row; empty when the dictionary lacks it.
std::string MatcherTypeCode(const zeb::IZEBDatabase& database, std::int32_t elementType) {
  auto dict = database.TableByName("ElementTypeDict");
  if (!dict) return {};
  for (int i = 0; i < dict->Count(); ++i) {
    auto row = dict->Item(i);
    // The first row with the type's ID wins. The scan runs again for each identifier whose type is
    // asked.
    if (row->GetAsInteger("ElementTypeID") == elementType) return row->GetAsString("Code");
  }
  return {};
}

// The getter is picked by the field's type so that the value has the kind GetVarType announced at
// compile time.
void SetMatcherValue(const mxt::IPropValues& props, std::string_view name, int dataType,
                     zeb::IXIRData& value) {
  switch (dataType) {
    case kMatcherIntegerType:
      value.SetAsInteger(props.GetInteger(name));
      break;
    case kMatcherFloatType:
      value.SetAsFloat(props.GetFloat(name));
      break;
    case kMatcherStringType:
      value.SetAsString(props.GetString(name));
      break;
    case kMatcherBooleanType:
      value.SetAsBoolean(props.GetBoolean(name));
      break;
    default:
      break;  // blobs and the like have no value in a match text
  }
}

}  // namespace

namespace MXTShowEDOQtyExpr {

// dataType is written only on success, so a caller can try several tables in turn with the same
// variable.
bool FindFieldType(const mxt::TMXTElementDrawObj& edo, std::string_view tableName,
                   std::string_view fieldName, int& dataType) {
  auto database = FirstDatabaseOfMatcherEDO(edo);
  auto table = database ? database->TableByName(tableName) : nullptr;
  if (!table) return false;
  auto field = table->Schema()->Fields().Find(fieldName);
  if (!field) return false;
  dataType = mxt::MXTModelDBUtils::MapKindCode(static_cast<std::uint8_t>(field->DataType()));
  return true;
}

void GetVarType(const mxt::TMXTElementDrawObj& edo, std::string_view name, int& dataType) {
  std::string code;
  if (auto database = FirstDatabaseOfMatcherEDO(edo))
    code = MatcherTypeCode(*database, edo.GetElementTypeID());
  // The order decides when several tables have the name: a field in both ElementDrawObj and
  // Element takes its type from the former. A code "AB" gives AB_GEO and AB_MXT.
  const std::string tables[] = {"ElementDrawObj", code + "_GEO", code + "_MXT", "Element"};
  for (const auto& table : tables)
    if (FindFieldType(edo, table, name, dataType)) return;
  // Tested after the tables, so a real SlopeFactor column wins. The type must be float because
  // GetVarValue computes a float for these elements.
  if (base::SameText(name, kSlopeFactorName) && HasSideSlopes(edo.GetElementTypeID())) {
    dataType = kMatcherFloatType;
    return;
  }
  // Unknown names count as integers, in step with the last read in GetVarValue.
  dataType = kMatcherIntegerType;
}

// Sources are tried from the most specific to the element's row. When none applies, value is left
// as it was passed in.
void GetVarValue(const mxt::TMXTElementDrawObj& edo, std::string_view name, zeb::IXIRData& value,
                 zeb::IZEBDatabase* /*database*/) {
  const std::int32_t type = edo.GetElementTypeID();
  // This must come before the general property lookup, which would read a null material as it
  // stands and not turn to the host's.
  if (IsWallFinishOrDado(type) && base::SameText(name, "Material")) {
    const auto& props = edo.GetPropValues();
    std::string material;
    if (props && props->HasField("Material") && !props->IsNull("Material"))
      material = props->GetString("Material");
    else
      mxt::MXTEDOCommon::GetFinishHostMaterial(edo, material);
    value.SetAsString(material);
    return;
  }
  const mxt::IPropValues* props = edo.GetPropValues().get();
  // The parent is asked only when the element has no property set at all, not when a single field
  // is missing from its own.
  if (!props && edo.GetParentEDO()) props = edo.GetParentEDO()->GetPropValues().get();
  if (props) {
    if (auto field = props->FindField(name)) {
      SetMatcherValue(
          *props, name,
          mxt::MXTModelDBUtils::MapKindCode(static_cast<std::uint8_t>(field->DataType())), value);
      return;
    }
  }
  // Reached only when the properties have no field of this name. The steeper factor counts: 0.33
  // on the left and 0.5 on the right give 0.5.
  if (base::SameText(name, kSlopeFactorName)) {
    if (HasSideSlopes(type) && props)
      value.SetAsFloat(
          std::max(props->GetFloat("LeftSlopeFactor"), props->GetFloat("RightSlopeFactor")));
    return;
  }
  const zeb::IZEBRecord* row = edo.EDORow();
  if (!row) return;
  value.SetAsInteger(row->GetAsInteger(name));
}

}  // namespace MXTShowEDOQtyExpr

TMXTQtyCalcRuleMatcher::TMXTQtyCalcRuleMatcher(zeb::IZEBDatabase* database, std::uint8_t matchKind)
    : FMatchKind(matchKind), FDatabase(database) {
  FParser = zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine()->CreateParser();
  // The callback captures this, so the parser must not be evaluated once the matcher is gone.
  FParser->SetValueCallback([this](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    if (FEDO) MXTShowEDOQtyExpr::GetVarValue(*FEDO, node.Name(), value, FDatabase);
  });
}

TMXTQtyCalcRuleMatcher::~TMXTQtyCalcRuleMatcher() = default;

// The text is compiled on each call because identifier types depend on the element: the same name
// may come from another table for the next one. An empty text becomes "True" and matches.
void TMXTQtyCalcRuleMatcher::Evaluate(const std::string& text) {
  zeb::TXIRCompileOptions options;
  options.OnType = [this](zeb::IXIRIdentifierNode& node, int& dataType) {
    if (FEDO) MXTShowEDOQtyExpr::GetVarType(*FEDO, node.Name(), dataType);
  };
  FParser->Compile(text.empty() ? std::string("True") : text, options);
  FParser->Evaluate();
}

void TMXTQtyCalcRuleMatcher::MatchRule(const mxt::TMXTElementDrawObj& edo,
                                       const zeb::IZEBRecord& ruleRecord) {
  // Only the address is kept, so the element must outlive any evaluation that uses it.
  FEDO = &edo;
  // Kind 1 selects MatchExpr; all other kinds use SubjectMatchExpr.
  const char* field = FMatchKind == 1 ? "MatchExpr" : "SubjectMatchExpr";
  // A project written before rules had conditions has no such field: its rules apply to
  // every element, as an empty condition does.
  const std::string text =
      ruleRecord.HasField(field) ? base::Trim(ruleRecord.GetAsString(field)) : std::string();
  Evaluate(text);
}

// Unlike MatchRule, this passes the text on untrimmed, so only a zero-length text counts as no
// condition.
void TMXTQtyCalcRuleMatcher::MatchText(const mxt::TMXTElementDrawObj& edo,
                                       const std::string& exprText) {
  FEDO = &edo;
  Evaluate(exprText);
}

// A missing or null result counts as no match.
bool TMXTQtyCalcRuleMatcher::GetResult() const {
  auto result = FParser->Result();
  return result && !result->GetIsNull() && result->GetAsBoolean();
}

// Without a dictionary row the sort key is 0 and the unit empty, while the quantity and
// expressions are still copied.
void TMXTReportQtyRecordObj::Assign(const mxt::TMXTReportQtyRecord& record,
                                    std::shared_ptr<zeb::IZEBRecord> qtyDictRow) {
  SortKey = qtyDictRow ? qtyDictRow->Index() : 0;
  UnitText = qtyDictRow ? base::Trim(qtyDictRow->GetAsString("Unit")) : std::string();
  Expr = base::Trim(record.Expression);
  DetailExpr = base::Trim(record.Expression2);
  Value = record.Quantity;
  HasExpr = record.HasExpression;
  // The move must stay last, since the sort key and the unit are read from the same pointer above.
  QtyRecord = std::move(qtyDictRow);
}

}  // namespace lur
