#pragma once
// Named cursors over a Select: Declare Cursor, Open, Close, Deallocate and Fetch. They only
// parse, check and print; the expression engine knows cursors as a data type of their own.

#include <memory>
#include <string>
#include <string_view>

#include "query/yol_object.h"
#include "query/yol_select_statement.h"

namespace query {

// The cursor name the five statements share.
class TYOLCursorStatement : public TYOLStatement {
 public:
  const std::string& CursorName() const { return FCursorName; }
  void SetCursorName(std::string_view name);

  // "缺游标名" for an empty name, else the identifier check.
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 protected:
  // Stores and checks the name at position and records it.
  void ParseCursorName(std::string_view name, TYOLMapInfos* map, int position);

 private:
  std::string FCursorName;
};

// DECLARE CURSOR name FOR select
class TYOLDeclareCursorStatement : public TYOLCursorStatement {
 public:
  TYOLDeclareCursorStatement();
  ~TYOLDeclareCursorStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareCursorStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 19; }
  TYOLSelectStatement& CursorSelect() const { return *FCursorSelect; }

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLSelectStatement> FCursorSelect;
};

// OPEN, CLOSE or DEALLOCATE name: one keyword and the cursor.
class TYOLCursorCommandStatement : public TYOLCursorStatement {
 public:
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;

 protected:
  virtual std::string GetKeyword() const = 0;
  // The message for text behind the name.
  virtual std::string GetTrailingMessage() const = 0;
};

class TYOLOpenCursorStatement : public TYOLCursorCommandStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLOpenCursorStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 25; }

 protected:
  std::string GetKeyword() const override { return "OPEN"; }
  std::string GetTrailingMessage() const override { return "Open语句的游标名后缺分号"; }
};

class TYOLCloseCursorStatement : public TYOLCursorCommandStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCloseCursorStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 26; }

 protected:
  std::string GetKeyword() const override { return "CLOSE"; }
  std::string GetTrailingMessage() const override { return "Close语句的游标名后缺分号"; }
};

class TYOLDeallocateCursorStatement : public TYOLCursorCommandStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeallocateCursorStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 27; }

 protected:
  std::string GetKeyword() const override { return "DEALLOCATE"; }
  std::string GetTrailingMessage() const override { return "Deallocate语句的游标名后缺分号"; }
};

// FETCH [NEXT | PRIOR | FIRST | LAST | ABSOLUTE n | RELATIVE n] FROM cursor INTO @v {, @v}
class TYOLFetchCursorStatement : public TYOLCursorStatement {
 public:
  // 0 none, 1 NEXT, 2 PRIOR, 3 FIRST, 4 LAST, 5 ABSOLUTE, 6 RELATIVE.
  static constexpr int kDirectionNone = 0;
  static constexpr int kDirectionNext = 1;
  static constexpr int kDirectionAbsolute = 5;
  static constexpr int kDirectionRelative = 6;

  TYOLFetchCursorStatement();
  ~TYOLFetchCursorStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLFetchCursorStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 28; }
  TYOLStrings& IntoVariables() const { return *FIntoVariables; }
  int Direction() const { return FDirection; }
  void SetDirection(int direction) { FDirection = direction; }
  const std::string& MoveOffset() const { return FMoveOffset; }
  void SetMoveOffset(std::string_view offset);

  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStrings> FIntoVariables;
  int FDirection = kDirectionNext;
  std::string FMoveOffset;
};

}  // namespace query
