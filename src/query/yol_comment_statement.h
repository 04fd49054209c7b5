#pragma once

// Comments are statements of their own so that a script keeps them through a parse and a
// print. The parser marks a comment that stood behind code on the same line, and the list
// prints it back on that line with the blanks that preceded it.

#include <memory>
#include <string>

#include "query/yol_object.h"

namespace query {

class TYOLCommentStatement : public TYOLStatement {
 public:
  bool Trailing() const { return FTrailing; }
  void SetTrailing(bool value) { FTrailing = value; }
  int TrailingIndent() const { return FTrailingIndent; }
  void SetTrailingIndent(int value) { FTrailingIndent = value; }

  virtual std::string GetCommentText() const = 0;
  virtual void SetCommentText(std::string_view text) = 0;

  void Assign(const TYOLObject& source) override;

 private:
  bool FTrailing = false;
  std::int32_t FTrailingIndent = 0;
};

// "// text"
class TYOLLineCommentStatement : public TYOLCommentStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLLineCommentStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 3; }
  const std::string& CommentText() const { return FCommentText; }
  // Stored trimmed.
  void SetCommentTextTrimmed(std::string_view text);

  std::string GetCommentText() const override { return FCommentText; }
  // Stored as given.
  void SetCommentText(std::string_view text) override { FCommentText = std::string(text); }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FCommentText;
};

// "/* lines */"
class TYOLRangeCommentStatement : public TYOLCommentStatement {
 public:
  TYOLRangeCommentStatement();
  ~TYOLRangeCommentStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLRangeCommentStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 4; }
  const TYOLStrings& Lines() const { return *FLines; }

  // The lines joined by CR LF.
  std::string GetCommentText() const override;
  // The text's lines replace the comment's.
  void SetCommentText(std::string_view text) override;
  void Initialize(TYOLMapInfos* map) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStrings> FLines;
};

}  // namespace query
