#pragma once

// The script parser and statement lists.
//
// A script is split into statements at its top-level semicolons; each statement is classified
// by its first words and made by the class registered for its kind. Statement lists are also
// the bodies of If blocks, loops and Try statements, so a list prints itself: statements
// separated by ";" and a line break, big statements (loops, If, Try, Select, ...) set off by
// blank lines, runs of Includes on consecutive lines, and a comment that followed code kept on
// that code's line.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/yol_map_infos.h"
#include "query/yol_object.h"

namespace zeb {
class IXIREngine;
}

namespace query {

class TYOLStatements;

// A node whose body is a statement list and that decides whether the body's last statement
// is printed with its ";".
class IYOLStatementsOwner {
 public:
  virtual ~IYOLStatementsOwner() = default;
  virtual bool EndsBodyWithSemicolon(const TYOLStatements& body) const = 0;
};

// An Insert statement answers whether it takes its rows from a select block: only then is it
// printed set off by blank lines.
class IYOLSelectRowsSource {
 public:
  virtual ~IYOLSelectRowsSource() = default;
  virtual bool HoldsSelectBlock() const = 0;
};

// A list of statements: a whole script (no owner) or the body of the node that owns it.
class TYOLStatements : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLStatements>(); }
  char GetSeparator() const override { return ';'; }
  TYOLStatement* Statement(int index) const { return ItemAs<TYOLStatement>(index); }

  // Records the position and appends the statements of text.
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  // Declarations before requester in this list, and in files included before it, then the
  // owner's scope.
  std::shared_ptr<zeb::IXIRFunction> FindFunction(const std::string& baseDir,
                                                  const std::string& name,
                                                  const TYOLObject* requester) const override;
  // Each Include replaced by copies of the statements its file holds in the loader.
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
};

// INCLUDE file: the statements of another script file, taken in place.
class TYOLIncludeStatement : public TYOLStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLIncludeStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 1; }
  const std::string& FileName() const { return FFileName; }

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  // Reads the included file afresh and looks through it; a missing file gives nil.
  std::shared_ptr<zeb::IXIRFunction> FindFunction(const std::string& baseDir,
                                                  const std::string& name,
                                                  const TYOLObject* requester) const override;
  // The full name of the included file inside baseDir; "文件[%s]不存在" when the name leads
  // out of that folder.
  std::string ResolvedFileName(const std::string& baseDir) const;

 private:
  std::string FFileName;
  int FPosition = 0;
};

// The parser keeps no state: every operation is a class operation.
class TYOLParser {
 public:
  // A new statement list of text (whole files at offset 1); a parse error frees it and goes on.
  static std::unique_ptr<TYOLStatements> Parse(std::string_view text, TYOLMapInfos* map,
                                               int offset = 1);
  // Empties statements, records its position and appends the statements of text.
  static void ParseInto(std::string_view text, TYOLStatements& statements, int offset,
                        TYOLMapInfos* map);
  // Appends the statements of text, which starts at script position offset. Bodies nested
  // deeper than kYOLMaxNesting are refused with "语句嵌套过深".
  static void ParseStatements(std::string_view text, TYOLStatements& statements, TYOLMapInfos* map,
                              int offset);
  // The statement kind of a statement text, from its first one to three words.
  static int Classify(std::string_view text);

  // The language's own expression engine, set up on first use: the table and cursor types and
  // the built-in functions of the language. It is never the process's shared engine, so
  // filters and views do not accept the language's functions.
  static std::shared_ptr<zeb::IXIREngine> GetExpressionEngine();
  // A function of the language announced to its engine (kept alive with the engine).
  static void RegisterFunction(std::string_view name, std::string_view category,
                               const std::vector<int>& paramTypes, int returnType, bool varArgs,
                               std::string_view paramsText);
};

// How deep statement bodies may nest (each If, loop, Try or Begin..End body is one level).
inline constexpr int kYOLMaxNesting = 200;

namespace YOLParser {

// The statement spans of a script, split at semicolons outside groups, strings, comments and
// Begin..End or Try..End blocks; a comment that starts a statement is a span of its own.
// A quote, group or block left open raises "非法YOL语句[%s]，..." at its statement (offset:
// the script position of text's first character).
std::vector<TYOLLineScope> SplitScript(std::string_view text, int offset = 1);
// text is exactly one Begin..End block; start and end are the first and last non-blank
// positions of its body in text (end < start for an empty body).
bool IsWholeBlock(std::string_view text, int& start, int& end);
// A Begin..End or Try..End token that its End closes; one the text left open runs to the end.
bool IsClosedBlock(std::string_view token);
// The position of the first End word that closes no Begin or Try block; 0 when there is none.
int FindStrayEnd(std::string_view text);
// Something other than blanks stands before position on its line.
bool HasCodeBeforeOnLine(std::string_view text, int position);
// The characters of code 32 or less just before position.
int CountBlanksBefore(std::string_view text, int position);
// Printed with a blank line before and after it.
bool IsBigStatement(const TYOLStatement& statement);
// text with its line and block comments outside groups cut out. A line comment leaves its line
// break and a block comment between two words a blank, so the words around never run together.
std::string StripComments(std::string_view text);
// An included file's full name: name taken inside baseDir (the working folder without one),
// environment references expanded, normalised with symbolic links resolved. Empty when the
// result lies outside that folder.
std::string IncludeFileName(std::string_view baseDir, std::string_view name);

}  // namespace YOLParser

}  // namespace query
