/*
 * Compiles grid expressions that may contain "@" data source variables, and recompiles them when
 * those sources change. InitDB sets up a variable handler, whose notifications lead to Recompile;
 * that compiles either the text with variables resolved or, until the sources are ready, the raw
 * text in a lenient mode where unknown names are tolerated. Derived parsers add names of their
 * own: the edit text for save rules, the record level and total variables for header and total
 * rows. Names are typed during compilation and marked with a code by which their values are
 * supplied later.
 */
#include "ui/grids/db_grid_parsers.h"

#include "base/str_utils.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "platform/data_components_vars.h"

namespace grids {

using zeb::IXIRData;
using zeb::IXIRIdentifierNode;

namespace {

// The plain expression type (10 ... 14) of a field category, 0 for any other.
int CategoryType(zeb::TZEBTypeCategory category) {
  // Categories 1 to 5 map to 10 to 14, so category 3 gives 12.
  const int value = static_cast<int>(category);
  return value >= 1 && value <= 5 ? 9 + value : 0;
}

std::shared_ptr<zeb::IZEBFieldSchema> FindField(const std::shared_ptr<zeb::IZEBTable>& table,
                                                const std::string& name) {
  if (!table || !table->Schema()) return nullptr;
  return table->Schema()->Fields().Find(name);
}

}  // namespace

// The handler was created with a callback into this parser, so it is released before the members
// are destroyed. It is null when the text was blank.
TZEBDBGridSettingParser::~TZEBDBGridSettingParser() {
  if (FVarHandler) FVarHandler->Release();
}

// The members are stored before the handler is created because the first Recompile already uses
// them and may call onChange. Blank text, or a lone "=", creates no handler: nothing is compiled
// and IsReady answers true.
void TZEBDBGridSettingParser::InitDB(zeb::TZEBComponent* owner, const std::string& text,
                                     std::shared_ptr<zeb::IZEBTable> table,
                                     std::function<void()> onChange) {
  FOwnerComponent = owner;
  FText = text;
  FOwnTable = std::move(table);
  FOnChange = std::move(onChange);
  std::string body = text;
  if (!body.empty() && body[0] == '=') body = body.substr(1);
  if (!base::Trim(body).empty()) {
    // The handler calls back through a weak hop so that a freed parser is never reached.
    FVarHandler = zeb::TZEBDataSourceVarHandler::Create(
        owner, nullptr, nullptr, [this] { Recompile(); }, body);
  }
  Recompile();
}

bool TZEBDBGridSettingParser::IsReady() const {
  return !FVarHandler || FVarHandler->IsReady();
}

// The name is recorded even when no variable is found, so FRefs can hold entries with a null item.
std::shared_ptr<zeb::IZEBVarInfo> TZEBDBGridSettingParser::AddRef(const std::string& name) {
  std::shared_ptr<zeb::IZEBVarInfo> item = FOwnTable ? FOwnTable->FindVarInfo(name) : nullptr;
  FRefs.Add(item, name);
  return item;
}

void TZEBDBGridSettingParser::SetRefName(int index, const std::string& name) {
  TZEBRefItems renamed;
  for (int i = 0; i < FRefs.Count(); ++i)
    renamed.Add(FRefs.Item(i), i == index ? name : FRefs.Name(i));
  FRefs = renamed;
}

// The owner's resolver is merely told each name; the item returned to the engine comes from this
// parser's own table.
void TZEBDBGridSettingParser::CompileBody(const std::string& body) {
  Create(body, FOwnTable, [this](const std::string& name) -> std::shared_ptr<zeb::IZEBVarInfo> {
    std::shared_ptr<zeb::IZEBVarInfo> item = AddRef(name);
    if (FOwnerResolver) FOwnerResolver(name);
    return item;
  });
}

void TZEBDBGridSettingParser::Recompile() {
  if (!FVarHandler) return;
  // A variable can only be read from an open provider.
  for (const zeb::TZEBDBVarCodeInfo& info : FVarHandler->Infos())
    if (info.Provider && !info.Provider->Opened()) info.Provider->Open();
  if (FVarHandler->IsReady()) {
    // A data source tells about one opening or move more than once; the same values give
    // the same text, and nothing depending on it needs telling again.
    const std::string resolved = FVarHandler->ResolveText();
    // The shortcut needs a finished strict compilation; after a lenient one the same text must
    // still be compiled again.
    if (!FLenient && FCompiled && resolved == FResolved) return;
    // FLenient is cleared first because IdentifierHandler reads it during compilation. FCompiled
    // turns true after CompileBody returns, so if that throws, the next notification tries again
    // even with equal text.
    FRefs.Clear();
    FLenient = false;
    FCompiled = false;
    CompileBody(resolved);
    FCompiled = true;
    FResolved = resolved;
    if (FOnChange) FOnChange();
  } else {
    // The raw text is compiled with its variables unresolved, and onChange is not called because
    // there is no usable result yet.
    FRefs.Clear();
    FLenient = true;
    FCompiled = false;
    CompileBody(FVarHandler->Text());
  }
}

// Returns true when the name needs no further handling, even if its type stays unknown: an "@"
// variable without a field path is typed 10, one with a missing field 0.
bool TZEBDBGridSettingParser::ResolveLenient(const std::string& name, int& dataType) {
  zeb::TZEBDBVarCodeInfo info;
  if (!name.empty() && name[0] == '@' && zeb::ZEBDB::ParseVarCode(FOwnerComponent, name, info)) {
    if (info.FieldPath.empty()) {
      dataType = 10;
    } else {
      std::shared_ptr<zeb::IZEBTable> table =
          info.Provider ? zeb::ZEBDB::GetProviderTable(info.Provider) : nullptr;
      std::shared_ptr<zeb::IZEBFieldSchema> field = FindField(table, info.FieldPath);
      dataType = field ? CategoryType(field->Category()) : 0;
    }
    return true;
  }
  const std::size_t open = name.find('[');
  const std::size_t close = name.rfind(']');
  if (open != std::string::npos && open >= 1 && close != std::string::npos && close > open) {
    if (FOwnTable) {
      // Cuts out what lies between the first "[" and the last "]": "Items[Qty > 1].Name" is looked
      // up as "Items[].Name".
      const std::string bare = name.substr(0, open + 1) + name.substr(close);
      if (std::shared_ptr<zeb::IZEBVarInfo> item = FOwnTable->FindVarInfo(bare))
        dataType = item->DataType();
    }
    return true;
  }
  return false;
}

void TZEBDBGridSettingParser::IdentifierHandler(IXIRIdentifierNode& node, int& dataType) {
  if (!FLenient) {
    TZEBGridRecordExprParser::IdentifierHandler(node, dataType);
    return;
  }
  int type = 0;
  int code = 0;
  // Own variables are tested first, since a name like "@EditText" also starts with "@" and could
  // be taken for a data source variable. The type and code found here are discarded; the inherited
  // handler deals with the name.
  if (!ResolveOwnVariable(node.Name(), type, code) && ResolveLenient(node.Name(), dataType)) return;
  try {
    TZEBGridRecordExprParser::IdentifierHandler(node, dataType);
  } catch (const zeb::EZEBException&) {
    // Left to the engine until the data sources are ready.
  }
}

// ---- save rules ---------------------------------------------------------------------------------

bool TZEBDBGridSettingSaveRuleParser::ResolveOwnVariable(const std::string& name, int& dataType,
                                                         int& code) {
  if (base::SameText(name, "@EditText")) {
    dataType = 12;
    code = gridvar::kEditText;
    return true;
  }
  return TZEBDBGridSettingParser::ResolveOwnVariable(name, dataType, code);
}

// The text is read at evaluation, so a new edit text needs no recompilation.
void TZEBDBGridSettingSaveRuleParser::ValueHandler(IXIRIdentifierNode& node, IXIRData& value) {
  if (node.Code() == gridvar::kEditText) {
    value.SetAsString(FEditText);
    return;
  }
  TZEBDBGridSettingParser::ValueHandler(node, value);
}

// ---- header and total rows --------------------------------------------------------------------

bool SplitTotalVariable(const std::string& name, std::string& table, std::string& field,
                        std::string& function) {
  // "GridTotalExpr_Orders.Items.Ship_Qty_sum" splits into table "Orders.Items", field "Ship_Qty"
  // and function "sum". With fewer than two underscores the result is false and the outputs are
  // untouched.
  const std::string trimmed = base::Trim(name);
  constexpr std::string_view kPrefix = "GridTotalExpr";
  if (trimmed.size() < kPrefix.size() ||
      !base::SameText(std::string_view(trimmed).substr(0, kPrefix.size()), kPrefix))
    return false;
  const std::size_t first = trimmed.find('_');
  const std::size_t last = trimmed.rfind('_');
  if (first == std::string::npos || last == first) return false;
  const std::string middle = trimmed.substr(first + 1, last - first - 1);
  const std::size_t dot = middle.rfind('.');
  table = dot == std::string::npos ? std::string() : middle.substr(0, dot);
  field = dot == std::string::npos ? middle : middle.substr(dot + 1);
  function = trimmed.substr(last + 1);
  return true;
}

// Distinct adds 10 to the plain type, so category 3 gives 22. Count and Average have fixed types
// even for an unknown field; other functions take the field's plain type, or 0.
int TotalVariableType(int category, const std::string& function) {
  const int plain = category >= 1 && category <= 5 ? 9 + category : 0;
  if (base::SameText(function, "Distinct")) return plain ? plain + 10 : 0;
  if (base::SameText(function, "Count")) return 10;
  if (base::SameText(function, "Average")) return 11;
  return plain;
}

void TZEBDBGridSettingExpandRowParser::IdentifierHandler(IXIRIdentifierNode& node, int& dataType) {
  const std::string name = node.Name();
  if (base::SameText(name, "@Level")) {
    // The engine places no untyped name; the record level is the integer the grid fills.
    dataType = 10;
    node.SetCode(gridvar::kLevel);
    return;
  }
  std::string table;
  std::string field;
  std::string function;
  if (SplitTotalVariable(name, table, field, function)) {
    // The finder may give null for an empty or unknown table name; the parser's own table then
    // supplies the field.
    std::shared_ptr<zeb::IZEBTable> source = FTableFinder ? FTableFinder(table) : nullptr;
    if (!source) source = FOwnTable;
    std::shared_ptr<zeb::IZEBFieldSchema> def = FindField(source, field);
    const int category = def ? static_cast<int>(def->Category()) : 0;
    dataType = TotalVariableType(category, function);
    // A total has no variable info behind it, so the name is recorded with a null item.
    FRefs.Add(nullptr, name);
    node.SetCode(gridvar::kDataItem);
    return;
  }
  TZEBDBGridSettingParser::IdentifierHandler(node, dataType);
}

}  // namespace grids
