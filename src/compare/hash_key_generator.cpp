/*
 * Joins ids and texts with ';' and replaces quotes only after joining, so framing quotes and those
 * inside the text come out alike; the splitter reuses one delimited list.
 */
#include "compare/hash_key_generator.h"

#include "base/str_utils.h"

namespace vpq {

namespace {

std::string QuotesAsMarks(std::string text) {
  return base::StringReplace(text, "'", "^$", true, false);
}

}  // namespace

std::string TVPQHashKeyGenerator::IdsTextKey(std::int32_t id1, std::int32_t id2,
                                             std::string_view text) {
  return QuotesAsMarks(IdsKey(id1, id2) + ";'" + std::string(text) + "'");
}

std::string TVPQHashKeyGenerator::TextIdKey(std::string_view text, std::int32_t id) {
  return QuotesAsMarks("'" + std::string(text) + "';" + base::IntToStr(id));
}

std::string TVPQHashKeyGenerator::IdsKey(std::int32_t id1, std::int32_t id2) {
  return base::IntToStr(id1) + ";" + base::IntToStr(id2);
}

TStringDepart::TStringDepart(char delimiter)
    : FList(delimiter, false, false, zeb::TZEBDelimitMode::BlanksSplit) {}

const std::vector<std::string>& TStringDepart::Split(std::string_view text) {
  FList.SetText(text);
  // Refers to the kept list, so use or copy the parts before the next Split.
  return FList.Items();
}

}  // namespace vpq
