#pragma once

// Grid rules: a record condition evaluated per row and a field condition evaluated per cell
// decide whether a rule's values (font, colours, lines, read-only, refusals ...) apply to a
// cell. A rule list keeps, per rule type, the enabled rules in list order, so that a query
// walks only the rules that can answer it; the first match wins.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/grids/field_setting.h"
#include "ui/grids/grid_expr_parsers.h"
#include "ui/grids/grid_setting_types.h"

namespace grids {

enum class TZEBGridRuleType : std::uint8_t {
  grtFont = 0,
  grtBackColor,
  grtEditStyle,
  grtBoundLine,
  grtAlignment,
  grtMargin,
  grtReadonly,
  grtCanFocus,
  grtHandleSymbol,
  grtImage,
  grtComment,
  grtVisible,
  grtMerge,
  grtRejectDelete,
  grtRejectInsert,
  grtRejectInsertChild,
  grtRejectMove,
  grtRejectLevel,
  grtEditForm,
  grtClearCell
};
inline constexpr int kGridRuleTypeCount = 20;
// A decimal integer or the enumeration name; false when the text is neither.
bool GridRuleTypeFromText(std::string_view text, int& type);
const char* GridRuleTypeName(TZEBGridRuleType type);

class TZEBCustomGridRules;

class TZEBGridRule {
 public:
  explicit TZEBGridRule(TZEBCustomGridRules* owner) : FOwner(owner) {}
  virtual ~TZEBGridRule();
  TZEBGridRule(const TZEBGridRule&) = delete;
  TZEBGridRule& operator=(const TZEBGridRule&) = delete;

  // Compiles both conditions; raises the rule-condition exceptions.
  virtual void PrepareConditions();
  virtual void LoadFromStream(base::TStream& stream);
  virtual void SaveToStream(base::TStream& stream) const;
  // Run state only; evaluation failures make the rule not match.
  virtual bool IsMatch(const TZEBCustomFieldSetting* fieldSetting,
                       std::shared_ptr<zeb::IZEBField> field, const TZEBGridValueCallback& callback,
                       int row, int col);
  virtual TZEBGridRuleType RuleType() const = 0;
  // Whether the rule only changes how a cell looks (a family that repaints on changes of
  // the data behind its "@" variables asks this).
  // Font, back colour, boundary lines, alignment, margins, image, visibility and merging.
  virtual bool IsDisplayRule() const;

  TZEBCustomGridRules* Owner() const { return FOwner; }
  bool GetEnable() const { return FEnable; }
  void SetEnable(bool value);
  const std::string& GetFieldCondition() const { return FFieldCondition; }
  const std::string& GetRecordCondition() const { return FRecordCondition; }
  void SetFieldCondition(std::string_view value);
  void SetRecordCondition(std::string_view value);
  const std::string& GetName() const { return FName; }
  void SetName(std::string value) { FName = std::move(value); }
  int GetIndex() const;
  int GetTableIndex() const;
  std::string GetTableName() const;
  int GetRefCount() const { return static_cast<int>(FRefs.size()); }
  const std::shared_ptr<zeb::IZEBVarInfo>& GetRefVar(int index) const { return FRefs.at(index); }

 protected:
  // Makes the compiled record condition; a family whose parsers recompile on data changes
  // makes its own here.
  virtual std::unique_ptr<TZEBGridRecordExprParser> CreateRecordParser(
      const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver);
  virtual void LoadValues(base::TStream&) {}
  virtual void SaveValues(base::TStream&) const {}

 private:
  TZEBCustomGridRules* FOwner;
  bool FEnable = true;
  std::string FFieldCondition;
  std::unique_ptr<TZEBGridFieldExprParser> FFieldParser;
  std::string FRecordCondition;
  std::unique_ptr<TZEBGridRecordExprParser> FRecordParser;
  std::string FName;
  std::vector<std::shared_ptr<zeb::IZEBVarInfo>> FRefs;
};

#define ZEB_RULE_CLASS(Name, Base, Type)                                          \
  class Name : public Base {                                                      \
   public:                                                                        \
    using Base::Base;                                                             \
    TZEBGridRuleType RuleType() const override { return TZEBGridRuleType::Type; } \
                                                                                  \
   protected:                                                                     \
    void LoadValues(base::TStream& stream) override;                              \
    void SaveValues(base::TStream& stream) const override;

ZEB_RULE_CLASS(TZEBFontRule, TZEBGridRule, grtFont)
ZEB_GRID_PROP(TZEBColor, FontColor, 0)
ZEB_GRID_PROP(std::string, FontName, "宋体")
ZEB_GRID_PROP(std::int32_t, FontSize, 9)
ZEB_GRID_PROP(std::uint8_t, FontStyles, 0)
};
ZEB_RULE_CLASS(TZEBBackColorRule, TZEBGridRule, grtBackColor)
ZEB_GRID_PROP(TZEBColor, BackColor, kZEBClBtnFace)
}
;
ZEB_RULE_CLASS(TZEBEditStyleRule, TZEBGridRule, grtEditStyle)
ZEB_GRID_PROP(std::uint8_t, EditStyle, 0)
}
;
ZEB_RULE_CLASS(TZEBBoundLineRule, TZEBGridRule, grtBoundLine)
ZEB_GRID_PROP(std::uint8_t, AntiDiagonal, 0)
ZEB_GRID_PROP(std::uint8_t, BottomLine, 0)
ZEB_GRID_PROP(std::uint8_t, Diagonal, 0)
ZEB_GRID_PROP(std::uint8_t, RightLine, 0)
}
;
ZEB_RULE_CLASS(TZEBAlignRule, TZEBGridRule, grtAlignment)
ZEB_GRID_PROP(std::uint8_t, HorzAlignment, 0)
ZEB_GRID_PROP(std::uint8_t, VertAlignment, 3)
}
;
ZEB_RULE_CLASS(TZEBMarginRule, TZEBGridRule, grtMargin)
ZEB_GRID_PROP(std::uint8_t, LeftMargin, 2)
ZEB_GRID_PROP(std::uint8_t, RightMargin, 2)
ZEB_GRID_PROP(std::uint8_t, TopMargin, 2)
ZEB_GRID_PROP(std::uint8_t, BottomMargin, 2)
}
;
ZEB_RULE_CLASS(TZEBReadonlyRule, TZEBGridRule, grtReadonly)
ZEB_GRID_PROP(bool, Readonly, true)
}
;
ZEB_RULE_CLASS(TZEBCanFocusRule, TZEBGridRule, grtCanFocus)
ZEB_GRID_PROP(bool, CanFocus, true)
}
;
ZEB_RULE_CLASS(TZEBHandleSymbolRule, TZEBGridRule, grtHandleSymbol)
ZEB_GRID_PROP(bool, HandleSymbol, false)
}
;
ZEB_RULE_CLASS(TZEBImageRule, TZEBGridRule, grtImage)
ZEB_GRID_PROP(std::int32_t, ImageIndex, -1)
ZEB_GRID_PROP(std::uint8_t, ImageLayout, 0)
}
;
ZEB_RULE_CLASS(TZEBCommentRule, TZEBGridRule, grtComment)
ZEB_GRID_PROP(std::string, Comment, "")
ZEB_GRID_PROP(bool, ShowComment, false)
}
;
ZEB_RULE_CLASS(TZEBVisibleRule, TZEBGridRule, grtVisible)
ZEB_GRID_PROP(std::string, InVisibleText, "")
}
;
ZEB_RULE_CLASS(TZEBMergeRule, TZEBGridRule, grtMerge)
public:
// Stores the trimmed text, then raises "合并表达式不能为空" when it is empty.
void SetMergeExpr(std::string_view value);
const std::string& GetMergeExpr() const {
  return FMergeExpr;
}

private:
std::string FMergeExpr;
}
;

// The refusals of deletes, inserts, moves and level changes.
class TZEBRejectRule : public TZEBGridRule {
 public:
  using TZEBGridRule::TZEBGridRule;
  ZEB_GRID_PROP(std::int32_t, IsTree, 0)
 protected:
  void LoadValues(base::TStream& stream) override;
  void SaveValues(base::TStream& stream) const override;
};
ZEB_RULE_CLASS(TZEBRejectDeleteRule, TZEBRejectRule, grtRejectDelete)
}
;
ZEB_RULE_CLASS(TZEBRejectInsertChildRule, TZEBRejectRule, grtRejectInsertChild)
ZEB_GRID_PROP(std::string, TableNames, "")
ZEB_GRID_PROP(std::int32_t, IsBefore, 0)
}
;
ZEB_RULE_CLASS(TZEBRejectInsertRule, TZEBRejectInsertChildRule, grtRejectInsert)
ZEB_GRID_PROP(std::int32_t, Level, -1)
}
;
ZEB_RULE_CLASS(TZEBRejectMoveRule, TZEBRejectRule, grtRejectMove)
ZEB_GRID_PROP(std::int32_t, IsMoveUp, 0)
ZEB_GRID_PROP(std::int32_t, IncludeChild, 0)
}
;
ZEB_RULE_CLASS(TZEBRejectLevelRule, TZEBRejectRule, grtRejectLevel)
ZEB_GRID_PROP(std::int32_t, IsLevelUp, 0)
ZEB_GRID_PROP(std::int32_t, IsFixPos, 0)
}
;
ZEB_RULE_CLASS(TZEBEditFormRule, TZEBGridRule, grtEditForm)
ZEB_GRID_PROP(bool, EditFormEnable, true)
}
;
ZEB_RULE_CLASS(TZEBClearCellRule, TZEBGridRule, grtClearCell)
ZEB_GRID_PROP(bool, AllowClear, true)
}
;
#undef ZEB_RULE_CLASS

// Decides whether a rule takes part in a query (nil: every rule does).
using TZEBGridRuleFilter = std::function<bool(const TZEBGridRule&)>;

class TZEBCustomGridRules {
 public:
  TZEBCustomGridRules() = default;
  virtual ~TZEBCustomGridRules();
  TZEBCustomGridRules(const TZEBCustomGridRules&) = delete;
  TZEBCustomGridRules& operator=(const TZEBCustomGridRules&) = delete;

  // What the owner answers.
  virtual bool IsDesigning() const { return false; }
  virtual std::shared_ptr<zeb::IZEBTable> GetTable() const { return nullptr; }
  virtual int GetTableIndex() const { return -1; }
  virtual std::shared_ptr<zeb::IZEBTableSchema> GetSchema() const { return nullptr; }
  // The display name of the owner, used in messages.
  virtual std::string GetOwnerName() const { return {}; }
  // Policy hooks: the guard of the condition setters, and what IsMatch answers in the
  // design state (this family raises in both).
  virtual void CheckDesigning() const;
  virtual bool MatchInDesignState() const;
  // Makes the compiled record condition of a rule (the owner's family decides the parser).
  virtual std::unique_ptr<TZEBGridRecordExprParser> CreateRuleParser(
      const TZEBGridRule& rule, const std::string& text, std::shared_ptr<zeb::IZEBTable> table,
      TZEBGridVarResolver resolver);

  int GetRuleCount() const { return static_cast<int>(FRules.size()); }
  TZEBGridRule* GetRule(int index) const { return FRules.at(index).get(); }
  int IndexOf(const TZEBGridRule* rule) const;
  // nil, and nothing changes, for a type outside 0..19.
  TZEBGridRule* AddRule(int index, int type);
  void Clear();
  TZEBGridRule* FindRule(TZEBGridRuleType type, const TZEBCustomFieldSetting* fieldSetting,
                         const TZEBGridValueCallback& callback,
                         std::shared_ptr<zeb::IZEBField> field, int row, int col,
                         const TZEBGridRuleFilter& filter = nullptr) const;
  bool HasRules(TZEBGridRuleType type) const;
  // The enabled rules of a type, in list order.
  const std::vector<TZEBGridRule*>& MatchList(TZEBGridRuleType type) const {
    return FMatch[static_cast<int>(type)];
  }
  void PrepareConditions();
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;
  void RebuildMatchList(TZEBGridRuleType type);

 private:
  std::vector<std::unique_ptr<TZEBGridRule>> FRules;
  std::array<std::vector<TZEBGridRule*>, kGridRuleTypeCount> FMatch;
};

}  // namespace grids
