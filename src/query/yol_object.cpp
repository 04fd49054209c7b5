/*
 * Builds, copies, searches and prints the tree of nodes that a YOL script is parsed into. Create
 * makes a node, sets its owner and runs Initialize before Parse; a list's ParseItems cuts its text
 * at separators and calls Create for the pieces, so the tree grows downwards while offset carries
 * the script position along. Lookups of variables and functions run the other way, from a node up
 * through its owners. A list owns its items, while an item knows its owner by a plain pointer that
 * Insert sets and Extract resets. The base Parse and Assign clear the node, so an override calls
 * them first and fills its own fields afterwards.
 */
#include "query/yol_object.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "base/format.h"
#include "base/str_utils.h"
#include "platform/text_parser.h"
#include "platform/zeb_utils.h"
#include "query/yol_exception.h"
#include "query/yol_expr_statement.h"

namespace query {

namespace {

// Incremented before use, so the first node gets id 1. It is atomic so that nodes made on
// different threads still get distinct ids, which TYOLMapInfos relies on for its keys.
std::atomic<std::uint64_t> gYOLObjectSerial{0};

// Characters of code 32 or less at the start of text.
int ObjectLeadingBlanks(std::string_view text) {
  int count = 0;
  // The cast to unsigned char matters for UTF-8: where char is signed, the bytes of a Chinese
  // character are negative and would count as blanks.
  while (count < static_cast<int>(text.size()) &&
         static_cast<unsigned char>(text[static_cast<std::size_t>(count)]) <= 32) {
    ++count;
  }
  return count;
}

// Overrides of Assign call this before the base Assign clears the target, so a source of the wrong
// class throws while the target still has its content.
template <class T>
const T& ObjectSourceAs(const TYOLObject& source) {
  const auto* typed = dynamic_cast<const T*>(&source);
  if (!typed) throw std::invalid_argument("TYOLObject::Assign: source of another class");
  return *typed;
}

}  // namespace

// ---- name tables --------------------------------------------------------------------------

void TYOLTextMap::Set(std::string_view name, std::string text) {
  if (auto* node = FHash.FindNode(name)) {
    node->Value = std::move(text);
  } else {
    FHash.Add(name, std::move(text));
  }
}

// Null means the name was never set, which a caller can tell apart from a name set to empty text.
const std::string* TYOLTextMap::Find(std::string_view name) const {
  const auto* node = FHash.FindNode(name);
  return node ? &node->Value : nullptr;
}

bool TYOLNameSet::Add(std::string_view name) {
  // The hash refuses a name it already has, so FNames lists each name once, in the order and
  // spelling of its first Add.
  if (!FHash.Add(name, 0)) return false;
  FNames.emplace_back(name);
  return true;
}

// ---- TYOLObject ---------------------------------------------------------------------------

TYOLObject::TYOLObject() : FId(++gYOLObjectSerial) {}

// The owner is set before Parse so that code running during the parse can already look upwards.
// Initialize comes before Parse because a node such as TYOLField makes its parts there. Empty text
// skips Parse and leaves the node as Initialize made it.
std::unique_ptr<TYOLObject> TYOLObject::Create(TYOLObjectClass cls, TYOLObject* owner,
                                               std::string_view text, int offset,
                                               TYOLMapInfos* map) {
  std::unique_ptr<TYOLObject> node = cls();
  node->FOwner = owner;
  node->Initialize(map);
  if (!text.empty()) node->Parse(text, map, offset);
  return node;
}

// The copy gets an id of its own and no map entry, so positions recorded for the source are not
// found through it. It also has no owner until a list inserts it.
std::unique_ptr<TYOLObject> TYOLObject::Clone(const TYOLObject& source) {
  std::unique_ptr<TYOLObject> node = source.NewInstance();
  node->Initialize(nullptr);
  node->Assign(source);
  return node;
}

void TYOLObject::Initialize(TYOLMapInfos* map) {
  if (map) map->Register(*this);
}

void TYOLObject::CollectVariables(std::vector<std::string>&) const {}

void TYOLObject::CollectFunctions(TYOLNameSet&) const {}

void TYOLObject::ApplyConstants(const TYOLConstants&, TYOLConstants&) {}

void TYOLObject::RenameVariables(const TYOLNameMap&) {}

bool TYOLObject::UsesMacros() const {
  return false;
}

// Leaving stop false tells the scope search to go on with the owner; a node that ends a scope sets
// it to true.
bool TYOLObject::IsSymbolVariable(std::string_view, bool& stop) const {
  stop = false;
  return false;
}

const TYOLObject* TYOLObject::FindVariable(std::string_view, bool& stop) const {
  stop = false;
  return nullptr;
}

std::shared_ptr<zeb::IXIRFunction> TYOLObject::FindFunction(const std::string& baseDir,
                                                            const std::string& name,
                                                            const TYOLObject*) const {
  // Passes the request up one owner at a time, handing over this so the owner can tell which child
  // asks. A root that does not override it answers null.
  return FOwner ? FOwner->FindFunction(baseDir, name, this) : nullptr;
}

void TYOLObject::ExpandIncludes(TYOLIncludeLoader&, const std::string&) {}

void TYOLObject::CollectIncludes(TYOLIncludeLoader&, const std::string&, const std::string&) {}

void TYOLObject::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  Clear();
  // offset is the script position of the first byte of text, so leading blanks are added to reach
  // the node itself: text "  A" at offset 10 records 12.
  SetPosition(map, {}, offset + ObjectLeadingBlanks(text));
}

void TYOLObject::Check(const std::string&, TYOLFunctionModel*, const TYOLMapInfos*) const {}

// Clear is virtual, so this empties the fields of the derived class too. That is why overrides
// return early for self-assignment: otherwise the source would be wiped before it is copied.
void TYOLObject::Assign(const TYOLObject&) {
  Clear();
}

void TYOLObject::Clear() {}

void TYOLObject::SetPosition(TYOLMapInfos* map, std::string_view name, int position) const {
  if (!map) return;
  TYOLMapInfo* info = map->Find(*this);
  // Registering only when Find gives nothing keeps the parts recorded earlier, since Register
  // would replace them with a fresh entry.
  if (!info) info = &map->Register(*this);
  info->SetPosition(name, position);
}

int TYOLObject::GetPosition(const TYOLMapInfos* map, std::string_view name) const {
  if (!map) return 0;
  const TYOLMapInfo* info = map->Find(*this);
  return info ? info->GetPosition(name) : 0;
}

// Starts at this node itself and walks up through the owners. A node that knows the name wins even
// if it also sets stop; names without a leading "@" are refused at once.
bool TYOLObject::IsSymbolVariableInScope(std::string_view name) const {
  if (name.empty() || name.front() != '@') return false;
  for (const TYOLObject* node = this; node; node = node->FOwner) {
    bool stop = false;
    if (node->IsSymbolVariable(name, stop)) return true;
    if (stop) return false;
  }
  return false;
}

const TYOLObject* TYOLObject::FindVariableInScope(std::string_view name) const {
  if (name.empty() || name.front() != '@') return nullptr;
  for (const TYOLObject* node = this; node; node = node->FOwner) {
    bool stop = false;
    const TYOLObject* found = node->FindVariable(name, stop);
    // A stop without a find ends the search with null, so a variable of the same name further out
    // stays hidden.
    if (found || stop) return found;
  }
  return nullptr;
}

// ---- TYOLObjectList -----------------------------------------------------------------------

void TYOLObjectList::CheckIndex(int index, bool allowEnd) const {
  // An insertion may also go behind the last item: with 3 items it accepts 0 to 3, while other
  // accesses accept 0 to 2.
  const int limit = allowEnd ? Count() : Count() - 1;
  if (index < 0 || index > limit) throw std::out_of_range("TYOLObjectList: index out of range");
}

// Takes ownership of item and becomes its owner; index -1 appends. The index is checked before the
// list changes, so a bad one leaves the list as it was.
void TYOLObjectList::Insert(int index, std::unique_ptr<TYOLObject> item) {
  if (!item) throw std::invalid_argument("TYOLObjectList::Insert: no item");
  if (index == -1) index = Count();
  CheckIndex(index, true);
  item->SetOwner(this);
  FItems.insert(FItems.begin() + index, std::move(item));
}

bool TYOLObjectList::ClearItems() {
  if (FItems.empty()) return false;
  FItems.clear();
  return true;
}

void TYOLObjectList::Delete(int index) {
  CheckIndex(index, false);
  FItems.erase(FItems.begin() + index);
}

// Hands ownership to the caller and cuts the link to this list. If item is not in the list, Index
// is negative and nothing is removed.
TYOLExtracted TYOLObjectList::Extract(const TYOLObject* item) {
  TYOLExtracted result;
  result.Index = IndexOf(item);
  if (result.Index < 0) return result;
  result.Item = std::move(FItems[static_cast<std::size_t>(result.Index)]);
  FItems.erase(FItems.begin() + result.Index);
  result.Item->SetOwner(nullptr);
  return result;
}

int TYOLObjectList::IndexOf(const TYOLObject* item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == item) return static_cast<int>(i);
  }
  return -1;
}

void TYOLObjectList::ParseItems(std::string_view text, TYOLMapInfos* map, TYOLObjectClass cls,
                                int offset) {
  if (base::IsEmpty(text)) return;
  const std::string source(text);
  const char separator = GetSeparator();
  // Only the right end is trimmed: leading blanks must stay so that offset + start - 1 matches the
  // first byte of the segment, and Parse then skips them. With "a, b" at offset 10 the second
  // segment is " b" at 12, and its node records 13. Blank segments make no item, so "a,,b" gives
  // two.
  auto addSegment = [&](int start, int end) {  // 1-based, end exclusive
    std::string segment = base::TrimRight(std::string_view(source).substr(
        static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start)));
    if (base::IsEmpty(segment)) return;
    Add(Create(cls, this, segment, offset + start - 1, map));
  };
  int segmentStart = 1;
  // Without a separator the loop is skipped and the whole text becomes a single item.
  if (separator != '\0') {
    zeb::TMirokTextParser parser(source);
    parser.SetParenthesesAsToken(true);
    parser.SetBracketsAsToken(true);
    parser.SetSkipComments(true);
    for (;;) {
      parser.NextToken();
      if (parser.GetTokenKind() == zeb::TTokenKind::EndOfText) break;
      if (parser.GetTokenKind() != zeb::TTokenKind::Delimiter) continue;
      if (source[static_cast<std::size_t>(parser.GetTokenStart() - 1)] != separator) continue;
      addSegment(segmentStart, parser.GetTokenStart());
      segmentStart = parser.GetTokenEnd() + 1;
    }
  }
  // The last segment has no separator behind it, so it is added here; the end is exclusive, hence
  // size + 1.
  addSegment(segmentStart, static_cast<int>(source.size()) + 1);
}

std::string TYOLObjectList::JoinText(char separator, int indent) const {
  if (FItems.empty()) return {};
  const bool separateLines = ItemsOnSeparateLines();
  std::string text = FItems.front()->GetText(indent);
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    if (separator != '\0') text += separator;
    if (separateLines) {
      text += "\r\n";
      text += FItems[i]->GetText(indent);
    } else {
      // Indent 1 supplies the single blank after the separator, so items a and b with "," print as
      // "a, b". Items on separate lines use the caller's indent instead.
      text += FItems[i]->GetText(1);
    }
  }
  return text;
}

void TYOLObjectList::CollectVariables(std::vector<std::string>& list) const {
  TYOLObject::CollectVariables(list);
  for (const auto& item : FItems) item->CollectVariables(list);
}

void TYOLObjectList::CollectFunctions(TYOLNameSet& names) const {
  TYOLObject::CollectFunctions(names);
  for (const auto& item : FItems) item->CollectFunctions(names);
}

void TYOLObjectList::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  TYOLObject::ApplyConstants(outerConsts, consts);
  // The items share one consts in list order, so whatever one item changes there is what the next
  // one receives.
  for (const auto& item : FItems) item->ApplyConstants(outerConsts, consts);
}

void TYOLObjectList::RenameVariables(const TYOLNameMap& nameMap) {
  TYOLObject::RenameVariables(nameMap);
  for (const auto& item : FItems) item->RenameVariables(nameMap);
}

bool TYOLObjectList::UsesMacros() const {
  for (const auto& item : FItems) {
    if (item->UsesMacros()) return true;
  }
  return false;
}

std::string TYOLObjectList::GetText(int indent) const {
  return JoinText(GetSeparator(), indent);
}

void TYOLObjectList::Check(const std::string& context, TYOLFunctionModel* model,
                           const TYOLMapInfos* map) const {
  TYOLObject::Check(context, model, map);
  for (const auto& item : FItems) item->Check(context, model, map);
}

void TYOLObjectList::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& list = ObjectSourceAs<TYOLObjectList>(source);
  TYOLObject::Assign(source);
  // Items are cloned rather than shared because each list is the sole owner of its items.
  for (const auto& item : list.FItems) Add(Clone(*item));
}

void TYOLObjectList::Clear() {
  ClearItems();
  TYOLObject::Clear();
}

// ---- statements ---------------------------------------------------------------------------

void TYOLFixedStatement::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLStatement::Parse(text, map, offset);
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(false);
  parser.SetBracketsAsToken(false);
  parser.SetSkipComments(true);
  const std::string word = parser.NextToken();
  const std::string keyword = GetKeyword();
  // Positions from the parser are 1-based within text, so offset - 1 is added to place the error
  // in the script: a word at 3 in a text at offset 20 is reported at 22.
  if (!base::SameText(word, keyword)) {
    throw EYOLException(base::Format("非法YOL语句[%s]", {base::Trim(text)}),
                        offset + parser.GetTokenStart() - 1);
  }
  // Taken before the next NextToken call moves the parser on, so the error points right behind the
  // keyword, where the semicolon belongs, and not at the surplus text.
  const int behind = offset + parser.GetTokenEnd();
  parser.NextToken();
  if (parser.GetTokenKind() != zeb::TTokenKind::EndOfText) {
    throw EYOLException(keyword + "语句后缺分号", behind);
  }
}

std::string TYOLFixedStatement::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + GetKeyword();
}

std::unique_ptr<TYOLTokens> TYOLStatement::CreateHeaderTokens(std::string_view, int) const {
  return nullptr;
}

// ---- TYOLString, TYOLStrings --------------------------------------------------------------

void TYOLString::SetText(std::string_view text) {
  FText = base::Trim(text);
}

void TYOLString::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  SetText(text);
}

std::string TYOLString::GetText(int indent) const {
  return zeb::ZEBUtils::Spaces(indent) + FText;
}

void TYOLString::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& string = ObjectSourceAs<TYOLString>(source);
  TYOLObject::Assign(source);
  FText = string.FText;
}

void TYOLString::Clear() {
  FText.clear();
  TYOLObject::Clear();
}

void TYOLStrings::AddString(std::string_view text) {
  InsertString(-1, text);
}

void TYOLStrings::InsertString(int index, std::string_view text) {
  // Empty text makes Create skip Parse, and without a map no position is recorded; the text is
  // then set directly, so it is not split at separators.
  auto item = Create<TYOLString>(this, {}, 0, nullptr);
  item->SetText(text);
  Insert(index, std::move(item));
}

void TYOLStrings::AddStrings(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) AddString(line);
}

const std::string& TYOLStrings::Text(int index) const {
  return ItemAs<TYOLString>(index)->Text();
}

void TYOLStrings::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  // The base Parse has to run first: it clears the old items, and after ParseItems it would throw
  // away the new ones.
  ParseItems(text, map, &YOLClassOf<TYOLString>, offset);
}

// ---- TYOLKeyValueItem, TYOLKeyValueItems --------------------------------------------------

void TYOLKeyValueItem::SetKey(std::string_view key) {
  FKey = base::Trim(key);
}

void TYOLKeyValueItem::SetValue(std::string_view value) {
  FValue = base::Trim(value);
}

void TYOLKeyValueItem::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObject::Parse(text, map, offset);
  const std::string source(text);
  zeb::TMirokTextParser parser(source);
  parser.SetParenthesesAsToken(true);
  parser.SetBracketsAsToken(true);
  parser.SetSkipComments(true);
  for (;;) {
    parser.NextToken();
    if (parser.GetTokenKind() == zeb::TTokenKind::EndOfText) break;
    // The first "=" delimiter splits the text and the rest belongs to the value: "a = b = c" gives
    // key "a" and value "b = c". Without one, the whole text is the key and the value is empty.
    if (parser.GetTokenKind() == zeb::TTokenKind::Delimiter && parser.GetToken() == "=") {
      const auto at = static_cast<std::size_t>(parser.GetTokenStart() - 1);
      SetKey(std::string_view(source).substr(0, at));
      SetValue(std::string_view(source).substr(at + 1));
      return;
    }
  }
  SetKey(source);
  FValue.clear();
}

std::string TYOLKeyValueItem::GetText(int indent) const {
  std::string text = zeb::ZEBUtils::Spaces(indent) + FKey;
  // An empty value drops the "=" as well, so an item parsed from "a=" prints as "a".
  if (!FValue.empty()) text += "=" + FValue;
  return text;
}

void TYOLKeyValueItem::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& item = ObjectSourceAs<TYOLKeyValueItem>(source);
  TYOLObject::Assign(source);
  FKey = item.FKey;
  FValue = item.FValue;
}

void TYOLKeyValueItem::Clear() {
  FKey.clear();
  FValue.clear();
  TYOLObject::Clear();
}

TYOLKeyValueItem* TYOLKeyValueItems::FindKey(std::string_view key) const {
  return FKeys.ValueOf(key, nullptr);
}

void TYOLKeyValueItems::Renumber(int from) {
  for (int i = std::max(from, 0); i < Count(); ++i) KeyValueItem(i)->FIndex = i;
}

// Must run while item is still in the list. If item is the one FKeys points to, the key passes to
// the next holder in list order: with k=1, m=2, k=3, releasing the first makes FindKey give k=3.
// For a duplicate that FKeys does not point to, nothing changes.
void TYOLKeyValueItems::ReleaseKey(const TYOLKeyValueItem& item) {
  if (FKeys.ValueOf(item.Key(), nullptr) != &item) return;
  FKeys.Remove(item.Key());
  for (int i = 0; i < Count(); ++i) {
    TYOLKeyValueItem* other = KeyValueItem(i);
    if (other != &item && base::SameText(other->Key(), item.Key())) {
      FKeys.Add(other->Key(), other);
      return;
    }
  }
}

void TYOLKeyValueItems::Insert(int index, std::unique_ptr<TYOLObject> item) {
  auto* keyValue = dynamic_cast<TYOLKeyValueItem*>(item.get());
  if (!keyValue) throw std::invalid_argument("TYOLKeyValueItems::Insert: not a key/value item");
  // Resolved here so that Renumber below starts at the new item instead of going through the whole
  // list.
  if (index == -1) index = Count();
  const bool added = FKeys.Add(keyValue->Key(), keyValue);
  try {
    TYOLObjectList::Insert(index, std::move(item));
  } catch (...) {
    if (added) FKeys.Remove(keyValue->Key());
    throw;
  }
  Renumber(index);
}

bool TYOLKeyValueItems::ClearItems() {
  // FKeys holds plain pointers to the items, so it is emptied before the base destroys them.
  FKeys.Clear();
  return TYOLObjectList::ClearItems();
}

void TYOLKeyValueItems::Delete(int index) {
  CheckIndex(index, false);
  // The key is released before the item is destroyed, because ReleaseKey reads the item's key; the
  // items behind it get their new numbers only after the removal.
  ReleaseKey(*KeyValueItem(index));
  TYOLObjectList::Delete(index);
  Renumber(index);
}

TYOLExtracted TYOLKeyValueItems::Extract(const TYOLObject* item) {
  const int index = IndexOf(item);
  if (index < 0) return {};
  ReleaseKey(*KeyValueItem(index));
  TYOLExtracted result = TYOLObjectList::Extract(item);
  // The cast holds because Insert admits nothing but TYOLKeyValueItem. An FIndex of -1 marks an
  // item that is in no list.
  static_cast<TYOLKeyValueItem*>(result.Item.get())->FIndex = -1;
  Renumber(index);
  return result;
}

void TYOLKeyValueItems::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  ParseItems(text, map, &YOLClassOf<TYOLKeyValueItem>, offset);
}

// ---- TYOLField ----------------------------------------------------------------------------

TYOLField::TYOLField() = default;
TYOLField::~TYOLField() = default;

void TYOLField::SetFieldName(std::string_view name) {
  FFieldName = base::Trim(name);
}

void TYOLField::SetSourceFieldName(std::string_view name) {
  FSourceFieldName = base::Trim(name);
}

// True when there is an expression and the field's name differs from the source field's: "a + b"
// named Total with no source name counts, a field that keeps its source name does not.
bool TYOLField::IsRenamedExpression() const {
  return !FExpr->Text().empty() && !FFieldName.empty() &&
         !base::SameText(FFieldName, FSourceFieldName);
}

void TYOLField::Initialize(TYOLMapInfos* map) {
  TYOLObject::Initialize(map);
  // The other methods use FExpr without a null check, so a field has to be made through Create or
  // Clone, which both run Initialize. With the field as its owner, the expression can look up
  // names through it.
  FExpr = Create<TYOLExprStatement>(this, {}, 0, map);
}

void TYOLField::CollectVariables(std::vector<std::string>& list) const {
  FExpr->CollectVariables(list);
}

void TYOLField::CollectFunctions(TYOLNameSet& names) const {
  FExpr->CollectFunctions(names);
}

void TYOLField::ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) {
  FExpr->ApplyConstants(outerConsts, consts);
}

void TYOLField::RenameVariables(const TYOLNameMap& nameMap) {
  FExpr->RenameVariables(nameMap);
}

bool TYOLField::UsesMacros() const {
  return FExpr->UsesMacros();
}

void TYOLField::Check(const std::string& context, TYOLFunctionModel* model,
                      const TYOLMapInfos* map) const {
  CheckFieldName(FFieldName, GetPosition(map, "FieldName"));
  FExpr->Check(context, model, map);
}

void TYOLField::Assign(const TYOLObject& source) {
  if (&source == this) return;
  const auto& field = ObjectSourceAs<TYOLField>(source);
  TYOLObject::Assign(source);
  FFieldName = field.FFieldName;
  FSourceFieldName = field.FSourceFieldName;
  // Copies into the existing expression node, which keeps its own id and its link to this field.
  FExpr->Assign(*field.FExpr);
}

void TYOLField::Clear() {
  FFieldName.clear();
  FSourceFieldName.clear();
  // FExpr is null until Initialize has run, so a Clear before that must not touch it.
  if (FExpr) FExpr->Clear();
  TYOLObject::Clear();
}

// ---- TYOLTokens ---------------------------------------------------------------------------

TYOLToken& TYOLTokens::Add(std::string_view name, int startPos, int textPos) {
  // Tokens are held by pointer, so the returned reference stays valid when the vector grows.
  // FIndex has to equal the place in FItems, because GetClauseText uses it to find the following
  // token.
  auto token = std::make_unique<TYOLToken>();
  token->FTokens = this;
  token->FName = base::UpperCase(name);
  token->FStartPos = startPos;
  token->FTextPos = textPos;
  token->FIndex = Count();
  FItems.push_back(std::move(token));
  return *FItems.back();
}

void TYOLTokens::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TYOLTokens: index out of range");
  FItems.erase(FItems.begin() + index);
  // Closes the gap in the numbering. The clause before the deleted token now reaches to the token
  // after it.
  for (int i = index; i < Count(); ++i) FItems[static_cast<std::size_t>(i)]->FIndex = i;
}

TYOLToken* TYOLTokens::Find(std::string_view name) const {
  for (const auto& token : FItems) {
    if (base::SameText(token->FName, name)) return token.get();
  }
  return nullptr;
}

std::string TYOLTokens::GetClauseText(std::string_view text, std::string_view name,
                                      int offset) const {
  const TYOLToken* token = Find(name);
  if (!token) return {};
  // offset is the script position of the first byte of text. For "SELECT a FROM b" at offset 101,
  // with SELECT's text at 107 and FROM starting at 110, start is 7 and end is 10, which trims to
  // "a".
  const int size = static_cast<int>(text.size());
  // Positions into text, 1-based; the end is exclusive.
  const int start = std::clamp(token->FTextPos - offset + 1, 1, size + 1);
  // The last token's clause runs to the end of text. For the others, the lower bound start keeps
  // the length from going negative when the next token in the list starts earlier; the clause is
  // then empty.
  int end = size + 1;
  if (token->FIndex + 1 < Count()) {
    end = std::clamp(Item(token->FIndex + 1).FStartPos - offset + 1, start, size + 1);
  }
  return base::Trim(
      text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start)));
}

}  // namespace query
