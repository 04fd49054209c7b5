/*
 * Keeps an ordered list of code and value definitions, converts it to and from text, and splits
 * delimited strings into items. Edits of the list, and of a definition that belongs to one, run
 * through Change, which calls the change hooks and drops the code index. Definitions are shared
 * with callers and point back to their list by a plain pointer, so the list clears that pointer
 * whenever it lets one go. A definition without a list can still be edited on its own.
 */
#include "platform/zeb_classes.h"

#include <algorithm>
#include <utility>

#include "base/encoding.h"
#include "base/str_utils.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {

namespace {

constexpr int kMaxCodeLength = 255;

// Codes are stored as 8-bit GBK text elsewhere, so their limit counts GBK bytes.
std::string CheckedCode(std::string_view code) {
  // Trimmed before measuring, so outer blanks do not count. 127 Chinese characters take 254 GBK
  // bytes and pass; 128 take 256 and raise.
  std::string trimmed = base::Trim(code);
  if (base::GbkLength(trimmed) > kMaxCodeLength)
    ZEBException::RaiseError("字符串长度必须<=255", 27);
  return trimmed;
}

struct TCodeValue {
  std::string Code;
  std::string Value;
};

// Splits at the first "=" only: "A = b=c" gives code "A" and value "b=c". Without "=" the whole
// text is the code and the value is empty.
TCodeValue SplitDefText(std::string_view text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return {CheckedCode(text), {}};
  return {CheckedCode(text.substr(0, eq)), base::Trim(text.substr(eq + 1))};
}

[[noreturn]] void RaiseOutOfRange() {
  ZEBException::RaiseError("下标访问越界", -1);
}

}  // namespace

// The index maps codes to positions, so an edit can make it stale. It is dropped before
// AfterChange, so a lookup made from that hook already sees the new list.
template <class TChange>
void TZEBExtPropDefs::Change(TChange&& change) {
  BeforeChange();
  change();
  ClearIndex();
  AfterChange();
}

// ---- TZEBExtPropDef

void TZEBExtPropDef::SetCode(std::string_view code) {
  // Checked before Change, so a code that is too long raises without the hooks running. Duplicate
  // codes are not noticed here but in BuildIndex.
  std::string checked = CheckedCode(code);
  if (!FOwner) {
    FCode = std::move(checked);
    return;
  }
  FOwner->Change([&] { FCode = std::move(checked); });
}

void TZEBExtPropDef::SetValue(std::string_view value) {
  std::string trimmed = base::Trim(value);
  if (!FOwner) {
    FValue = std::move(trimmed);
    return;
  }
  FOwner->Change([&] { FValue = std::move(trimmed); });
}

std::string TZEBExtPropDef::GetAsText() const {
  return FCode + "=" + FValue;
}

// With an owner this is two separate changes, so the hooks run once for the code and once for the
// value.
void TZEBExtPropDef::SetAsText(std::string_view text) {
  TCodeValue parts = SplitDefText(text);
  SetCode(parts.Code);
  SetValue(parts.Value);
}

// ---- TZEBExtPropDefs

TZEBExtPropDefs::~TZEBExtPropDefs() {
  // Callers may hold definitions longer than the list lives; without this their setters would call
  // into a destroyed owner.
  for (const auto& def : FItems) def->FOwner = nullptr;
}

void TZEBExtPropDefs::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) RaiseOutOfRange();
}

std::shared_ptr<TZEBExtPropDef> TZEBExtPropDefs::CreateDef() {
  return std::make_shared<TZEBExtPropDef>(this);
}

// An index outside the list, such as -1, appends instead of raising. The new definition needs a
// code before BuildIndex can succeed.
std::shared_ptr<IZEBExtPropDef> TZEBExtPropDefs::Insert(int index) {
  std::shared_ptr<TZEBExtPropDef> def;
  Change([&] {
    def = CreateDef();
    def->FOwner = this;
    if (index < 0 || index >= Count()) {
      FItems.push_back(def);
    } else {
      FItems.insert(FItems.begin() + index, def);
    }
  });
  return def;
}

void TZEBExtPropDefs::Delete(int index) {
  // Tested outside Change, so a bad index raises before any hook runs.
  CheckIndex(index);
  Change([&] {
    FItems[index]->FOwner = nullptr;
    FItems.erase(FItems.begin() + index);
  });
}

// toIndex is the final position, counted after the removal: moving 0 to 2 in A, B, C leaves B, C,
// and inserting at 2 gives B, C, A.
void TZEBExtPropDefs::Move(int fromIndex, int toIndex) {
  CheckIndex(fromIndex);
  CheckIndex(toIndex);
  if (fromIndex == toIndex) return;
  Change([&] {
    std::shared_ptr<TZEBExtPropDef> def = std::move(FItems[fromIndex]);
    FItems.erase(FItems.begin() + fromIndex);
    FItems.insert(FItems.begin() + toIndex, std::move(def));
  });
}

void TZEBExtPropDefs::Clear() {
  Change([&] {
    for (const auto& def : FItems) def->FOwner = nullptr;
    FItems.clear();
  });
}

std::shared_ptr<IZEBExtPropDef> TZEBExtPropDefs::Find(std::string_view code) {
  const int index = IndexOf(code);
  return index >= 0 ? FItems[index] : nullptr;
}

// Uses the index when one is built, else scans and returns the first match. Both agree, because
// BuildIndex refuses duplicate codes.
int TZEBExtPropDefs::IndexOf(std::string_view code) {
  if (FIndex) return FIndex->ValueOf(code);
  for (int i = 0; i < Count(); ++i) {
    if (base::SameText(FItems[i]->FCode, code)) return i;
  }
  return -1;
}

std::shared_ptr<IZEBExtPropDef> TZEBExtPropDefs::GetItem(int index) const {
  CheckIndex(index);
  return FItems[index];
}

std::string TZEBExtPropDefs::GetAsText() const {
  std::string text;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    // The blanks around the bar do no harm on reading back, since codes and values are trimmed.
    if (i > 0) text += " | ";
    text += FItems[i]->GetAsText();
  }
  return text;
}

void TZEBExtPropDefs::SetAsText(std::string_view text) {
  const std::vector<std::string> parts = ZEBUtils::SplitToArray(text, '|');
  // Check every part before clearing, so a bad text leaves the list as it was.
  for (const std::string& part : parts) SplitDefText(part);
  Clear();
  for (const std::string& part : parts) Add()->SetAsText(part);
}

// Fills a local index and stores it only when complete. If an empty or repeated code raises, no
// index is left and lookups go on by scanning.
void TZEBExtPropDefs::BuildIndex() {
  ClearIndex();
  // Code lookups ignore letter case with or without the index.
  auto index = std::make_unique<base::TStrKeyHash<int>>(FItems.size() * 2 + 1, false,
                                                        base::TKeyCase::Insensitive);
  for (int i = 0; i < Count(); ++i) {
    const std::string& code = FItems[i]->FCode;
    if (code.empty()) ZEBException::RaiseError("扩展属性代码不能为空", -1);
    // Codes that differ only in letter case count as repeated.
    if (!index->Add(code, i)) ZEBException::RaiseErrorFmt("扩展属性代码[%s]重复", {code}, -1);
  }
  FIndex = std::move(index);
}

void TZEBExtPropDefs::EnsureIndex() {
  if (!FIndex) BuildIndex();
}

// ---- TZEBDelimiterStrings

void TZEBDelimiterStrings::SetText(std::string_view text) {
  constexpr char kQuote = '"';
  // With a comma as delimiter, the text a,"b,c", gives three items before the clean-up below: a,
  // then b,c, then an empty one for the trailing comma.
  FItems.clear();
  std::size_t p = 0;
  // Always false outside BlanksSplit mode, so blanks then stay in the items. In that mode "a b,c"
  // gives a, b and c.
  const auto isBlank = [&](std::size_t at) {
    return FMode == TZEBDelimitMode::BlanksSplit && at < text.size() &&
           static_cast<unsigned char>(text[at]) <= ' ';
  };
  const auto skipBlanks = [&] {
    while (isBlank(p)) ++p;
  };
  skipBlanks();
  while (p < text.size()) {
    std::string item;
    if (text[p] == kQuote) {
      // Quoted item up to the closing quote; "" inside is one quote.
      ++p;
      while (p < text.size()) {
        if (text[p] == kQuote) {
          if (p + 1 < text.size() && text[p + 1] == kQuote) {
            item += kQuote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      // At a delimiter the item is empty and p stays put; the delimiter step below moves on, so
      // "a,,b" gives a, an empty item and b.
      std::size_t end = p;
      while (end < text.size() && text[end] != FDelimiter && !isBlank(end)) ++end;
      item.assign(text.substr(p, end - p));
      p = end;
    }
    FItems.push_back(std::move(item));
    skipBlanks();
    if (p < text.size() && text[p] == FDelimiter) {
      ++p;
      if (p == text.size()) FItems.emplace_back();  // a trailing delimiter ends an empty item
      skipBlanks();
    }
  }
  // Trimming comes first so that items of blanks alone are removed as empty too. It also applies
  // to quoted items.
  if (FTrimItems) {
    for (std::string& item : FItems) item = base::Trim(item);
  }
  if (FRemoveEmpty) std::erase_if(FItems, [](const std::string& item) { return item.empty(); });
}

}  // namespace zeb
