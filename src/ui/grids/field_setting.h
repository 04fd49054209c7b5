#pragma once

// Field settings: what one grid cell shows (a label or a display expression) and how an edit
// is written back (edit field, save field, save rule), with its format. The base serves the
// bound grid's per-column settings and the record grid's cells; header and total rows have
// their own per-column cells whose value is a label or an expression over grid aggregates.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/grids/grid_expr_parsers.h"
#include "ui/grids/grid_setting_types.h"

namespace zeb {
class IZEBTableSchema;
class IZEBFieldSchema;
class TZEBExtPropDefs;
}  // namespace zeb

namespace grids {

class TZEBTableSetting;

// The referenced data items of one compiled expression: items and their names, in step.
class TZEBRefItems {
 public:
  void Clear() {
    FItems.clear();
    FNames.clear();
  }
  void Add(std::shared_ptr<zeb::IZEBVarInfo> item, const std::string& name) {
    FItems.push_back(std::move(item));
    FNames.push_back(name);
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::shared_ptr<zeb::IZEBVarInfo>& Item(int index) const { return FItems.at(index); }
  const std::string& Name(int index) const { return FNames.at(index); }

 private:
  std::vector<std::shared_ptr<zeb::IZEBVarInfo>> FItems;
  std::vector<std::string> FNames;
};

// "表[%s]非法字段名称[%s]，"&"后必须为枚举字段、表达式字段、时间日期字段"
extern const char* const kMsgAmpersandField;

class TZEBCustomFieldSetting {
 public:
  TZEBCustomFieldSetting();
  virtual ~TZEBCustomFieldSetting();
  TZEBCustomFieldSetting(const TZEBCustomFieldSetting&) = delete;
  TZEBCustomFieldSetting& operator=(const TZEBCustomFieldSetting&) = delete;

  // Checks the names and compiles the expressions; raises the field-setting exceptions.
  virtual void Prepare();
  virtual std::string GetCellIdentity() const { return FCellIdentity; }
  // Run state only: the display expression's result type, 12 without one.
  virtual int GetResultType() const;
  virtual bool IsLabel() const { return false; }
  virtual void SetIsLabel(bool) {}
  virtual bool IsDesigning() const = 0;
  virtual int GetIndex() const = 0;
  virtual int GetTableIndex() const = 0;
  virtual std::string GetTableName() const = 0;
  // Identifier callback of the display expression: finds the item and registers it; raises
  // "非法引用代码[%s]" when there is none.
  virtual std::shared_ptr<zeb::IZEBVarInfo> ResolveDisplayVar(const std::string& name);
  // Identifier callback of the save rule: the item, not registered (nil when unknown).
  virtual std::shared_ptr<zeb::IZEBVarInfo> ResolveSaveRuleVar(const std::string& name);
  virtual std::shared_ptr<zeb::IZEBTable> GetTable() const = 0;
  virtual std::shared_ptr<zeb::IZEBTableSchema> GetSchema() const;
  virtual void LoadFromStream(base::TStream& stream);
  virtual void SaveToStream(base::TStream& stream) const;
  // Texts the rule field conditions read ("TitleName", "ColIdentity").
  virtual std::string GetTitleName() const { return {}; }
  virtual std::string GetColIdentity() const { return {}; }
  virtual bool IsOnFixedCol() const { return false; }
  // Guard of the expression setters; a family whose setters are free overrides it.
  virtual void CheckDesigning() const;

  std::int32_t GetMergeID() const { return FMergeID; }
  void SetMergeID(std::int32_t value) { FMergeID = value; }
  const std::string& GetEditFieldName() const { return FEditFieldName; }
  const std::string& GetDisplayExpr() const { return FDisplayExpr; }
  const std::string& GetSaveFieldName() const { return FSaveFieldName; }
  const std::string& GetSaveRule() const { return FSaveRule; }
  // Design state only; store the trimmed text.
  void SetEditFieldName(std::string_view value);
  void SetDisplayExpr(std::string_view value);
  void SetSaveFieldName(std::string_view value);
  void SetSaveRule(std::string_view value);
  const std::string& GetNullValDisplayStr() const { return FNullValDisplayStr; }
  void SetNullValDisplayStr(std::string value) { FNullValDisplayStr = std::move(value); }
  const std::string& GetExtData() const { return FExtData; }
  void SetExtData(std::string value) { FExtData = std::move(value); }
  const std::string& GetCellIdentityText() const { return FCellIdentity; }
  void SetCellIdentity(std::string_view value);
  bool GetEditTextIsDisplayText() const { return FEditTextIsDisplayText; }
  void SetEditTextIsDisplayText(bool value) { FEditTextIsDisplayText = value; }
  bool IsDirectField() const { return FIsDirectField; }
  TZEBCellFormat& CellFormat() { return FCellFormat; }
  const TZEBCellFormat& CellFormat() const { return FCellFormat; }
  zeb::TZEBExtPropDefs& ExtPropDefs() const { return *FExtPropDefs; }

  // DisplayExpr without its "=", trimmed; EditFieldName when DisplayExpr is empty.
  std::string GetDisplayFieldName() const;
  // The field schema of the display field when the cell edits a field directly.
  std::shared_ptr<zeb::IZEBFieldSchema> GetEditFieldSchema();
  bool CanEditDirectly() const { return FDisplayExpr.empty() || FIsDirectField; }
  int GetRefCount() const { return FRefs.Count(); }
  const std::shared_ptr<zeb::IZEBVarInfo>& GetRefVar(int index) const { return FRefs.Item(index); }
  const std::string& GetRefName(int index) const { return FRefs.Name(index); }
  TZEBGridRecordExprParser* DisplayParser() const { return FDisplayParser.get(); }
  TZEBGridSaveRuleParser* SaveRuleParser() const { return FSaveRuleParser.get(); }

 protected:
  // Makes the compiled display expression (a hook for families whose parsers recompile).
  virtual std::unique_ptr<TZEBGridRecordExprParser> CreateDisplayParser(
      const std::string& text, TZEBGridVarResolver resolver) {
    return TZEBGridRecordExprParser::Make(text, GetTable(), std::move(resolver));
  }
  // The schema of a field name (one leading "#" or "&" dropped), or nil.
  std::shared_ptr<zeb::IZEBFieldSchema> FindFieldSchema(const std::string& name);
  static bool IsDisplayableField(const zeb::IZEBFieldSchema& field);

 private:
  // Checks an edit or save field name; T is the exception to raise.
  template <class T>
  void CheckFieldName(const std::string& name, const std::string& shown, const char* message);

  std::int32_t FMergeID = 0;
  std::string FEditFieldName;
  std::string FDisplayExpr;
  std::string FSaveFieldName;
  std::string FSaveRule;
  std::string FNullValDisplayStr;
  std::string FExtData;
  std::shared_ptr<zeb::TZEBExtPropDefs> FExtPropDefs;
  std::string FCellIdentity;
  TZEBCellFormat FCellFormat;
  std::unique_ptr<TZEBGridRecordExprParser> FDisplayParser;
  std::unique_ptr<TZEBGridSaveRuleParser> FSaveRuleParser;
  TZEBRefItems FRefs;
  bool FIsDirectField = false;
  bool FEditTextIsDisplayText = true;
};

class TZEBExpandRowFieldSettings;

// One cell of a header or total row.
class TZEBExpandRowFieldSetting {
 public:
  explicit TZEBExpandRowFieldSetting(TZEBExpandRowFieldSettings* owner);
  virtual ~TZEBExpandRowFieldSetting();
  TZEBExpandRowFieldSetting(const TZEBExpandRowFieldSetting&) = delete;
  TZEBExpandRowFieldSetting& operator=(const TZEBExpandRowFieldSetting&) = delete;

  virtual void Prepare();
  // The aggregate rewrite of a value body ("grid.sum(Qty)" and the like).
  virtual std::string RewriteAggregates(const std::string& body) const;

  TZEBExpandRowFieldSettings* Owner() const { return FOwner; }
  int GetIndex() const;
  bool IsOnFixedCol() const;
  const std::string& GetValue() const { return FValue; }
  void SetValue(std::string value) { FValue = std::move(value); }
  bool IsPlainText() const { return FIsPlainText; }
  std::int32_t GetMergeID() const { return FMergeID; }
  void SetMergeID(std::int32_t value) { FMergeID = value; }
  std::int32_t GetResultType() const { return FResultType; }
  TZEBCellFormat& CellFormat() { return FCellFormat; }
  int GetRefCount() const { return FRefs.Count(); }
  const std::string& GetRefName(int index) const { return FRefs.Name(index); }
  TZEBGridRecordExprParser* Parser() const { return FParser.get(); }

 protected:
  // Raises the exception of a header or a total row.
  [[noreturn]] virtual void RaiseValueError() const = 0;

 private:
  std::unique_ptr<TZEBGridRecordExprParser> FParser;
  bool FIsPlainText = false;
  std::int32_t FMergeID = 0;
  TZEBExpandRowFieldSettings* FOwner;
  std::int32_t FResultType = 12;
  std::string FValue;
  TZEBCellFormat FCellFormat;
  TZEBRefItems FRefs;
};

class TZEBHeaderRowFieldSetting : public TZEBExpandRowFieldSetting {
 public:
  using TZEBExpandRowFieldSetting::TZEBExpandRowFieldSetting;

 protected:
  [[noreturn]] void RaiseValueError() const override;
};

class TZEBTotalRowFieldSetting : public TZEBExpandRowFieldSetting {
 public:
  using TZEBExpandRowFieldSetting::TZEBExpandRowFieldSetting;

 protected:
  [[noreturn]] void RaiseValueError() const override;
};

// One header or total row of a table setting: one cell per column.
class TZEBExpandRowFieldSettings {
 public:
  explicit TZEBExpandRowFieldSettings(TZEBTableSetting* owner) : FOwner(owner) {}
  virtual ~TZEBExpandRowFieldSettings() = default;
  virtual std::unique_ptr<TZEBExpandRowFieldSetting> CreateItem() = 0;

  TZEBTableSetting* Owner() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBExpandRowFieldSetting* GetItem(int index) const { return FItems.at(index).get(); }
  int IndexOf(const TZEBExpandRowFieldSetting* item) const;
  void SetCount(int count);
  void Insert(int index);
  void Delete(int index);
  void Move(int from, int to);
  void Prepare();
  bool GetNumbered() const { return FNumbered; }
  void SetNumbered(bool value) { FNumbered = value; }
  std::int32_t GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(std::int32_t value) { FRowHeight = value; }

 private:
  std::vector<std::unique_ptr<TZEBExpandRowFieldSetting>> FItems;
  TZEBTableSetting* FOwner;
  bool FNumbered = true;
  std::int32_t FRowHeight = 18;
};

class TZEBHeaderRowFieldSettings : public TZEBExpandRowFieldSettings {
 public:
  using TZEBExpandRowFieldSettings::TZEBExpandRowFieldSettings;
  std::unique_ptr<TZEBExpandRowFieldSetting> CreateItem() override {
    return std::make_unique<TZEBHeaderRowFieldSetting>(this);
  }
};

class TZEBTotalRowFieldSettings : public TZEBExpandRowFieldSettings {
 public:
  using TZEBExpandRowFieldSettings::TZEBExpandRowFieldSettings;
  std::unique_ptr<TZEBExpandRowFieldSetting> CreateItem() override {
    return std::make_unique<TZEBTotalRowFieldSetting>(this);
  }
};

}  // namespace grids
