/*
 * Reads, prints and copies line comments and range comments as statements of a script. Parse takes
 * the comment markers off and GetText puts them back, so the stored text holds none. A line
 * comment keeps one string; a range comment keeps its lines in a TYOLStrings that Initialize
 * creates, so Initialize has to run before its text is read or set.
 */
#include "query/yol_comment_statement.h"

#include <stdexcept>
#include <vector>

#include "base/str_utils.h"
#include "platform/zeb_utils.h"

namespace query {

namespace {

// Lines split at CR LF, CR or LF.
std::vector<std::string> CommentLines(std::string_view text) {
  // The result is never empty: an empty text gives one empty line and a closing line break adds
  // one. Parse depends on this when it calls front() and back().
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise yield an extra empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace

void TYOLCommentStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  // Tested before anything is copied, so a source of another class leaves this statement as it
  // was.
  const auto* comment = dynamic_cast<const TYOLCommentStatement*>(&source);
  if (!comment)
    throw std::invalid_argument("TYOLCommentStatement::Assign: source of another class");
  TYOLStatement::Assign(source);
  FTrailing = comment->FTrailing;
  FTrailingIndent = comment->FTrailingIndent;
}

void TYOLLineCommentStatement::SetCommentTextTrimmed(std::string_view text) {
  FCommentText = base::Trim(text);
}

void TYOLLineCommentStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  const std::string trimmed = base::Trim(text);
  // The first two characters are dropped without being looked at, so the text must begin with the
  // marker. A bare "//" gives an empty comment.
  SetCommentTextTrimmed(trimmed.size() > 2 ? std::string_view(trimmed).substr(2) : "");
}

// One blank always follows the marker, so "//x" is printed as "// x".
std::string TYOLLineCommentStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + "// " + FCommentText;
}

void TYOLLineCommentStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLCommentStatement::Assign(source);
  FCommentText = dynamic_cast<const TYOLLineCommentStatement&>(source).FCommentText;
}

void TYOLLineCommentStatement::Clear() {
  FCommentText.clear();
  TYOLCommentStatement::Clear();
}

TYOLRangeCommentStatement::TYOLRangeCommentStatement() = default;
TYOLRangeCommentStatement::~TYOLRangeCommentStatement() = default;

void TYOLRangeCommentStatement::Initialize(TYOLMapInfos* map) {
  TYOLCommentStatement::Initialize(map);
  FLines = Create<TYOLStrings>(this, {}, 0, map);
}

std::string TYOLRangeCommentStatement::GetCommentText() const {
  std::string text;
  for (int i = 0; i < FLines->Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += FLines->Text(i);
  }
  return text;
}

void TYOLRangeCommentStatement::SetCommentText(std::string_view text) {
  FLines->ClearItems();
  FLines->AddStrings(CommentLines(text));
}

void TYOLRangeCommentStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  std::vector<std::string> lines = CommentLines(base::Trim(text));
  if (base::StartsText("/*", lines.front())) lines.front().erase(0, 2);
  // A comment the script left open has no closing marker to take off.
  if (lines.back().size() >= 2 && lines.back().ends_with("*/")) {
    lines.back().erase(lines.back().size() - 2);
  }
  FLines->AddStrings(lines);
}

std::string TYOLRangeCommentStatement::GetText(int indent) const {
  const std::string indentText = zeb::ZEBUtils::Spaces(indent);
  std::string text = indentText + "/*";
  for (int i = 0; i < FLines->Count(); ++i) {
    if (i > 0) text += "\r\n" + indentText;
    text += FLines->Text(i);
  }
  return text + "*/";
}

void TYOLRangeCommentStatement::Assign(const TYOLObject& source) {
  if (&source == this) return;
  TYOLCommentStatement::Assign(source);
  FLines->Assign(*dynamic_cast<const TYOLRangeCommentStatement&>(source).FLines);
}

void TYOLRangeCommentStatement::Clear() {
  // The test allows Clear to run before Initialize has made the list.
  if (FLines) FLines->ClearItems();
  TYOLCommentStatement::Clear();
}

}  // namespace query
