/*
 * Builds the match keys by joining fields with ';', writing flags as -1 or 0 and passing the
 * result through Escaped. Bill and norm keys use ListForm, which quotes fields that would blur the
 * separators; the element, entity, floor and pair keys join their parts plainly. Work keys wrap a
 * simpler key between a prefix and a flag. The functions keep no state, so a key depends on its
 * arguments alone, and a change to field order, flag text or quoting changes keys that are already
 * stored.
 */
#include "compare/match_keys.h"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/str_utils.h"
#include "compare/work_records.h"

namespace vpq {

namespace {

std::string FlagText(bool flag) {
  return flag ? "-1" : "0";
}

// Every ' becomes ^$, so keys never carry a quote into a filter. Most keys hold none: they are
// given back as they are, not copied (a comparison makes a key for every row it keeps).
std::string Escaped(std::string key) {
  if (key.find('\'') == std::string::npos) return key;
  return base::StringReplace(key, "'", "^$", true, false);
}

// A field with a blank or control character, a double quote or ';' is enclosed in double
// quotes with its double quotes doubled; any other field (the empty one too) stays as is.
// Appended to out: a key is made for every row a comparison keeps.
void AppendListField(std::string& out, std::string_view field) {
  bool quote = false;
  for (const char c : field) {
    // Where char is signed, a UTF-8 byte of 0x80 or above is negative and would pass the <= 32
    // test, so without the cast Chinese text would be quoted and its key would change.
    const auto b = static_cast<unsigned char>(c);
    if (b <= 32 || c == '"' || c == ';') {
      quote = true;
      break;
    }
  }
  if (!quote) {
    out += field;
    return;
  }
  // The field a "b" is written as "a ""b""": one pair of quotes around it, each inner quote
  // doubled.
  out += '"';
  for (const char c : field) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
}

std::string ListForm(std::initializer_list<std::string_view> fields) {
  // Room for a separator and two enclosing quotes per field; doubled inner quotes can exceed it,
  // and the string then grows by itself.
  std::size_t size = fields.size();
  for (const auto field : fields) size += field.size() + 2;
  std::string out;
  out.reserve(size);
  bool first = true;
  for (const auto field : fields) {
    // Tested with a flag rather than by out being empty, because an empty first field must still
    // be followed by its separator: "" and a give ;a.
    if (!first) out += ';';
    first = false;
    AppendListField(out, field);
  }
  return out;
}

}  // namespace

TVPQKeyGenerator& TVPQKeyGenerator::Instance() {
  static TVPQKeyGenerator instance;
  return instance;
}

std::string TVPQKeyGenerator::BillKey(std::int32_t dbId, std::int32_t dbItemId,
                                      std::string_view code, std::string_view description,
                                      std::string_view unit, bool measureItem,
                                      std::string_view features) {
  const std::string db = base::IntToStr(dbId);
  const std::string item = base::IntToStr(dbItemId);
  const std::string flag = FlagText(measureItem);
  // Features are trimmed first, so blanks around them neither change the key nor cause quoting.
  // Ids 3 and 12, code A1, description "dig soil", unit m3, no measure item and blank features
  // give 3;12;A1;"dig soil";m3;0; with the closing separator kept for the empty last field.
  return Escaped(ListForm({db, item, code, description, unit, flag, base::TrimmedView(features)}));
}

std::string TVPQKeyGenerator::BillKeyOf(const TBillRecord& record) {
  return BillKey(record.DBID, record.DBItemID, record.Code, record.Description, record.Unit,
                 record.MeasureItem, record.Spec.GetText(true));
}

std::string TVPQKeyGenerator::NormKey(std::int32_t dbId, std::int32_t dbItemId,
                                      std::string_view code, std::string_view description,
                                      std::string_view unit, bool measureItem) {
  const std::string db = base::IntToStr(dbId);
  const std::string item = base::IntToStr(dbItemId);
  const std::string flag = FlagText(measureItem);
  // Six fields without features, so even a bill with the same values and empty features differs,
  // by its trailing ';'.
  return Escaped(ListForm({db, item, code, description, unit, flag}));
}

std::string TVPQKeyGenerator::NormKeyOf(const TNormRecord& record) {
  return NormKey(record.DBID, record.DBItemID, record.Code, record.Description, record.Unit,
                 record.MeasureItem);
}

std::string TVPQKeyGenerator::EDOKey(std::string_view code, std::string_view name, bool flag) {
  // Without a code the name stands in, marked by a leading '-': empty code, name KL1 and a true
  // flag give -KL1;-1(EDO).
  const std::string head = code.empty() ? "-" + std::string(name) : std::string(code);
  return Escaped(head + ";" + FlagText(flag) + "(EDO)");
}

std::string TVPQKeyGenerator::EDOWorkKey(std::string_view prefix, std::string_view code,
                                         std::string_view name, bool flag) {
  // The inner key is made with a true flag whatever the caller passes; the caller's flag goes
  // last. Prefix A, no code, KL1 and false give A;-KL1;-1(EDO);0.
  return Escaped(std::string(prefix) + ";" + EDOKey(code, name, true) + ";" + FlagText(flag));
}

std::string TVPQKeyGenerator::EntKey(std::string_view id, std::string_view name,
                                     std::string_view code, std::string_view alt, bool flag) {
  const bool noCode = code.empty() || base::SameText(code, "-1");
  const std::string shownCode = noCode ? "-" + std::string(alt) : std::string(code);
  std::string key =
      std::string(id) + ";" + std::string(name) + ";" + shownCode + ";" + FlagText(flag);
  // Quotes are doubled before escaping, so one ' ends as ^$^$ here, where the other keys give a
  // single ^$. Stored entity keys have this form, so the step must stay.
  if (key.find('\'') != std::string::npos) key = base::StringReplace(key, "'", "''", true, false);
  return Escaped(std::move(key) + "(Ent)");
}

std::string TVPQKeyGenerator::EntWorkKey(std::string_view prefix, std::string_view id,
                                         std::string_view name, std::string_view code,
                                         std::string_view alt, bool flag) {
  // EntKey leaves no quote behind, so this second escaping touches only the prefix, whose '
  // becomes a single ^$.
  return Escaped(std::string(prefix) + ";" + EntKey(id, name, code, alt, true) + ";" +
                 FlagText(flag));
}

std::string TVPQKeyGenerator::FloorKey(std::string_view id, std::string_view name, bool flag) {
  return Escaped(std::string(id) + ";" + std::string(name) + ";" + FlagText(flag) + "(Floor)");
}

std::string TVPQKeyGenerator::FloorWorkKey(std::string_view prefix, std::string_view text,
                                           bool flag) {
  // The prefix takes the id's place, so this key also ends in (Floor).
  return FloorKey(prefix, text, flag);
}

std::string TVPQKeyGenerator::TextFlagKey(std::string_view text, bool flag) {
  return Escaped(BoolPairKey(text, flag));
}

// Left unescaped, quotes included; TextFlagKey is the escaped form.
std::string TVPQKeyGenerator::BoolPairKey(std::string_view text, bool flag) {
  return std::string(text) + ";" + FlagText(flag);
}

std::string TVPQKeyGenerator::PairKey(std::string_view a, std::string_view b) {
  std::string key;
  key.reserve(a.size() + 1 + b.size());
  key.append(a).append(1, ';').append(b);
  return Escaped(std::move(key));
}

TVPQRowText TVPQKeyGenerator::PairKeyText(std::string_view a, std::string_view b) {
  // Without a quote on either side escaping changes nothing: the parts are joined as they are.
  if (a.find('\'') == std::string_view::npos && b.find('\'') == std::string_view::npos)
    return TVPQRowText::Joined({a, ";", b});
  // Both paths must give the same bytes as PairKey, since either result may be matched against the
  // other.
  return TVPQRowText(PairKey(a, b));
}

std::string TVPQTradeNameProcess::TradePrefix(std::string_view tradeName) {
  struct Line {
    const char* prefix;
    std::initializer_list<const char*> names;
  };
  static const std::array<Line, 5> kLines{{
      {"土", {"土", "土建", "建筑工程", "建筑", "土建工程"}},
      {"饰", {"装饰", "饰", "装", "装饰工程", "装饰装修工程"}},
      {"安", {"安装", "安装工程", "安"}},
      {"市", {"市政", "市政工程", "市"}},
      {"园", {"园林", "园林工程", "园林绿化", "绿化工程", "绿化", "市政绿化"}},
  }};
  // The whole name must match, ignoring letter case for Latin letters: 建筑工程 gives 土, while a name
  // not listed comes back unchanged.
  for (const auto& line : kLines)
    for (const char* name : line.names)
      if (base::SameText(tradeName, name)) return line.prefix;
  return std::string(tradeName);
}

}  // namespace vpq
