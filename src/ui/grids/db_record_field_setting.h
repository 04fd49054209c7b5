#pragma once

// The field setting of one cell of a record layout: a layout of rows and columns over several
// data sources, each cell showing a field or expression of one of them, with a condition of
// its own. The layout itself lives outside this library; a cell asks it for the design flag,
// the row and column counts, its data source's table and the grids to tell.

#include <cstdint>
#include <memory>
#include <string>

#include "ui/grids/field_setting.h"

namespace zeb {
class TZEBComponent;
}

namespace grids {

class TZEBDBGridSettingParser;
class TZEBDBRecordFieldSetting;

class IZEBDBRecordLayout {
 public:
  virtual ~IZEBDBRecordLayout() = default;
  virtual bool IsDesigning() const = 0;
  virtual int GetColCount() const = 0;
  // The position of a cell in the layout's list (row by row).
  virtual int IndexOf(const TZEBDBRecordFieldSetting* cell) const = 0;
  // The table of a data source of the layout, nil for a position without one.
  virtual std::shared_ptr<zeb::IZEBTable> GetSourceTable(int sourceIndex) const = 0;
  // The component whose neighbours the "@" variables name.
  virtual zeb::TZEBComponent* GetOwnerComponent() const = 0;
  // Whether a condition that does not compile is let pass.
  virtual bool IgnoreConditionErrors() const = 0;
  // Ask the grids to repaint a cell, or to evaluate its condition again.
  virtual void RepaintCell(int row, int col) = 0;
  virtual void RefreshCell(int row, int col) = 0;
};

class TZEBDBRecordFieldSetting : public TZEBCustomFieldSetting {
 public:
  explicit TZEBDBRecordFieldSetting(IZEBDBRecordLayout* owner);
  ~TZEBDBRecordFieldSetting() override;

  // The base checks and expressions, then the condition.
  void Prepare() override;
  // Frees the compiled condition and marks the cell as unprepared.
  void Unprepare();
  bool IsLabel() const override { return FIsLabel; }
  void SetIsLabel(bool value) override { FIsLabel = value; }
  bool IsDesigning() const override { return FOwner->IsDesigning(); }
  int GetIndex() const override { return FOwner->IndexOf(this); }
  int GetTableIndex() const override { return FSourceIndex; }
  // "database.table" of the data source's table ("" without one).
  std::string GetTableName() const override;
  std::shared_ptr<zeb::IZEBTable> GetTable() const override;
  // The setters are free in this family.
  void CheckDesigning() const override {}
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

  int GetRow() const;
  int GetCol() const;
  IZEBDBRecordLayout* Owner() const { return FOwner; }
  std::int32_t GetSourceIndex() const { return FSourceIndex; }
  void SetSourceIndex(std::int32_t value) { FSourceIndex = value; }
  bool GetFlag() const { return FFlag; }
  void SetFlag(bool value) { FFlag = value; }
  bool IsUnprepared() const { return FUnprepared; }
  const std::string& GetCondition() const { return FCondition; }
  void SetCondition(std::string value) { FCondition = std::move(value); }
  TZEBDBGridSettingParser* ConditionParser() const { return FConditionParser.get(); }
  // Tells the grids that the cell changed.
  void Changed();

 protected:
  std::unique_ptr<TZEBGridRecordExprParser> CreateDisplayParser(
      const std::string& text, TZEBGridVarResolver resolver) override;

 private:
  IZEBDBRecordLayout* FOwner;
  bool FIsLabel = false;
  std::int32_t FSourceIndex = 0;
  bool FFlag = false;
  bool FUnprepared = false;
  std::string FCondition;
  std::unique_ptr<TZEBDBGridSettingParser> FConditionParser;
};

}  // namespace grids
