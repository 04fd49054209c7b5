/*
 * Builds, for each element type listed in the model, a property sheet with one row per described
 * field of the type's _GEO and _MXT tables, and optionally a narrower compact copy that reads the
 * single table named by the type's code. Cells are first made in a scratch setting, sorted by
 * OrderNum, then copied onto the sheet between the Description and Remark rows. Read-only flags
 * become rules on the record setting of their table, and the compact copy later gathers those
 * rules under its one source. State held by the builder belongs to the type in progress and must
 * be cleared before the next. BuildRGFRows predicts the rows without making a sheet, so it has to
 * follow the same field choice, order and duplicate test.
 */
#include "ui/grids/rgf_builder.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "platform/log_engine.h"
#include "platform/zeb_utils.h"
#include "platform/zeb_classes.h"
#include "ui/grids/grid_expr_parsers.h"
#include "ui/grids/grid_rules.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {

namespace {

constexpr char kBusiness[] = "Business";
// This name and kForeignDropDown also serve as keys: BuildCompactSetting recognises the shared
// rules by comparing rule names with them, so both the adding and the skipping code must use the
// constants.
constexpr char kAlignAllLeft[] = "所有行左对齐";
constexpr char kForeignDropDown[] = "外键枚举字段下拉规则";
constexpr char kForeignDropDownCondition[] =
    "(FieldKind = 1) or (FieldKind = 3) or (FieldName = 'Material') or (FieldName = 'Type') or "
    "(FieldName = 'Type1') or (FieldName = 'Type2')";
constexpr TZEBColor kBlue = 0xFF0000;
// The same value as 0x808080.
constexpr TZEBColor kGrey = 8421504;

// Gives a field condition for a rule: FieldIs("Remark") returns FieldName = 'Remark'.
std::string FieldIs(const std::string& name) {
  return "FieldName = '" + name + "'";
}

// A text put between single quotes of a generated expression.
std::string Quoted(std::string_view text) {
  // Doubles each single quote so the text cannot end the literal early: Beam's becomes Beam''s.
  return base::StringReplace(text, "'", "''", true, false);
}

// An absent property and one with an empty value both return an empty string; found is what tells
// them apart, and FieldRowOf relies on that to reject fields described only in part.
std::string ExtProp(const zeb::IZEBFieldSchema& field, std::string_view code, bool& found) {
  auto defs = field.ExtPropDefs();
  auto def = defs ? defs->Find(code) : nullptr;
  found = def != nullptr;
  return def ? def->GetValue() : std::string();
}

bool IsRgfIntegerType(zeb::TZEBDataType type) {
  // The mask drops the top bit of the low byte before the range test, so a type code with that bit
  // set is judged like the plain code.
  const int t = static_cast<int>(type) & 0x7F;
  return t >= 2 && t <= 6;
}

// Copies through the byte form, so the target takes what a saved cell holds. Writing leaves the
// position at the end of the stream, hence the seek before reading.
void CopyCell(const TZEBRecordFieldSetting& from, TZEBRecordFieldSetting& to) {
  base::TMemoryStream stream;
  from.SaveToStream(stream);
  stream.Seek(0, base::TSeekOrigin::Begin);
  to.LoadFromStream(stream);
}

// The target must already be a rule of the same type as the source, because it reads the bytes the
// source wrote; the caller creates it from the source's RuleType.
void CopyRule(const TZEBGridRule& from, TZEBGridRule& to) {
  base::TMemoryStream stream;
  from.SaveToStream(stream);
  stream.Seek(0, base::TSeekOrigin::Begin);
  to.LoadFromStream(stream);
}

// T must be the class that the rule collection creates for type: the cast is unchecked, and a
// mismatched pair would be undefined behaviour. The returned pointer is for further setting up and
// is not the caller's to delete.
template <class T>
T* AddRule(TZEBRecordSetting& source, TZEBGridRuleType type, std::string name,
           std::string_view recordCondition, std::string_view fieldCondition) {
  auto* rule = static_cast<T*>(source.Rules().AddRule(-1, static_cast<int>(type)));
  rule->SetName(std::move(name));
  rule->SetRecordCondition(recordCondition);
  rule->SetFieldCondition(fieldCondition);
  return rule;
}

// "属性[%s.%s]的%s[%s]不能编译，该行%s"
constexpr char kMsgBadFlag[] = "属性[%s.%s]的%s[%s]不能编译，该行%s";

// Whether a visibility text compiles over the table as a record evaluates it.
bool VisibleFlagCompiles(const zeb::IZEBTable& table, const std::string& text) {
  // The text may carry a leading "=", which is removed with the blanks around it: " = A > 1" is
  // compiled as "A > 1". A text with nothing left counts as compiling.
  std::string body = base::Trim(text);
  if (!body.empty() && body[0] == '=') body = base::Trim(body.substr(1));
  return body.empty() || !table.CompileFieldPath(body).Error;
}

// Whether a read-only text compiles as the record condition of a rule: a Boolean over the
// table's fields.
bool ReadOnlyFlagCompiles(const std::shared_ptr<zeb::IZEBTable>& table, const std::string& text) {
  // A blank text passes without being parsed.
  if (base::Trim(text).empty()) return true;
  try {
    auto parser = TZEBGridRecordExprParser::Make(
        text, table, [table](const std::string& name) { return table->FindVarInfo(name); });
    const int type = parser->GetResultType();
    // Compiling is not enough: an expression of another result type, such as a plain number, is
    // refused as well.
    return type == 1 || zeb::XIRBaseType(type) == 13;
  } catch (const base::Exception&) {
    // A parser failure is an answer here, not an error, so that one bad text does not stop the
    // building of the sheets.
    return false;
  }
}

// What a property field shows in its sheet row: false for a field that has none (the key
// fields, a hidden one, one its model describes only in part).
struct TFieldRow {
  std::string VisibleFlag, PublicFlag, Unit, ReadOnlyFlag;
  std::string Label;    // the label cell's text
  std::string Display;  // the value cell's text
  std::string Edit;     // the field the value cell edits
  int Order = 0;
  int Kind = 0;
};

// Fills row from the field's extended properties and returns whether the field gets a row. On
// false, row may be partly filled and must not be used. Both the builder and BuildRGFRows call
// this, which keeps their choice of fields and their texts the same.
bool FieldRowOf(const zeb::IZEBFieldSchema& field, TFieldRow& row) {
  const std::string& name = field.Name();
  if (base::SameText(name, "ID") || base::SameText(name, "ElementID") ||
      base::SameText(name, "UnitPID"))
    return false;
  bool has = false;
  row.VisibleFlag = ExtProp(field, "VisibleFlag", has);
  // Just the exact text "False" hides the field at this point; other texts go on as a condition to
  // be evaluated per record.
  if (!has || row.VisibleFlag == "False") return false;
  bool hasPublic = false, hasUnit = false, hasReadOnly = false, hasOrder = false,
       hasDisplayName = false;
  row.PublicFlag = ExtProp(field, "PublicFlag", hasPublic);
  row.Unit = ExtProp(field, "Unit", hasUnit);
  row.ReadOnlyFlag = ExtProp(field, "ReadOnlyFlag", hasReadOnly);
  const std::string orderNum = ExtProp(field, "OrderNum", hasOrder);
  const std::string displayName = ExtProp(field, "DisplayName", hasDisplayName);
  // A field the model describes only in part has no row.
  if (!hasPublic || !hasUnit || !hasReadOnly || !hasOrder) return false;
  // OrderNum must be a whole number once trimmed: " 12 " gives 12, while an empty text drops the
  // field.
  if (!base::TryStrToInt(base::Trim(orderNum), row.Order)) return false;
  // A DisplayName is used as an expression, hence the "="; the alias is used as it stands.
  row.Label = hasDisplayName ? "=" + displayName : field.Alias();
  const int k = static_cast<int>(field.Kind());
  const int t = static_cast<int>(field.DataType()) & 0x7F;
  const bool refShown = field.Props().LookupKind == 1;
  row.Kind = k;
  row.Display = "=" + name;
  row.Edit = name;
  // The first matching branch wins, so a field of type 9 takes the "&" form whatever its kind.
  // Display and Edit can differ: kind 1 shows "#" plus the name but edits the plain name, whereas
  // kind 6 with LookupKind 1 uses the "#" form for both.
  if (k == 3 || k == 4 || t == 9) {
    row.Display = "=&" + name;
    row.Edit = "&" + name;
  } else if (k == 1 || (k == 2 && refShown)) {
    row.Display = "=#" + name;
  } else if (k == 6 && refShown) {
    row.Display = "=#" + name;
    row.Edit = "#" + name;
  }
  // The divisor goes on the shown expression and not on Edit. An integer field Length with unit
  // "m" is shown by "=Length/1000", so a stored 2500 stands for 2.5; AddFieldRows sets the save
  // rule that multiplies back.
  if (IsRgfIntegerType(field.DataType())) {
    if (row.Unit == "m")
      row.Display += "/1000";
    else if (row.Unit == "m2")
      row.Display += "/1000000";
    else if (row.Unit == "m3")
      row.Display += "/1000000000";
  }
  return true;
}

// The cells belong to the scratch setting, so an entry is valid until that setting's cells are
// cleared. They are held there one by one on the heap, so adding more cells does not move them.
struct TRowEntry {
  TZEBRecordFieldSetting* Value;
  TZEBRecordFieldSetting* Label;
  TZEBRecordFieldSetting* Extra;
  int OrderNum;
};

class TRGFBuilder {
 public:
  // A sheet kind is built when it is asked for and its map is given; a null map turns it off. The
  // conditions use the parameters, since the two flags are declared, and so initialised, before
  // the map members.
  TRGFBuilder(bool buildFull, bool buildCompact, TRGFSettingHash* fullHash,
              TRGFSettingHash* compactHash, TRGFReport report)
      : FBuildFull(buildFull && fullHash),
        FBuildCompact(buildCompact && compactHash),
        FFullHash(fullHash),
        FCompactHash(compactHash),
        FReport(std::move(report)) {}

  void BuildAll(const zeb::IZEBModel& model) {
    auto types = model.FindTable(kBusiness, "ElementTypeDict");
    FElementTable = model.FindTable(kBusiness, "Element");
    // Without the type list or the element table nothing is built and the maps stay as they were.
    if (!types || !FElementTable) return;
    for (int i = 0; i < types->Count(); ++i) {
      FCode = types->Item(i)->GetAsString("Code");
      // Any of these three tables may be missing for a type; a missing one yields null and its
      // rows or checks are left out.
      FGeoTable = model.FindTable(kBusiness, FCode + "_GEO");
      FCodeTable = model.FindTable(kBusiness, FCode);
      FCalcTable = model.FindTable(kBusiness, FCode + "_MXT");
      BuildType();
      // The conditions are keyed by source and rule index, numbers that recur in the next type, so
      // leftovers would be applied to the wrong rules. The row entries go before the scratch cells
      // they point to.
      FCompactConditions.clear();
      FRows.clear();
      FScratch.FieldSettings().Clear();
    }
  }

 private:
  // Builds one type's sheet in FSetting, which the helper methods work on. The order of calls
  // fixes the layout: heading row, Description, sorted property rows, Remark.
  void BuildType() {
    FScratch.SetDesigning(true);
    auto setting = std::make_unique<TZEBRecordGridSetting>();
    FSetting = setting.get();
    FSetting->SetDesigning(true);
    FSetting->SetColCount(3);
    FSetting->SetRowCount(1);
    FSetting->SetFixedRows(1);
    FSetting->SetColWidth(0, 103);
    FSetting->SetColWidth(1, 183);
    FSetting->SetColWidth(2, 30);
    FSetting->RecordSettings().Clear();
    FSetting->SetColMoving(false);
    FSetting->SetShowAsTree(false);
    FSetting->SetRowSizing(false);
    // Added first so that the element table is source 0; the _GEO and _MXT tables that exist
    // follow as 1 and 2.
    auto* element = AddRecordSetting(*FElementTable);
    AddPropertyRow("Description");
    AddRule<TZEBReadonlyRule>(
        *element, TZEBGridRuleType::grtReadonly, base::Format("%s只读", {"Description"}),
        "(not IsNull(ElementPID)) and (UnitFlag = False)", FieldIs("Description"));
    if (FGeoTable) AddTableRows(FGeoTable);
    if (FCalcTable) AddTableRows(FCalcTable);
    // Equal OrderNum values keep the schema order.
    std::stable_sort(FRows.begin(), FRows.end(), [](const TRowEntry& a, const TRowEntry& b) {
      return a.OrderNum < b.OrderNum;
    });
    EmitRows();
    AddPropertyRow("Remark");
    // Added after the field rules, so the rule indexes already noted in FCompactConditions keep
    // their meaning.
    for (int i = 0; i < FSetting->RecordSettings().GetCount(); ++i)
      AddRule<TZEBAlignRule>(*FSetting->RecordSettings().GetItem(i), TZEBGridRuleType::grtAlignment,
                             kAlignAllLeft, "", "")
          ->SetHorzAlignment(1);
    // Runs once the last row is in place, so rows added one at a time above all get the same
    // height.
    for (int r = 0; r < FSetting->GetRowCount(); ++r) FSetting->SetRowHeight(r, 20);
    FSetting->GetCellSetting(0, 0)->SetDisplayExpr("属性名称");
    FSetting->GetCellSetting(1, 0)->SetDisplayExpr("属性值");
    FSetting->GetCellSetting(2, 0)->SetDisplayExpr("附加");
    // The compact sheet is copied from the finished full one, so the full sheet is made even when
    // only the compact one was asked for; it is then freed on leaving this method.
    if (FBuildCompact) BuildCompactSetting(*FSetting);
    if (FBuildFull) (*FFullHash)[FCode] = std::move(setting);
    // The sheet now belongs to the map or is about to be freed, so the working pointer must not
    // outlive this call.
    FSetting = nullptr;
  }

  // Names the table by database and table name; no record is attached. The setting stays owned by
  // the sheet, and the pointer remains good while further ones are added.
  TZEBRecordSetting* AddRecordSetting(const zeb::IZEBTable& table) {
    auto* source = FSetting->RecordSettings().Add();
    auto database = table.Database();
    source->SetRefDatabaseName(database ? database->Name() : std::string());
    source->SetRefTableName(table.Name());
    return source;
  }

  // Looks a source up by table name and falls back to 0, the element table, when none matches.
  int RecordSourceIndex(const std::string& tableName) const {
    for (int i = 0; i < FSetting->RecordSettings().GetCount(); ++i)
      if (FSetting->RecordSettings().GetItem(i)->GetRefTableName() == tableName) return i;
    return 0;
  }

  void AddPropertyRow(const std::string& fieldName) {
    auto field = FElementTable->Schema()->Fields().Find(fieldName);
    // A field the element table lacks has no value to show: a row would only put its bare
    // name among the captions.
    if (!field) return;
    // The old row count is the index of the new row. Cells are fetched after the sheet has grown,
    // because they do not exist before.
    const int row = FSetting->GetRowCount();
    FSetting->SetRowCount(row + 1);
    const int source = RecordSourceIndex(FElementTable->Name());
    auto* label = FSetting->GetCellSetting(0, row);
    label->SetDataSourceID(source);
    label->SetDisplayExpr(field->Alias());
    label->CellFormat().SetForeColor(kBlue);
    auto* value = FSetting->GetCellSetting(1, row);
    value->SetDataSourceID(source);
    value->SetDisplayExpr("=" + fieldName);
    value->SetEditFieldName(fieldName);
  }

  void AddTableRows(const std::shared_ptr<zeb::IZEBTable>& tablePtr) {
    const zeb::IZEBTable& table = *tablePtr;
    auto& source = *AddRecordSetting(table);
    const auto& fields = table.Schema()->Fields();
    auto aliasOf = [&](const char* name) {
      auto field = fields.Find(name);
      return field ? field->Alias() : std::string();
    };
    // Rules that name a field are added when the table has that field, as both the rule's name and
    // its condition are built from it.
    if (fields.Find("SectionTypeID")) {
      AddRule<TZEBEditStyleRule>(source, TZEBGridRuleType::grtEditStyle,
                                 base::Format("%s为只读按钮", {aliasOf("SectionTypeID")}),
                                 "SectionTypeID in [2, 3]", FieldIs("SectionTypeID"))
          ->SetEditStyle(4);
      AddRule<TZEBReadonlyRule>(source, TZEBGridRuleType::grtReadonly,
                                base::Format("%s只读", {aliasOf("SectionTypeID")}),
                                "SectionTypeID= 4", FieldIs("SectionTypeID"));
    }
    for (const char* name : {"ColumnCapType", "ColumnBaseType", "StdCode"})
      if (fields.Find(name))
        AddRule<TZEBEditStyleRule>(source, TZEBGridRuleType::grtEditStyle,
                                   base::Format("%s为只读按钮", {aliasOf(name)}), "", FieldIs(name))
            ->SetEditStyle(4);
    // Added once per table, so a type with both tables carries it twice; the compact sheet has to
    // drop one of them.
    AddRule<TZEBEditStyleRule>(source, TZEBGridRuleType::grtEditStyle, kForeignDropDown, "",
                               kForeignDropDownCondition)
        ->SetEditStyle(2);
    AddFieldRows(source, tablePtr);
  }

  // Makes a loose cell in the scratch setting, outside any row or column. "True" is not stored as
  // a condition, leaving such a cell without one to evaluate.
  TZEBRecordFieldSetting* NewCell(int source, const std::string& visibleFlag) {
    auto* cell = FScratch.FieldSettings().Add();
    cell->SetDataSourceID(source);
    if (visibleFlag != "True") cell->SetVisibleCondition(visibleFlag);
    return cell;
  }

  void Report(const zeb::IZEBTable& table, const std::string& field, const char* flag,
              const std::string& text, const char* outcome) {
    const std::string message = base::Format(
        kMsgBadFlag, {table.Name(), field, std::string(flag), text, std::string(outcome)});
    if (FReport)
      FReport(message);
    else
      zeb::Log4DEngineUtils::GetLogEngine()->GetLogger("VPQ")->Warn(message, nullptr);
  }

  // Turns each usable field into three scratch cells and, where its read-only flag is not "False",
  // a lock rule and a grey rule. Nothing reaches the sheet yet; EmitRows does that after sorting.
  void AddFieldRows(TZEBRecordSetting& rules, const std::shared_ptr<zeb::IZEBTable>& tablePtr) {
    const zeb::IZEBTable& table = *tablePtr;
    const int source = RecordSourceIndex(table.Name());
    const auto& fields = table.Schema()->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
      const auto field = fields.Item(i);
      const std::string& name = field->Name();
      TFieldRow row;
      if (!FieldRowOf(*field, row)) continue;
      const std::string& visibleFlag = row.VisibleFlag;
      std::string readOnlyFlag = row.ReadOnlyFlag;
      // The flags are the model's texts. A visibility that cannot be computed shows its cells
      // when they are bound, and the user is told. A read-only text becomes the record condition of
      // two rules, and one that does not compile would fail the whole sheet when it is bound: its
      // row is locked instead, in each sheet whose table cannot compile it.
      if (visibleFlag != "True" && !VisibleFlagCompiles(table, visibleFlag))
        Report(table, name, "VisibleFlag", visibleFlag, "照常显示");
      // The compact sheet evaluates the flag over the code table, where the prefixes of the _GEO
      // and _MXT tables have no place, so the two versions are checked and replaced separately.
      std::string compactReadOnly = StripTableRefs(readOnlyFlag, FCode);
      if (readOnlyFlag != "False") {
        const bool fullOk = ReadOnlyFlagCompiles(tablePtr, readOnlyFlag);
        // With no code table there is nothing to compile against, so the stripped text is kept
        // unchecked.
        const bool compactOk = !FCodeTable || ReadOnlyFlagCompiles(FCodeTable, compactReadOnly);
        if (!fullOk || !compactOk) Report(table, name, "ReadOnlyFlag", readOnlyFlag, "只读");
        // "True" as the record condition makes the rule hold on every record, which is how the row
        // is locked. Either sheet can be locked this way while the other keeps its real condition.
        if (!fullOk) readOnlyFlag = "True";
        if (!compactOk) compactReadOnly = "True";
      }

      auto* label = NewCell(source, visibleFlag);
      if (row.PublicFlag == "True") label->CellFormat().SetForeColor(kBlue);
      label->SetDisplayExpr(row.Label);

      const int k = row.Kind;
      auto* value = NewCell(source, visibleFlag);
      value->SetEditTextIsDisplayText(true);
      if (k == 6) value->SetNullValDisplayStr("(%s)");
      // Undoes the division by 1000 in the display: typing 2.5 stores Int(2.5 * 1000) = 2500. For
      // kind 6 an empty text stores nullInteger instead of being passed to StrToFloat.
      if (IsRgfIntegerType(field->DataType()) && row.Unit == "m")
        value->SetSaveRule(k == 6 ? "iif(@EditText <> '', Int(StrToFloat(@EditText) * 1000), "
                                    "nullInteger)"
                                  : "Int(StrToFloat(@EditText) * 1000)");
      value->SetDisplayExpr(row.Display);
      value->SetEditFieldName(row.Edit);

      if (readOnlyFlag != "False") {
        auto* lock = AddRule<TZEBReadonlyRule>(rules, TZEBGridRuleType::grtReadonly,
                                               base::Format("%s只读", {field->Alias()}),
                                               readOnlyFlag, FieldIs(name));
        // The label's text goes between quotes whatever it came from.
        const std::string labelIs = "DisplayExpr = '" + Quoted(label->GetDisplayExpr()) + "'";
        // The second half of the condition catches the label cell, which has no edit field set, so
        // caption and value turn grey together.
        auto* grey = AddRule<TZEBFontRule>(rules, TZEBGridRuleType::grtFont,
                                           base::Format("%s灰显", {field->Alias()}), readOnlyFlag,
                                           "(" + FieldIs(name) + ") or (" + labelIs + ")");
        grey->SetFontColor(kGrey);
        // Noted by index, which CompactSetting's walk over the copied rules uses to find the text
        // again. Rules must therefore only be appended to this source, not inserted or removed.
        FCompactConditions[{source, rules.Rules().IndexOf(lock)}] = compactReadOnly;
        FCompactConditions[{source, rules.Rules().IndexOf(grey)}] = compactReadOnly;
      }
      auto* extra = NewCell(source, visibleFlag);
      // The match ignores case and position, so TopElev and ELEVATION both qualify. It reverses
      // the setting made above for kind 2 alone.
      if (base::LowerCase(name).find("elev") != std::string::npos && k == 2)
        value->SetEditTextIsDisplayText(false);
      // The order here is value, label, extra, unlike the column order; EmitRows puts each back in
      // its column.
      FRows.push_back({value, label, extra, row.Order});
    }
  }

  // Copies the sorted cells onto new rows, one row per distinct value expression. If both tables
  // have a field Length shown as "=Length", the one sorted first wins; "=Length" and
  // "=Length/1000" differ and give two rows.
  void EmitRows() {
    std::vector<std::string> emitted;
    for (const auto& entry : FRows) {
      const std::string& key = entry.Value->GetDisplayExpr();
      if (std::find(emitted.begin(), emitted.end(), key) != emitted.end()) continue;
      emitted.push_back(key);
      const int row = FSetting->GetRowCount();
      FSetting->SetRowCount(row + 1);
      CopyCell(*entry.Label, *FSetting->GetCellSetting(0, row));
      CopyCell(*entry.Value, *FSetting->GetCellSetting(1, row));
      CopyCell(*entry.Extra, *FSetting->GetCellSetting(2, row));
    }
  }

  // Derives the two-column sheet from the full one and moves the rules of the other sources to the
  // first, so that all cells read the table named by FCode.
  void BuildCompactSetting(const TZEBRecordGridSetting& full) {
    auto compact = std::make_unique<TZEBRecordGridSetting>();
    compact->Assign(full);
    compact->SetDesigning(true);
    // Drops the third column before the loop below, which then meets just the captions and values.
    compact->SetColCount(2);
    compact->SetShowAsTree(true);
    compact->SetRowSizing(false);
    compact->SetColWidth(1, 93);
    auto& cells = compact->FieldSettings();
    for (int i = 0; i < cells.GetCount(); ++i) {
      auto* cell = cells.GetItem(i);
      // Source 0 is the one that survives, and the others are deleted below, so a cell left on 1
      // or 2 would point at nothing.
      cell->SetDataSourceID(0);
      cell->SetVisibleCondition(StripTableRefs(cell->GetVisibleCondition(), FCode));
    }
    auto& sources = compact->RecordSettings();
    auto* first = sources.GetItem(0);
    first->SetRefTableName(FCode);
    // The element source's own rules are not carried over; what the compact sheet has comes from
    // the sources after it.
    first->Rules().Clear();
    // Works from the last source down, so deleting one leaves the indexes of the rest equal to
    // those in FCompactConditions. With three sources, the rules of 2 are copied before those of
    // 1.
    while (sources.GetCount() > 1) {
      const int last = sources.GetCount() - 1;
      auto& rules = sources.GetItem(last)->Rules();
      for (int r = 0; r < rules.GetRuleCount(); ++r) {
        const auto* rule = rules.GetRule(r);
        // The shared rules come once, from the second source.
        if (last == 2 && (rule->GetName() == kAlignAllLeft || rule->GetName() == kForeignDropDown))
          continue;
        auto* copy = first->Rules().AddRule(-1, static_cast<int>(rule->RuleType()));
        CopyRule(*rule, *copy);
        auto kept = FCompactConditions.find({last, r});
        // Must follow CopyRule, which loads the full sheet's condition into the copy. A noted
        // condition wins, since it may have been replaced by "True"; other rules get their own
        // text with the table references stripped.
        copy->SetRecordCondition(kept != FCompactConditions.end()
                                     ? kept->second
                                     : StripTableRefs(copy->GetRecordCondition(), FCode));
      }
      sources.Delete(last);
    }
    (*FCompactHash)[FCode] = std::move(compact);
  }

  bool FBuildFull;
  bool FBuildCompact;
  TZEBRecordGridSetting FScratch;
  TZEBRecordGridSetting* FSetting = nullptr;
  std::string FCode;
  std::shared_ptr<zeb::IZEBTable> FGeoTable, FCalcTable, FElementTable;
  // The table the compact sheet reads (may be missing).
  std::shared_ptr<zeb::IZEBTable> FCodeTable;
  // Record conditions of read-only rules as the compact sheet takes them, by record setting
  // and rule index (the compact sheet copies the full one in order).
  std::map<std::pair<int, int>, std::string> FCompactConditions;
  std::vector<TRowEntry> FRows;
  TRGFSettingHash* FFullHash;
  TRGFSettingHash* FCompactHash;
  TRGFReport FReport;
};

}  // namespace

// Rewrites an expression over the _GEO and _MXT tables as one over the code table: with code COL,
// "COL_GEO.Height" becomes "Height". The forms ending in ".Sum" go before the bare brackets;
// otherwise "[ElementID = ?ElementID].Sum(V)" would leave ".Sum(V)" and not "(V)". Just the two
// spacings listed are matched.
std::string StripTableRefs(std::string text, const std::string& code) {
  for (const std::string& part :
       {code + "_MXT.", code + "_GEO.", std::string("[ElementID = ?ElementID].Sum"),
        std::string("[ElementID = ?ElementID]"), std::string("[ElementID=?ElementID].Sum"),
        std::string("[ElementID=?ElementID]")})
    text = base::ReplaceText(text, part, "");
  return text;
}

namespace {

// A cell's text as a sheet holds it: trimmed as set, then read back from the stream each copy
// of a cell or a sheet goes through (times), as a short string or a long one.
std::string StoredText(std::string_view text, bool shortString, int times) {
  std::string stored = base::Trim(text);
  for (int i = 0; i < times; ++i) {
    base::TMemoryStream stream;
    if (shortString)
      zeb::ZEBUtils::WriteShortString(stream, stored);
    else
      zeb::ZEBUtils::WriteString(stream, stored);
    stream.Seek(0, base::TSeekOrigin::Begin);
    stored = shortString ? zeb::ZEBUtils::ReadShortString(stream)
                         : zeb::ZEBUtils::ReadString(stream);
  }
  return stored;
}

}  // namespace

// Returns, by type code, the caption and edit field of each row the compact sheet would have below
// its heading. A change to the rows made by BuildType, AddFieldRows or EmitRows needs the same
// change here.
std::map<std::string, std::vector<TRGFRow>> BuildRGFRows(const zeb::IZEBModel& model) {
  std::map<std::string, std::vector<TRGFRow>> result;
  auto types = model.FindTable(kBusiness, "ElementTypeDict");
  auto element = model.FindTable(kBusiness, "Element");
  if (!types || !element) return result;
  // The element's own rows are set on the sheet; property rows are copied onto it from cells
  // made aside. The compact sheet is a copy of the whole sheet.
  auto elementRow = [&](std::vector<TRGFRow>& rows, const std::string& name) {
    // As in AddPropertyRow, a field the element table lacks gives no row.
    if (auto field = element->Schema()->Fields().Find(name))
      rows.push_back({StoredText(field->Alias(), false, 1), StoredText(name, true, 1)});
  };
  for (int i = 0; i < types->Count(); ++i) {
    const std::string code = types->Item(i)->GetAsString("Code");
    std::vector<TRGFRow> rows;
    elementRow(rows, "Description");
    struct TEntry {
      TFieldRow Row;
      std::string Key;
    };
    std::vector<TEntry> entries;
    // _GEO before _MXT, as in BuildType, because the stable sort lets this order decide between
    // equal OrderNum values.
    for (const std::string& name : {code + "_GEO", code + "_MXT"}) {
      auto table = model.FindTable(kBusiness, name);
      if (!table) continue;
      const auto& fields = table->Schema()->Fields();
      for (int f = 0; f < fields.Count(); ++f) {
        TFieldRow row;
        if (!FieldRowOf(*fields.Item(f), row)) continue;
        // The key is trimmed because a cell trims its expression when set, and EmitRows compares
        // what the cell holds. It has to be computed before row is moved from in the next
        // statement.
        std::string key = base::Trim(row.Display);
        entries.push_back({std::move(row), std::move(key)});
      }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
      return a.Row.Order < b.Row.Order;
    });
    std::vector<std::string> emitted;
    for (const TEntry& entry : entries) {
      if (std::find(emitted.begin(), emitted.end(), entry.Key) != emitted.end()) continue;
      emitted.push_back(entry.Key);
      // Two trips stand for CopyCell and the copy of the whole sheet. The caption is stored as a
      // long string and the edit field name as a short one.
      rows.push_back({StoredText(entry.Row.Label, false, 2), StoredText(entry.Row.Edit, true, 2)});
    }
    elementRow(rows, "Remark");
    // A code listed twice keeps the rows of its last entry.
    result[code] = std::move(rows);
  }
  return result;
}

// Adds to the maps without clearing them first. An empty report sends the messages about flags
// that do not compile to the log.
void BuildRGFSettings(const zeb::IZEBModel& model, bool buildFull, bool buildCompact,
                      TRGFSettingHash* fullHash, TRGFSettingHash* compactHash,
                      const TRGFReport& report) {
  TRGFBuilder builder(buildFull, buildCompact, fullHash, compactHash, report);
  builder.BuildAll(model);
}

}  // namespace grids
