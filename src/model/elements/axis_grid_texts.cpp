#include "model/elements/axis_grid_texts.h"

#include <array>
#include <cctype>
#include <functional>
#include <mutex>

#include "base/format.h"
#include "base/reg_expr.h"
#include "base/registry.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"

namespace mxt {

namespace {

// ---- steps ----

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsLetters(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsIntegerText(std::string_view text) {
  std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  return IsDigits(text.substr(start));
}

// "" when the number does not fit.
std::string IntegerStep(std::string_view text, bool downwards) {
  std::int64_t value = 0;
  if (!base::TryStrToInt64(text, value) || value > 1'000'000'000'000'000LL ||
      value < -1'000'000'000'000'000LL)
    return {};
  value += downwards ? -1 : 1;
  if (value == 0) value = -1;
  if (text.size() == 2 && text[0] == '0') return base::Format("%.2d", {value});
  return std::to_string(value);
}

// One letter along A..Y without I and O (Z also leads back to A).
char LetterStep(char c, bool downwards, bool& carry) {
  carry = false;
  const bool lower = std::islower(static_cast<unsigned char>(c)) != 0;
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char r;
  if (!downwards) {
    if (u == 'Y' || u == 'Z') {
      r = 'A';
      carry = true;
    } else if (u == 'H') {
      r = 'J';
    } else if (u == 'N') {
      r = 'P';
    } else {
      r = static_cast<char>(u + 1);
    }
  } else {
    if (u == 'A') {
      r = 'Y';
      carry = true;
    } else if (u == 'J') {
      r = 'H';
    } else if (u == 'P') {
      r = 'N';
    } else {
      r = static_cast<char>(u - 1);
    }
  }
  return lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(r))) : r;
}

// One or two letters; a carry out of one letter puts "A" in front.
std::string LettersStep(std::string_view text, bool downwards, bool& carry) {
  carry = false;
  std::string result(text);
  if (result.size() >= 3 || result.empty()) return result;
  if (result.size() == 1) {
    result[0] = LetterStep(result[0], downwards, carry);
    if (carry) result.insert(result.begin(), 'A');
    return result;
  }
  bool second = false;
  result[1] = LetterStep(result[1], downwards, second);
  if (second) result[0] = LetterStep(result[0], downwards, carry);
  return result;
}

// "A1" -> "A2"; "1Y" -> "2A".
std::string LetterDigitsStep(std::string_view text, bool downwards) {
  if (text.size() < 2) return {};
  if (std::isalpha(static_cast<unsigned char>(text[0]))) {
    const std::string digits = IntegerStep(text.substr(1), downwards);
    return digits.empty() ? std::string() : std::string(1, text[0]) + digits;
  }
  bool carry = false;
  const char letter = LetterStep(text.back(), downwards, carry);
  std::string digits(text.substr(0, text.size() - 1));
  if (carry) digits = IntegerStep(digits, downwards);
  return digits.empty() ? std::string() : digits + letter;
}

std::string PartStep(std::string_view part, bool downwards, bool& carry) {
  carry = false;
  if (IsIntegerText(part)) return IntegerStep(part, downwards);
  if (IsLetters(part)) {
    if (part.size() == 1) return std::string(1, LetterStep(part[0], downwards, carry));
    if (part.size() == 2) return LettersStep(part, downwards, carry);
    return std::string(part);
  }
  return LetterDigitsStep(part, downwards);
}

std::string DashedStep(std::string_view text, bool downwards) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return {};
  bool carry = false;
  std::string right = PartStep(text.substr(dash + 1), downwards, carry);
  std::string left(text.substr(0, dash));
  if (carry) {
    bool ignored = false;
    left = PartStep(left, downwards, ignored);
  }
  if (left.empty() || right.empty()) return {};
  return base::Format("%s-%s", {left, right});
}

// ---- rules ----

struct TCreateAxisNumInfo {
  const char* Pattern;
  std::function<std::string(std::string_view, bool)> Rule;
};

const std::array<TCreateAxisNumInfo, 6>& NumberRules() {
  static const std::array<TCreateAxisNumInfo, 6> rules = {{
      {R"((^(([a-zA-Z]{1,2})|(\d{1,2})|([a-zA-Z]\d+)|(\d+[a-zA-Z]))\-(([a-zA-Z]{1,2})|(\d{1,2})|([a-zA-Z]\d+)|(\d+[a-zA-Z]))$))",
       DashedStep},
      {R"((^[a-zA-Z]{1,2}$)|(^[+\-]?\d{1,9}$))",
       [](std::string_view text, bool down) {
         bool carry = false;
         return IsIntegerText(text) ? IntegerStep(text, down) : LettersStep(text, down, carry);
       }},
      {R"(^(0|[1-9]\d?)/[a-zA-Z1-9]+$)",
       [](std::string_view text, bool down) {
         const std::size_t slash = text.find('/');
         const std::string left = IntegerStep(text.substr(0, slash), down);
         return left.empty() ? std::string()
                             : base::Format("%s/%s", {left, std::string(text.substr(slash + 1))});
       }},
      {R"((^[a-zA-Z]\d+$)|(^\d+[a-zA-Z]$))", LetterDigitsStep},
      {R"((^[a-zA-Z]{1,2}\'{1}$)|(^\d{1,9}\'{1}$))",
       [](std::string_view text, bool down) {
         const std::string_view head = text.substr(0, text.find('\''));
         bool carry = false;
         const std::string stepped =
             IsIntegerText(head) ? IntegerStep(head, down) : LettersStep(head, down, carry);
         return stepped.empty() ? std::string() : stepped + "'";
       }},
      {R"((^\d{1,9}\-[a-zA-Z]{1,2}\'{1}$)|(^\d{1,9}\-\d{1,9}\'{1}$)|(^[a-zA-Z]{1,2}\-[a-zA-Z]{1,2}\'$)|(^[a-zA-Z]{1,2}\-\d{1,9}\'$))",
       [](std::string_view text, bool down) {
         const std::string stepped = DashedStep(text.substr(0, text.find('\'')), down);
         return stepped.empty() ? std::string() : stepped + "'";
       }},
  }};
  return rules;
}

// The compiled patterns, made once; matching runs under the same lock, as one compiled
// expression keeps the state of its last match.
std::mutex gMatcherLock;
std::array<std::unique_ptr<base::TRegExpr>, 6> gMatchers;

bool MatchesWhole(std::size_t rule, std::string_view text) {
  std::lock_guard lock(gMatcherLock);
  auto& matcher = gMatchers[rule];
  if (!matcher) matcher = std::make_unique<base::TRegExpr>(NumberRules()[rule].Pattern);
  return matcher->Exec(text) && matcher->MatchPos(0) == 1 &&
         matcher->MatchLen(0) == static_cast<std::int64_t>(text.size());
}

// Leading digits plus 1, padded to their count, then the rest: "007b" -> "008b".
std::string Fallback(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
  if (n == 0) return {};
  std::string digits(text.substr(0, n));
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0; --i) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      break;
    }
  }
  if (i < 0) digits.insert(digits.begin(), '1');
  return digits + std::string(text.substr(n));
}

[[noreturn]] void RaiseFormat(std::string_view text) {
  throw EMXTAxisGridError(base::Format(kMsgSpacingFormat, {std::string(text)}));
}

// A label level is kept in a byte: a text outside 0 to 255 is malformed, not wrapped.
int LevelOf(const std::string& item) {
  const int level = base::StrToInt(base::Trim(item));
  if (level < 0 || level > 255) throw base::EConvertError("level " + item);
  return level;
}

}  // namespace

namespace TMXTAxisNumBuilder {

std::string NextAxisNumber(std::string_view text, bool downwards) {
  const auto& rules = NumberRules();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (!MatchesWhole(i, text)) continue;
    std::string result = rules[i].Rule(text, downwards);
    if (!result.empty()) return result;
    break;
  }
  return Fallback(text);
}

void ParseSpacingItem(TMXTAxisList& list, std::string_view text, bool insert, int index) {
  const std::string item = base::Trim(text);
  if (item.empty()) return;
  double spacing = 0;
  int count = 1;
  if (base::IsNumeric(item)) {
    spacing = base::StrToFloat(item);
  } else {
    bool matched = false;
    {
      std::lock_guard lock(gMatcherLock);
      static base::TRegExpr itemPattern(R"(^\d*(\.\d+)?(\d+)?\*[1-9]\d*$)");
      matched = itemPattern.Exec(item);
    }
    if (!matched) RaiseFormat(item);
    const std::size_t star = item.find('*');
    spacing = base::StrToFloat(item.substr(0, star));
    if (!base::TryStrToInt(item.substr(star + 1), count) || count > kMaxAxesPerItem)
      RaiseFormat(item);
  }
  const bool append = list.Count() == 0 || index == 0 || !insert;
  for (int i = 0; i < count; ++i) {
    if (append) {
      list.AddAxis(0, "", spacing, 1);
    } else {
      list.InsertAxis(0, "", spacing, 1, index, true);
    }
  }
}

void ParseSideText(TMXTAxisList& list, int kind, std::string_view text, bool withLevels) {
  const std::vector<std::string> items = base::SplitString(text, ',');
  const std::size_t group = withLevels ? 3 : 2;
  if ((items.size() + 1) % group != 0) RaiseFormat(text);
  try {
    const int firstLevel = withLevels ? LevelOf(items[1]) : 1;
    list.AddAxis(0, items[0], 0, firstLevel);
    for (std::size_t g = group - 1; g + group - 1 < items.size(); g += group) {
      const std::string& spacing = items[g];
      const std::string& name = items[g + 1];
      const int level = withLevels ? LevelOf(items[g + 2]) : 1;
      auto scratch = TMXTAxisFactroy::CreateAxisGrid(kind);
      if (!scratch) RaiseFormat(text);
      scratch->SetAutoFirstAxis(false);
      scratch->BeginUpdate();
      TMXTAxisList& parsed = *scratch->GetAxisList(list.GetSideKind());
      ParseSpacingItem(parsed, spacing, false, 0);
      std::string previous;
      for (int i = 0; i < parsed.Count(); ++i) {
        previous = i == 0 ? name : NextAxisNumber(previous, false);
        auto axis = list.CreateAxis();
        axis->SetRawSpacing(parsed.GetItem(i).GetSpacing());
        axis->SetName(previous);
        axis->SetLevel(level);
        list.Add(std::move(axis));
      }
    }
  } catch (const std::exception&) {
    RaiseFormat(text);
  }
}

}  // namespace TMXTAxisNumBuilder

namespace TMXTAxisFactroy {

namespace {

const char* const kSideTables[4] = {"TopBay", "BottomBay", "LeftDepth", "RightDepth"};
const char* const kSideKeys[4] = {"SKJ", "XKJ", "ZJS", "YJS"};

std::shared_ptr<zeb::IZEBTable> DetailTable(const zeb::IZEBRecord& geo, const char* name) {
  auto table = geo.Table();
  auto db = table ? table->Database() : nullptr;
  return db ? db->TableByName(name) : nullptr;
}

// The field of the detail table that refers to the geometry table.
std::string MasterField(const zeb::IZEBTable& detail, const std::string& masterName) {
  const auto& fields = detail.Schema()->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    auto field = fields.Item(i);
    if (field->Kind() != zeb::TZEBFieldKind::fkForeignKey) continue;
    const std::string& ref = field->Props().RefTableName;
    if (ref == masterName ||
        (ref.size() > masterName.size() &&
         ref.compare(ref.size() - masterName.size() - 1, std::string::npos, "." + masterName) == 0))
      return field->Name();
  }
  return {};
}

struct TBracket {
  std::shared_ptr<zeb::IZEBDatabase> Db;
  explicit TBracket(std::shared_ptr<zeb::IZEBDatabase> db) : Db(std::move(db)) {
    if (Db) Db->BeginUpdate();
  }
  ~TBracket() {
    if (Db) Db->EndUpdate();
  }
};

}  // namespace

std::unique_ptr<TMXTCustomAxisGrid> CreateAxisGrid(int kind) {
  switch (kind) {
    case agk::Ortho:
      return std::make_unique<TMXTOrthoAxisGrid>();
    case agk::Arc:
      return std::make_unique<TMXTArcAxisGrid>();
    case agk::Diagonal:
      return std::make_unique<TMXTDiagonalAxisGrid>();
    default:
      return nullptr;
  }
}

std::unique_ptr<TMXTCustomAxisGrid> CreateGridFromRecord(
    const std::shared_ptr<zeb::IZEBRecord>& geo) {
  if (!geo || !geo->HasField("Type")) return nullptr;
  auto grid = CreateAxisGrid(geo->GetAsInteger("Type"));
  if (!grid) return nullptr;
  grid->SetAutoFirstAxis(false);
  grid->BeginUpdate();
  grid->SetElementID(geo->GetAsInteger("ElementID"));
  if (auto element = geo->Ref("~ElementID")) grid->SetName(element->GetAsString("Description"));
  grid->SetAngle(geo->GetAsFloat("Angle"));
  if (auto* arc = dynamic_cast<TMXTArcAxisGrid*>(grid.get())) {
    arc->SetStartRadius(geo->GetAsFloat("StartRadius"));
    if (geo->HasField("ClockWise")) arc->SetClockWise(geo->GetAsBoolean("ClockWise"));
  }
  if (auto* diagonal = dynamic_cast<TMXTDiagonalAxisGrid*>(grid.get()))
    diagonal->SetIncludedAngle(geo->GetAsFloat("IncludedAngle"));
  grid->SetInsertPoint({geo->GetAsFloat("InsertPtX"), geo->GetAsFloat("InsertPtY")});
  for (int side : grid->GetSides()) {
    auto rows = geo->Detail(kSideTables[side]);
    for (int i = 0; rows && i < rows->Count(); ++i) {
      auto row = rows->Item(i);
      grid->AddAxisToSide(row->GetAsInteger("ID"), side, row->GetAsString("AxisNo"),
                          row->GetAsInteger("Level"), row->GetAsFloat("AxisDist"));
    }
  }
  grid->SetAutoFirstAxis(true);
  grid->EndUpdate();
  return grid;
}

void SaveGridToRecord(const TMXTCustomAxisGrid& grid, const std::shared_ptr<zeb::IZEBRecord>& geo) {
  if (!geo) return;
  auto table = geo->Table();
  TBracket bracket(table ? table->Database() : nullptr);
  geo->SetAsInteger("Type", grid.GetKind());
  geo->SetAsFloat("Angle", grid.GetAngle());
  geo->SetAsFloat("InsertPtX", grid.GetInsertPoint().X);
  geo->SetAsFloat("InsertPtY", grid.GetInsertPoint().Y);
  if (grid.GetKind() == agk::Arc) {
    geo->SetAsFloat("StartRadius", grid.GetStartRadius());
    if (geo->HasField("ClockWise")) geo->SetAsBoolean("ClockWise", grid.GetClockWise());
  }
  if (grid.GetKind() == agk::Diagonal) geo->SetAsFloat("IncludedAngle", grid.GetIncludedAngle());
  const std::string master = table ? table->Name() : std::string();
  for (int side : grid.GetSides()) {
    auto detail = DetailTable(*geo, kSideTables[side]);
    if (!detail) continue;
    if (auto old = geo->Detail(kSideTables[side]); old && old->Count() > 0)
      detail->DeleteRecords(*old);
    const std::string key = MasterField(*detail, master);
    const TMXTAxisList& list = *grid.GetAxisList(side);
    for (int i = 0; i < list.Count(); ++i) {
      const TMXTAxis& axis = list.GetItem(i);
      auto row = detail->NewRecord();
      if (!key.empty()) row->SetAsInteger(key, geo->ID());
      row->SetAsInteger("ID", i);
      row->SetAsFloat("AxisDist", axis.GetDisplaySpacing());
      row->SetAsInteger("Level", axis.GetLevel());
      row->SetAsString("AxisNo", axis.GetName());
      detail->Append(row);
    }
  }
}

namespace {

std::unique_ptr<TMXTCustomAxisGrid> GridFromIni(const base::TIniFile& ini, bool withLevels) {
  constexpr const char* kSection = "AxisData";
  try {
    auto grid = CreateAxisGrid(ini.ReadInteger(kSection, "Type", -1));
    if (!grid) throw EMXTAxisGridError(kMsgBadAxisFile);
    grid->SetAutoFirstAxis(false);
    grid->SetName(ini.ReadString(kSection, "Name", ""));
    grid->SetInsertPoint({ini.ReadFloat(kSection, "IPX", 0), ini.ReadFloat(kSection, "IPY", 0)});
    grid->SetAngle(ini.ReadFloat(kSection, "CrossAngle", 0));
    if (auto* arc = dynamic_cast<TMXTArcAxisGrid*>(grid.get())) {
      arc->SetStartRadius(ini.ReadFloat(kSection, "StartRadius", 0));
      arc->SetClockWise(ini.ReadBool(kSection, "ClockWise", false));
    }
    if (auto* diagonal = dynamic_cast<TMXTDiagonalAxisGrid*>(grid.get()))
      diagonal->SetIncludedAngle(ini.ReadFloat(kSection, "IncludedAngle", 90));
    for (int side : grid->GetSides()) {
      const std::string text = ini.ReadString(kSection, kSideKeys[side], "");
      if (!text.empty())
        TMXTAxisNumBuilder::ParseSideText(*grid->GetAxisList(side), grid->GetKind(), text,
                                          withLevels);
    }
    return grid;
  } catch (const std::exception&) {
    throw EMXTAxisGridError(kMsgBadAxisFile);
  }
}

}  // namespace

std::unique_ptr<TMXTCustomAxisGrid> CreateGridFromIniFile(const std::string& fileName,
                                                          bool withLevels) {
  std::unique_ptr<base::TIniFile> ini;
  try {
    ini = std::make_unique<base::TIniFile>(fileName);
  } catch (const std::exception&) {
    throw EMXTAxisGridError(kMsgBadAxisFile);
  }
  return GridFromIni(*ini, withLevels);
}

std::unique_ptr<TMXTCustomAxisGrid> CreateGridFromIniText(const std::string& text,
                                                          bool withLevels) {
  base::TIniFile ini("");
  try {
    ini.LoadFromString(text);
  } catch (const std::exception&) {
    throw EMXTAxisGridError(kMsgBadAxisFile);
  }
  return GridFromIni(ini, withLevels);
}

}  // namespace TMXTAxisFactroy

}  // namespace mxt
