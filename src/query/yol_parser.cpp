/*
 * Turns script text into a tree of statements, prints such a tree back and follows its Include
 * statements. ParseStatements is the centre: SplitScript cuts the text into spans, bare Begin..End
 * blocks are opened in place, Classify picks a statement kind and the registry builds the node,
 * whose own bodies come back through ParseStatements. Positions are 1-based, and a piece of text
 * travels with the script offset of its first character. For Includes, CollectIncludes has the
 * loader load the files and ExpandIncludes then puts copies of their statements into the tree,
 * while FindFunction parses an included file by itself. Two thread-local values bound nested
 * parsing and nested function lookup.
 */
#include "query/yol_parser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "platform/text_parser.h"
#include "platform/zeb_utils.h"
#include "query/yol_checks.h"
#include "query/yol_comment_statement.h"
#include "query/yol_exception.h"
#include "query/yol_expr_engine.h"
#include "query/yol_include_loader.h"
#include "query/yol_keywords.h"

namespace query {

namespace {

// These numbers are compared directly with what GetStatementKind and Classify return, so they have
// to agree with the statement keyword table and the statement classes.
constexpr int kParserKindInclude = 1;
constexpr int kParserKindUses = 2;
constexpr int kParserKindLineComment = 3;
constexpr int kParserKindRangeComment = 4;
constexpr int kParserKindInsert = 7;
constexpr int kParserKindDeclareParameter = 18;
constexpr int kParserKindDeclareFunction = 20;
constexpr int kParserKindCreateFunction = 35;

// How deep the parse of bodies runs on this thread; a script nests bodies through the
// statement classes, which parse their bodies through ParseStatements.
thread_local int tParserNesting = 0;

class TParserNestingGuard {
 public:
  // Raises before counting: the destructor of an object whose constructor threw does not run, so a
  // count taken earlier would never be given back.
  explicit TParserNestingGuard(int position) {
    if (tParserNesting >= kYOLMaxNesting) {
      YOLParser::RaiseErrorFmt("语句嵌套过深，最多%d层", {kYOLMaxNesting}, position);
    }
    ++tParserNesting;
  }
  ~TParserNestingGuard() { --tParserNesting; }
  TParserNestingGuard(const TParserNestingGuard&) = delete;
  TParserNestingGuard& operator=(const TParserNestingGuard&) = delete;
};

// The files whose functions are being looked through on this thread: an include cycle ends
// at the file met the second time.
thread_local std::vector<std::string> tParserSearchedFiles;

bool ParserIsComment(const TYOLStatement& statement) {
  const int kind = statement.GetStatementKind();
  return kind == kParserKindLineComment || kind == kParserKindRangeComment;
}

// A comment is trailing when code stands before it on its line; ParseStatements sets that flag,
// since the comment's own text cannot show it.
bool ParserIsTrailingComment(const TYOLStatement& statement) {
  const auto* comment = dynamic_cast<const TYOLCommentStatement*>(&statement);
  return comment && comment->Trailing();
}

// The position of the token's last character, 1-based and inclusive; add 1 for the exclusive end a
// span needs.
int ParserTokenEnd(const zeb::TMirokTextParser& parser) {
  return parser.GetTokenEnd();
}

// A clause word of If, loops or Try cannot start a statement: in a body it would end the
// clause before it when the body is read again.
void ParserRefuseClauseWord(std::string_view text, int offset) {
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetSkipComments(true);
  const std::string word = parser.NextToken();
  // Text that does not open with a word, for example an empty statement, cannot open with a clause
  // word and passes.
  if (parser.GetTokenKind() != zeb::TTokenKind::Word) return;
  for (const std::string_view clause : {"Then", "Else", "Do", "Except"}) {
    if (base::SameText(word, clause)) {
      YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)},
                               offset + parser.GetTokenStart() - 1);
    }
  }
}

// Read in binary so line breaks arrive unchanged and positions match the bytes of the file. A file
// that cannot be opened gives an empty text.
std::string ParserReadFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// ---- splitting and classifying ----------------------------------------------------------

namespace YOLParser {

// Spans are 1-based with an exclusive end and leave the semicolon out. For "a; b" they are {1,2}
// and {4,7}: the second ends at the appended semicolon, behind the four characters of text, so
// callers must clamp the end to the text size plus 1.
std::vector<TYOLLineScope> SplitScript(std::string_view text, int offset) {
  std::vector<TYOLLineScope> spans;
  std::string script = base::TrimRight(text);
  // Also protects script.back() below, which needs at least one character.
  if (script.empty()) return spans;
  // The size before anything is appended; it keeps the appended characters out of the error text
  // and tells a real last statement from an artificial one.
  const int scriptSize = static_cast<int>(script.size());
  const bool appended = script.back() != ';';
  // With a closing semicolon guaranteed, the loop needs no special case for the last statement.
  // The line break comes first because a final "//" comment would otherwise swallow the semicolon.
  if (appended) script += "\r\n;";

  zeb::TMirokTextParser parser{script};
  // Groups and Begin..End blocks arrive as single tokens, so semicolons inside them do not split
  // the statement around them.
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  parser.SetBlocks(true);
  parser.SetSkipComments(false);
  parser.NextToken();
  int start = parser.GetTokenStart();
  // True until the current statement has its first token that is not a comment.
  bool fresh = true;
  while (parser.GetTokenKind() != zeb::TTokenKind::EndOfText) {
    const zeb::TTokenKind kind = parser.GetTokenKind();
    // A comment in front of a statement gets a span of its own, while one met after the statement
    // has begun stays inside that statement's span.
    if (fresh && (kind == zeb::TTokenKind::LineComment || kind == zeb::TTokenKind::BlockComment)) {
      spans.push_back({parser.GetTokenStart(), ParserTokenEnd(parser) + 1});
      parser.NextToken();
      start = parser.GetTokenStart();
      continue;
    }
    if (kind == zeb::TTokenKind::Delimiter && parser.GetToken() == ";") {
      // Two semicolons in a row give a span of length zero; ParseStatements decides whether such
      // an empty statement is kept.
      spans.push_back({start, parser.GetTokenStart()});
      parser.NextToken();
      start = parser.GetTokenStart();
      fresh = true;
      continue;
    }
    if (kind != zeb::TTokenKind::LineComment && kind != zeb::TTokenKind::BlockComment) {
      fresh = false;
    }
    parser.NextToken();
  }
  if (!fresh) {
    // A string, group, comment or Begin..End block left open ran over the last semicolon.
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]，引号、括号或Begin..End未闭合",
                             {base::Trim(std::string_view(script).substr(
                                 static_cast<std::size_t>(start - 1),
                                 static_cast<std::size_t>(std::max(scriptSize - start + 1, 0))))},
                             offset + start - 1);
  }
  if (appended && !spans.empty()) {
    const TYOLLineScope& last = spans.back();
    const int from = std::min(last.StartPos, scriptSize + 1);
    const int to = std::min(last.EndPos, scriptSize + 1);
    if (base::IsEmpty(std::string_view(script).substr(from - 1, std::max(to - from, 0)))) {
      spans.pop_back();
    }
  }
  return spans;
}

// True when text is one closed Begin..End block and nothing else; start and end are then the
// inclusive bounds of its body within text. On false they may hold leftovers and must not be used.
bool IsWholeBlock(std::string_view text, int& start, int& end) {
  start = end = 0;
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.SetBlocks(true);
  // A comment before or behind the block counts as a token, so the text is then not a whole block
  // and the comment is not lost when a block is replaced by its body.
  parser.SetSkipComments(false);
  parser.NextToken();
  if (parser.GetTokenKind() != zeb::TTokenKind::BeginBlock) return false;
  if (!IsClosedBlock(parser.GetToken())) return false;
  parser.GetBlockBody(start, end);
  if (start == 0) {
    // An empty body: start just behind "Begin", end before it.
    start = parser.GetTokenStart() + 5;
    // Gives the caller a length of zero: for "BEGIN END" start is 6 and end is 5, and end - start
    // + 1 is 0.
    end = start - 1;
  }
  parser.NextToken();
  return parser.GetTokenKind() == zeb::TTokenKind::EndOfText;
}

// Returns the 1-based position of the first End that closes nothing, or 0. With blocks switched on
// a matched Begin..End is one token, so an End that still shows up as a word has no Begin.
int FindStrayEnd(std::string_view text) {
  // Spares the tokenizer run for text that does not contain these letters at all.
  if (base::PosIgnoreCase("end", text) == 0) return 0;
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetBlocks(true);
  parser.SetSkipComments(true);
  for (parser.NextToken(); parser.GetTokenKind() != zeb::TTokenKind::EndOfText;
       parser.NextToken()) {
    if (parser.GetTokenKind() == zeb::TTokenKind::Word &&
        base::SameText(parser.GetToken(), "End")) {
      return parser.GetTokenStart();
    }
  }
  return 0;
}

// Tells a block that really ends in End from one that ran to the end of the text and happens to
// finish with those letters: in "Begin x := WeekEnd" the character before "End" is "k", neither
// blank nor delimiter, so the block is open.
bool IsClosedBlock(std::string_view token) {
  // The length test also keeps the index size - 4 below within the token.
  if (token.size() < 8 || !base::SameText(token.substr(token.size() - 3), "End")) return false;
  const auto before = static_cast<unsigned char>(token[token.size() - 4]);
  return before <= 32 || zeb::DefaultDelimiters()[before];
}

// Walks back from the character before position to the start of its line. In "a; // x" the comment
// stands at 4, the blank at 3 is passed over and the semicolon at 2 answers true.
bool HasCodeBeforeOnLine(std::string_view text, int position) {
  for (int i = std::min(position - 1, static_cast<int>(text.size())); i >= 1; --i) {
    // Unsigned, because bytes of non-ASCII characters could be negative as char and would then
    // pass for blanks.
    const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(i - 1)]);
    if (c == '\r' || c == '\n') return false;
    if (c > 32) return true;
  }
  return false;
}

// Counts any character up to code 32, line breaks included; ParseStatements asks only when code
// precedes on the same line, so the walk ends before a break. For "a;  // x" with position 5 the
// answer is 2.
int CountBlanksBefore(std::string_view text, int position) {
  int count = 0;
  for (int i = std::min(position - 1, static_cast<int>(text.size())); i >= 1; --i) {
    if (static_cast<unsigned char>(text[static_cast<std::size_t>(i - 1)]) > 32) break;
    ++count;
  }
  return count;
}

// Kinds that GetText sets off from their neighbours with a blank line. A new kind counts as small
// until it is listed here.
bool IsBigStatement(const TYOLStatement& statement) {
  switch (statement.GetStatementKind()) {
    case 2:
    case 6:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 19:
    case 23:
    case 24:
    case 29:
    case 31:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 52:
    case 54:
    case 56:
      return true;
    case kParserKindInsert: {
      // An Insert is the one kind judged by its content: it is big only while it holds a select
      // block.
      const auto* insert = dynamic_cast<const IYOLSelectRowsSource*>(&statement);
      return insert && insert->HoldsSelectBlock();
    }
    default:
      return false;
  }
}

std::string StripComments(std::string_view text) {
  // A comment needs one of these two characters to open, so other text is returned without being
  // tokenized.
  if (text.find('/') == std::string_view::npos && text.find('{') == std::string_view::npos) {
    return std::string(text);
  }
  // Groups are read whole as the splitter reads them, so what it took for one group stays one.
  zeb::TMirokTextParser parser{std::string(text)};
  // A comment inside a group is part of the group's token and therefore stays in the result.
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  parser.SetSkipComments(false);
  std::string result;
  int copied = 0;  // bytes of text already in result
  for (parser.NextToken(); parser.GetTokenKind() != zeb::TTokenKind::EndOfText;
       parser.NextToken()) {
    const zeb::TTokenKind kind = parser.GetTokenKind();
    if (kind != zeb::TTokenKind::LineComment && kind != zeb::TTokenKind::BlockComment) continue;
    const int start = parser.GetTokenStart();
    const int end = parser.GetTokenEnd();
    // Copies what lies between the previous comment and this one; start is 1-based, so start - 1
    // is the number of bytes before the comment.
    result.append(text.substr(static_cast<std::size_t>(copied),
                              static_cast<std::size_t>(start - 1 - copied)));
    if (kind == zeb::TTokenKind::LineComment) {
      // The line break that ends the comment still ends the line.
      const std::string_view token = text.substr(static_cast<std::size_t>(start - 1),
                                                 static_cast<std::size_t>(end - start + 1));
      if (token.ends_with("\r\n")) {
        result += "\r\n";
      } else if (token.ends_with('\r')) {
        result += '\r';
      }
    } else if (!result.empty() && static_cast<unsigned char>(result.back()) > 32 &&
               end < static_cast<int>(text.size()) &&
               static_cast<unsigned char>(text[static_cast<std::size_t>(end)]) > 32) {
      result += ' ';
    }
    // end is inclusive and 1-based, so it equals the number of bytes consumed up to and including
    // the comment.
    copied = end;
  }
  result.append(
      text.substr(static_cast<std::size_t>(std::min<int>(copied, static_cast<int>(text.size())))));
  return result;
}

// Resolves an Include name to a canonical path below baseDir. An empty result means the name is
// refused or could not be resolved, and callers have to test for it. A blank baseDir stands for
// the current directory.
std::string IncludeFileName(std::string_view baseDir, std::string_view name) {
  namespace fs = std::filesystem;
  const std::string full = ExpandFileName(baseDir, name);
  if (full.empty()) return {};
  std::error_code error;
  const fs::path folder =
      base::IsEmpty(baseDir) ? fs::current_path(error) : fs::path(ExpandFileName("", baseDir));
  if (error) return {};
  // Both paths are made canonical before they are compared, so links and ".." parts are resolved
  // first; the weak form accepts a file that does not exist.
  const fs::path realFolder = fs::weakly_canonical(folder, error);
  if (error) return {};
  const fs::path realFile = fs::weakly_canonical(fs::path(full), error);
  if (error) return {};
  // With folder /s/a, the file /s/a/x.txt gives "x.txt" and is accepted, /s/b.txt gives "../b.txt"
  // and is refused. The folder itself gives ".", and paths without a common root give an empty
  // path.
  const fs::path relative = realFile.lexically_relative(realFolder);
  if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." ||
      *relative.begin() == ".") {
    return {};
  }
  // The canonical form lets one file reached by different spellings compare equal, which the cycle
  // test in FindFunction relies on.
  return realFile.string();
}

}  // namespace YOLParser

// ---- the parser -------------------------------------------------------------------------

std::unique_ptr<TYOLStatements> TYOLParser::Parse(std::string_view text, TYOLMapInfos* map,
                                                  int offset) {
  // Created with empty text so that nothing is parsed yet. The list has no owner, which is how
  // ParseStatements tells a whole script from a body.
  auto statements = TYOLObject::Create<TYOLStatements>(nullptr, {}, 0, map);
  statements->SetPosition(map, {}, offset);
  ParseStatements(text, *statements, map, offset);
  return statements;
}

void TYOLParser::ParseInto(std::string_view text, TYOLStatements& statements, int offset,
                           TYOLMapInfos* map) {
  // Old statements go first, since ParseStatements only appends.
  statements.Clear();
  statements.SetPosition(map, {}, offset);
  ParseStatements(text, statements, map, offset);
}

void TYOLParser::ParseStatements(std::string_view text, TYOLStatements& statements,
                                 TYOLMapInfos* map, int offset) {
  // Counts nested calls, which come from statements with bodies; blocks opened on the stack below
  // are limited separately.
  const TParserNestingGuard guard(offset);
  // A body is printed inside BEGIN and END, where an End that closes nothing would close the
  // body itself.
  if (statements.Owner()) {
    if (const int stray = YOLParser::FindStrayEnd(text)) {
      YOLParser::RaiseError("多余的End", offset + stray - 1);
    }
  }
  // A statement that is only a Begin..End block stands for the statements of its body. The
  // blocks are opened on a stack of their own, so the print of a body (always inside BEGIN and
  // END) nests no deeper than the script it came from.
  struct TBlockText {
    std::string_view Text;
    int Offset;
    std::vector<TYOLLineScope> Spans;
    std::size_t Next;
  };
  // The entries hold views into text, so the caller's text must stay alive for the whole call.
  std::vector<TBlockText> blocks;
  blocks.push_back({text, offset, YOLParser::SplitScript(text, offset), 0});
  while (!blocks.empty()) {
    TBlockText& block = blocks.back();
    // When a block is finished, the text around it goes on at its own Next, so statements are
    // added in script order.
    if (block.Next == block.Spans.size()) {
      blocks.pop_back();
      continue;
    }
    // Next moves on before a body is pushed, and span, text and offset are copied out, because
    // push_back below may move the entries and leave the reference block dangling.
    const TYOLLineScope span = block.Spans[block.Next++];
    const std::string_view blockText = block.Text;
    const int blockOffset = block.Offset;
    const int size = static_cast<int>(blockText.size());
    // Clamps a span that ends at the splitter's appended semicolon: "ab" has the span {1,5}, and
    // with size 2 the length becomes 3 - 1 = 2.
    const int from = std::min(span.StartPos, size + 1);
    const int length = std::max(std::min(span.EndPos, size + 1) - from, 0);
    const std::string_view statementText =
        blockText.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(length));
    int bodyStart = 0;
    int bodyEnd = 0;
    if (YOLParser::IsWholeBlock(statementText, bodyStart, bodyEnd)) {
      // Two 1-based positions are added to the offset, hence minus 2: with block offset 1, a
      // statement at 4 and its body at 7, the body starts at script position 1 + 4 + 7 - 2 = 10.
      const int bodyOffset = blockOffset + span.StartPos + bodyStart - 2;
      // The stack also holds the text the call began with, so at most kYOLMaxNesting - 1 bare
      // blocks can be open at once.
      if (static_cast<int>(blocks.size()) >= kYOLMaxNesting) {
        YOLParser::RaiseErrorFmt("语句嵌套过深，最多%d层", {kYOLMaxNesting}, bodyOffset);
      }
      const std::string_view body =
          statementText.substr(static_cast<std::size_t>(bodyStart - 1),
                               static_cast<std::size_t>(std::max(bodyEnd - bodyStart + 1, 0)));
      blocks.push_back({body, bodyOffset, YOLParser::SplitScript(body, bodyOffset), 0});
      continue;
    }
    const int kind = Classify(statementText);
    // Kind 0 means that no statement keyword was recognised; such text is still accepted unless it
    // opens with a clause word.
    if (kind == 0) ParserRefuseClauseWord(statementText, blockOffset + span.StartPos - 1);
    std::string cleaned(statementText);
    // Statements that keep comments have bodies, whose comments become statements of their own
    // when the body is parsed.
    if (!YOLStatementRegistry::KeepsComments(kind)) cleaned = YOLParser::StripComments(cleaned);
    // An empty statement in a body prints as nothing and would not come back: it is left out.
    if (kind == 0 && statements.Owner() && base::IsEmpty(cleaned)) continue;
    std::unique_ptr<TYOLStatement> statement = YOLStatementRegistry::CreateStatement(
        kind, &statements, cleaned, blockOffset + span.StartPos - 1, map);
    if (auto* comment = dynamic_cast<TYOLCommentStatement*>(statement.get())) {
      // This needs the text around the comment, which only this loop has. Just the current block's
      // text is searched, so a comment directly behind the Begin of an opened block is not
      // trailing.
      comment->SetTrailing(YOLParser::HasCodeBeforeOnLine(blockText, span.StartPos));
      if (comment->Trailing()) {
        comment->SetTrailingIndent(YOLParser::CountBlanksBefore(blockText, span.StartPos));
      }
    }
    statements.Add(std::move(statement));
  }
}

// Builds a key from the leading words and looks its kind up. Comments between the words are
// skipped, so they do not change the kind.
int TYOLParser::Classify(std::string_view text) {
  const std::string_view head = text.substr(0, 2);
  if (head == "//") return kParserKindLineComment;
  if (head == "/*") return kParserKindRangeComment;
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.SetSkipComments(true);
  std::string key = parser.NextToken();
  if (base::SameText(key, "Declare")) {
    std::string word = parser.NextToken();
    if (!word.empty() && word.front() == '@') {
      // The variable's name is left out, so "Declare @a" and "Declare @b" share one key.
      key += " @";
    } else {
      // "Text" is an optional word here: "Declare Text X" gets the same key as "Declare X".
      if (base::SameText(word, "Text")) word = parser.NextToken();
      key += " " + word;
    }
  } else if (base::SameText(key, "Insert")) {
    if (base::SameText(parser.NextToken(), "Into")) key += " Into";
  } else if (base::SameText(key, "Delete")) {
    if (base::SameText(parser.NextToken(), "From")) key += " From";
  } else if (base::SameText(key, "Create")) {
    const std::string first = parser.NextToken();
    const std::string second = parser.NextToken();
    // The third word matters only for these four: "Create Insert Rule" keeps all three words,
    // while "Create Function f" is looked up as "Create Function".
    const bool rule = base::SameText(second, "Rule") &&
                      (base::SameText(first, "Insert") || base::SameText(first, "Delete") ||
                       base::SameText(first, "Modify") || base::SameText(first, "Constraint"));
    key += " " + first + (rule ? " Rule" : "");
  } else if (base::SameText(key, "Drop") || base::SameText(key, "Execute") ||
             base::SameText(key, "Alter")) {
    key += " " + parser.NextToken();
  } else if (!key.empty() && key.front() == '@') {
    const std::string colon = parser.NextToken();
    const std::string equals = parser.NextToken();
    // The assignment sign arrives as two tokens. An '@' word followed by anything else gets an
    // empty key instead of being looked up by its name.
    key = colon == ":" && equals == "=" ? ":=" : "";
  }
  return YOLKeywords::StatementKind(key);
}

// ---- statement lists --------------------------------------------------------------------

void TYOLStatements::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  TYOLParser::ParseInto(text, *this, offset, map);
}

// Each round writes what goes between two statements and then the later one, so the separator can
// depend on both kinds.
std::string TYOLStatements::GetText(int indent) const {
  const int count = Count();
  if (count == 0) return {};
  const std::string newLine = "\r\n";
  const std::string blankLine = "\r\n\r\n";
  std::string text = Statement(0)->GetText(indent);
  for (int b = 1; b < count; ++b) {
    const TYOLStatement& current = *Statement(b);
    const TYOLStatement& before = *Statement(b - 1);
    const bool beforeTrailing = ParserIsTrailingComment(before);
    // Looks past a trailing comment to the code it belongs to. For a, a trailing comment and b,
    // the break before b is chosen from the kinds of a and b.
    const TYOLStatement* previous = beforeTrailing && b >= 2 ? Statement(b - 2) : &before;
    const int p = previous->GetStatementKind();
    const int kind = current.GetStatementKind();
    std::string separator;
    if (ParserIsTrailingComment(current)) {
      // A trailing comment stays on the line of the code before it, whatever that code is.
      separator = "";
    } else if (p == kParserKindLineComment || p == kParserKindRangeComment) {
      const bool big = (b >= 2 && YOLParser::IsBigStatement(*Statement(b - 2))) ||
                       YOLParser::IsBigStatement(current);
      separator = beforeTrailing && big ? blankLine : newLine;
    } else if (ParserIsComment(current)) {
      // A comment on its own line gets a blank line before it and a single break after it, which
      // keeps it next to the statement it precedes.
      separator = ParserIsTrailingComment(current) ? "" : blankLine;
    } else if (kind == kParserKindInclude || p == kParserKindInclude) {
      // Neighbouring Includes stay on adjacent lines and a blank line sets the group off; Uses and
      // parameter declarations below follow the same pattern.
      separator = kind == p ? newLine : blankLine;
    } else if (kind == kParserKindUses || p == kParserKindUses) {
      separator = kind == p ? newLine : blankLine;
    } else if (kind == kParserKindDeclareParameter || p == kParserKindDeclareParameter) {
      separator = kind == p ? newLine : blankLine;
    } else {
      separator = YOLParser::IsBigStatement(before) || YOLParser::IsBigStatement(current)
                      ? blankLine
                      : newLine;
    }
    // The semicolon belongs to the statement before, so it precedes the break or the trailing
    // comment. Comments take none.
    if (!ParserIsComment(before)) separator = ";" + separator;
    text += separator;
    if (ParserIsTrailingComment(current)) {
      const auto& comment = dynamic_cast<const TYOLCommentStatement&>(current);
      // Uses the blanks counted when the script was parsed instead of the indent, so the gap
      // between code and comment survives printing.
      text += comment.GetText(comment.TrailingIndent());
    } else {
      text += current.GetText(indent);
    }
  }
  const TYOLStatement& last = *Statement(count - 1);
  if (!ParserIsComment(last)) {
    // The owner of a body decides whether its last statement ends with a semicolon; a list without
    // such an owner gets one.
    const auto* owner = dynamic_cast<const IYOLStatementsOwner*>(Owner());
    if (!owner || owner->EndsBodyWithSemicolon(*this)) text += ";";
  }
  return text;
}

std::shared_ptr<zeb::IXIRFunction> TYOLStatements::FindFunction(const std::string& baseDir,
                                                                const std::string& name,
                                                                const TYOLObject* requester) const {
  for (int i = 0; i < Count(); ++i) {
    const TYOLStatement* statement = Statement(i);
    // A requester in this list sees only functions declared above it, not itself or later ones. A
    // null requester searches the whole list.
    if (statement == requester) break;
    const int kind = statement->GetStatementKind();
    if (kind == kParserKindInclude) {
      // Null because the requester is not in the included file, whose statements all count as
      // standing above it.
      if (auto function = statement->FindFunction(baseDir, name, nullptr)) return function;
    } else if (kind == kParserKindDeclareFunction || kind == kParserKindCreateFunction) {
      const auto* declaration = dynamic_cast<const IYOLFunctionDeclaration*>(statement);
      if (declaration && base::SameText(declaration->FunctionName(), name)) {
        return YOLParser::MakeScriptFunction(*declaration);
      }
    }
  }
  // Nothing here matched, so the search goes on outward through the owner.
  return TYOLObjectList::FindFunction(baseDir, name, requester);
}

void TYOLStatements::ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) {
  // Runs backwards so that inserted statements do not shift the indexes still to be visited. With
  // an Include at 1 replaced by two statements, the next index is 0. The inserted copies are not
  // visited, so an Include among them stays as the loader delivered it.
  for (int i = Count() - 1; i >= 0; --i) {
    auto* include = dynamic_cast<TYOLIncludeStatement*>(Statement(i));
    if (!include) {
      Statement(i)->ExpandIncludes(loader, baseDir);
      continue;
    }
    const std::string fileName = include->ResolvedFileName(baseDir);
    // The loader must have loaded the file already, which CollectIncludes sees to; the statements
    // remain the loader's, so copies are inserted.
    const TYOLStatements* source = loader.FindFileStatements(fileName);
    if (!source) YOLParser::RaiseErrorFmt("文件[%s]不存在", {include->FileName()}, 0);
    // Copies are finished before the Include is deleted, so an error while copying leaves this
    // list unchanged.
    std::vector<std::unique_ptr<TYOLObject>> clones;
    for (int j = 0; j < source->Count(); ++j) clones.push_back(Clone(*source->Item(j)));
    Delete(i);
    for (std::size_t j = 0; j < clones.size(); ++j) {
      Insert(i + static_cast<int>(j), std::move(clones[j]));
    }
  }
}

void TYOLStatements::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                     const std::string& parentFile) {
  for (int i = 0; i < Count(); ++i) Statement(i)->CollectIncludes(loader, baseDir, parentFile);
}

// ---- Include ----------------------------------------------------------------------------

void TYOLIncludeStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetSkipComments(true);
  const std::string word = parser.NextToken();
  const int wordPos = offset + parser.GetTokenStart() - 1;
  // Kept in the node because ResolvedFileName has no position map at hand when it must report an
  // error.
  FPosition = wordPos;
  if (!base::SameText(word, "INCLUDE")) {
    YOLParser::RaiseErrorFmt("非法YOL语句[%s]", {base::Trim(text)}, wordPos);
  }
  // The inclusive 1-based end serves as the 0-based index just behind the keyword: for "INCLUDE
  // a.txt" it is 7, and the rest is trimmed to "a.txt".
  FFileName = base::Trim(text.substr(static_cast<std::size_t>(parser.GetTokenEnd())));
}

std::string TYOLIncludeStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "INCLUDE " + FFileName;
}

void TYOLIncludeStatement::Assign(const TYOLObject& source) {
  // The base Assign clears this node first, which would wipe the source if both were the same.
  if (&source == this) return;
  // A source of another class raises here, before anything has been cleared.
  const auto& include = dynamic_cast<const TYOLIncludeStatement&>(source);
  TYOLStatement::Assign(source);
  FFileName = include.FFileName;
  FPosition = include.FPosition;
}

void TYOLIncludeStatement::Clear() {
  FFileName.clear();
  TYOLStatement::Clear();
}

// Never returns an empty name: a refused one raises at the position of the Include keyword.
// FindFunction calls IncludeFileName directly because it must not raise for this.
std::string TYOLIncludeStatement::ResolvedFileName(const std::string& baseDir) const {
  std::string fileName = YOLParser::IncludeFileName(baseDir, FFileName);
  // A name that leads out of the script's folder is treated as a file that is not there; it
  // is never opened.
  if (fileName.empty()) YOLParser::RaiseErrorFmt("文件[%s]不存在", {FFileName}, FPosition);
  return fileName;
}

void TYOLIncludeStatement::CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                                           const std::string& parentFile) {
  const std::string fileName = ResolvedFileName(baseDir);
  loader.Load(fileName);
  // An empty parentFile means there is no including file to record a dependency for.
  if (!parentFile.empty()) loader.AddDependency(parentFile, fileName);
}

std::shared_ptr<zeb::IXIRFunction> TYOLIncludeStatement::FindFunction(const std::string& baseDir,
                                                                      const std::string& name,
                                                                      const TYOLObject*) const {
  const std::string fileName = YOLParser::IncludeFileName(baseDir, FFileName);
  // In a lookup, a name that is refused or a file that is absent just means that the function was
  // not found.
  if (fileName.empty() || !base::FileExists(fileName)) return nullptr;
  // If b includes a and a includes b, b and a are pushed in turn and the second b ends the search.
  // The size limit stops long chains without a cycle.
  if (tParserSearchedFiles.size() >= static_cast<std::size_t>(kYOLMaxNesting) ||
      std::find(tParserSearchedFiles.begin(), tParserSearchedFiles.end(), fileName) !=
          tParserSearchedFiles.end()) {
    return nullptr;
  }
  tParserSearchedFiles.push_back(fileName);
  // Pops on return and also when the parse below raises, so the list matches the lookups still
  // running.
  struct TPop {
    ~TPop() { tParserSearchedFiles.pop_back(); }
  } pop;
  const std::unique_ptr<TYOLStatements> statements =
      TYOLParser::Parse(ParserReadFile(fileName), nullptr, 1);
  // Includes inside the file are resolved against that file's own folder, not the folder of the
  // script that included it.
  return statements->FindFunction(base::ExtractFilePath(fileName), name, nullptr);
}

}  // namespace query
