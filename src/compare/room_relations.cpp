/*
 * Keeps which rooms and finishes belong together and which groups of them were matched between
 * sides A and B, and stores both as delimited text in property tables of the comparison model.
 * Callers fill in-memory hashes through the Add methods; Save turns the hashes into field texts
 * and Load parses them back. Every text part is escaped before the separators go in, so splitting
 * comes first and unescaping second. Without a model or the wanted table, loads and saves return
 * without touching the hashes.
 */
#include "compare/room_relations.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/hash_key_generator.h"
#include "engine/model.h"
#include "engine/table.h"

namespace vpq {

namespace {

constexpr char kDatabase[] = "VPQ";
// Field names in the stored table. A table lacking a field is skipped without an error, so a name
// changed here would quietly stop loading and saving that hash.
constexpr char kAFindB[] = "EDOInfosAFindBHash";
constexpr char kBFindA[] = "EDOInfosBFindAHash";
constexpr char kInGroupA[] = "EDOInfoInEDOInfosHashA";
constexpr char kInGroupB[] = "EDOInfoInEDOInfosHashB";

// The code letters are themselves none of the separators, so escaped text contains no raw '#',
// '@', '+' or ','. Any new separator in the stored formats needs an entry here, and '^' must stay
// listed or a caret in the data could be taken for an escape.
constexpr char kEscape = '^';
// Escaped character, and the letter that stands for it after the escape character.
constexpr std::pair<char, char> kEscapes[] = {
    {'^', '^'}, {'#', 'H'}, {'@', 'A'}, {'+', 'P'}, {',', 'C'}};

// Tests one inclusive range, so it relies on the finish types following the room type without
// foreign types in between.
bool IsRoomOrFinish(std::int32_t type) {
  return type >= kRoomElementType && type <= kLastFinishElementType;
}

// The property table of the comparison model; nil when absent.
std::shared_ptr<zeb::IZEBPropTable> PropTable(const std::shared_ptr<zeb::IZEBModel>& model,
                                              const char* name) {
  // A null model gives null too, which the load and save methods treat as nothing to do.
  if (!model) return nullptr;
  return std::dynamic_pointer_cast<zeb::IZEBPropTable>(model->FindTable(kDatabase, name));
}

// Reads a field's text; false when the table lacks the field.
bool ReadField(zeb::IZEBPropTable& props, const std::string& field, std::string& text) {
  // On false, text keeps its earlier content, so callers must test the result before using it.
  if (!dynamic_cast<zeb::IZEBTable&>(props).HasField(field)) return false;
  text = props.ReadText(field);
  return true;
}

void WriteField(zeb::IZEBPropTable& props, const std::string& field, const std::string& text) {
  if (dynamic_cast<zeb::IZEBTable&>(props).HasField(field)) props.WriteText(field, text);
}

// Trimmed, non-empty items of text split at separator.
std::vector<std::string> Items(const std::string& text, char separator) {
  std::vector<std::string> items;
  for (const std::string& item : base::SplitString(text, separator)) {
    std::string trimmed = base::Trim(item);
    if (!trimmed.empty()) items.push_back(std::move(trimmed));
  }
  return items;
}

// One key may carry several values; only a pair whose value is already there is dropped. Repeated
// calls with the same finishes therefore add nothing.
template <class THash, class TKey, class TValue>
void AddPairOnce(THash& hash, const TKey& key, const TValue& value) {
  for (auto* node = hash.FindNode(key); node; node = node->Next)
    if (node->Value == value) return;
  hash.Add(key, value);
}

// Pairs (12,34) and (12,35) become "12,34+12,35"; a key with several values is simply repeated.
// Numbers need no escaping.
std::string IdPairsText(const TVPQIdHash& hash) {
  std::vector<std::string> entries;
  for (const auto& node : hash)
    entries.push_back(std::to_string(node.Key) + "," + std::to_string(node.Value));
  return base::Join(entries, "+");
}

std::string TextPairsText(const TVPQTextHash& hash) {
  std::vector<std::string> entries;
  for (const auto& node : hash)
    entries.push_back(VPQRelationText::Escape(node.Key) + "," +
                      VPQRelationText::Escape(node.Value));
  return base::Join(entries, "+");
}

// Replaces the hash content. Zero doubles as the mark of an unreadable number, so a pair with a
// zero on either side is dropped: "12,34+5+0,7" yields only (12,34).
void ReadIdPairs(const std::string& text, TVPQIdHash& hash) {
  hash.Clear();
  for (const std::string& item : Items(text, '+')) {
    const std::size_t comma = item.find(',');
    const std::string key = item.substr(0, comma);
    const std::string value = comma == std::string::npos ? std::string() : item.substr(comma + 1);
    const int k = base::StrToIntDef(key, 0), v = base::StrToIntDef(value, 0);
    if (k != 0 && v != 0) hash.Add(k, v);
  }
}

// The first raw comma divides key from value, since commas inside the parts are stored as "^C".
// Items without a comma or with an empty part are ignored.
void ReadTextPairs(const std::string& text, TVPQTextHash& hash) {
  hash.Clear();
  for (const std::string& item : Items(text, '+')) {
    const std::size_t comma = item.find(',');
    if (comma == std::string::npos) continue;
    std::string key = VPQRelationText::Unescape(item.substr(0, comma));
    std::string value = VPQRelationText::Unescape(item.substr(comma + 1));
    if (!key.empty() && !value.empty()) hash.Add(std::move(key), std::move(value));
  }
}

}  // namespace

namespace VPQRelationText {

// Works byte by byte: "a,b" becomes "a^Cb" and "^C" becomes "^^C".
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    char code = 0;
    for (const auto& [plain, letter] : kEscapes)
      if (c == plain) code = letter;
    if (code) {
      out += kEscape;
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Scans left to right and consumes both characters of a pair, so "^^C" gives "^C" and not "^,". A
// caret at the end or before an unknown letter is kept as it stands.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char plain = 0;
    if (text[i] == kEscape && i + 1 < text.size())
      for (const auto& [c, letter] : kEscapes)
        if (text[i + 1] == letter) plain = c;
    if (plain) {
      out += plain;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace VPQRelationText

TVPQSavedEDOCompareRelation::TVPQSavedEDOCompareRelation(std::shared_ptr<zeb::IZEBModel> model)
    : FModel(std::move(model)) {}

// The one list of field and hash pairs that Clear, Save and Load share; a further hash added here
// takes part in all three. The pointers lead into this object and must not outlive it.
std::array<std::pair<const char*, TVPQTextHash*>, 4> TVPQSavedEDOCompareRelation::Fields() {
  return {
      {{kAFindB, &FAFindB}, {kBFindA, &FBFindA}, {kInGroupA, &FInGroupA}, {kInGroupB, &FInGroupB}}};
}

void TVPQSavedEDOCompareRelation::Clear() {
  for (const auto& field : Fields()) field.second->Clear();
}

// Room 5 named "Hall" with axis text "X" gives "Hall(5)X"; other element types give "(5)X". These
// texts serve as hash keys, so a changed format would no longer match relations already stored.
std::string TVPQSavedEDOCompareRelation::EdoText(const TVPQRelationEdo& edo) {
  if (edo.ElementType == kRoomElementType)
    return base::Format("%s(%d)%s", {edo.Name, edo.EdoID, edo.AxisText});
  return base::Format("(%d)%s", {edo.EdoID, edo.AxisText});
}

// Joins the texts in group order, dropping repeats as base::SameText judges them. The order
// matters: the same elements listed differently make a different key.
std::string TVPQSavedEDOCompareRelation::GroupText(const std::vector<TVPQRelationEdo>& group) {
  std::vector<std::string> texts;
  for (const auto& edo : group) {
    std::string text = EdoText(edo);
    bool known = false;
    for (const auto& seen : texts) known = known || base::SameText(seen, text);
    if (!known) texts.push_back(std::move(text));
  }
  return base::Join(texts, ";");
}

// Looks at the first element of each group only; AddPair takes that type to stand for the whole
// group.
bool TVPQSavedEDOCompareRelation::CountsPair(std::int32_t firstTypeA, std::int32_t firstTypeB) {
  return IsRoomOrFinish(firstTypeA) && IsRoomOrFinish(firstTypeB);
}

// Records the match in both directions, keyed by group text. An empty group on either side, or a
// first element that is neither room nor finish, leaves everything unchanged.
void TVPQSavedEDOCompareRelation::AddPair(const std::vector<TVPQRelationEdo>& a,
                                          const std::vector<TVPQRelationEdo>& b) {
  if (a.empty() || b.empty()) return;
  if (!CountsPair(a.front().ElementType, b.front().ElementType)) return;
  const std::string groupA = GroupText(a), groupB = GroupText(b);
  // Unlike AddPairOnce, a later value replaces the earlier one, so each of these keys leads to its
  // latest partner.
  auto put = [](TVPQTextHash& hash, const std::string& key, const std::string& value) {
    if (auto* node = hash.FindNode(key)) {
      node->Value = value;
    } else {
      hash.Add(key, value);
    }
  };
  put(FAFindB, groupA, groupB);
  put(FBFindA, groupB, groupA);
  // Only groups of two or more get member entries; for a single element its own text already
  // equals the group text.
  if (a.size() > 1)
    for (const auto& edo : a) put(FInGroupA, EdoText(edo), groupA);
  if (b.size() > 1)
    for (const auto& edo : b) put(FInGroupB, EdoText(edo), groupB);
}

// Writes each hash as "key@value#key@value". An empty hash writes empty text, which clears what
// the field held before.
void TVPQSavedEDOCompareRelation::Save() {
  auto props = PropTable(FModel, kRoomEDOCompareRelationTable);
  if (!props) return;
  for (const auto& [field, hash] : Fields()) {
    std::vector<std::string> entries;
    for (const auto& node : *hash)
      if (!node.Key.empty() && !node.Value.empty())
        entries.push_back(VPQRelationText::Escape(node.Key) + "@" +
                          VPQRelationText::Escape(node.Value));
    WriteField(*props, field, base::Join(entries, "#"));
  }
}

void TVPQSavedEDOCompareRelation::Load() {
  auto props = PropTable(FModel, kRoomEDOCompareRelationTable);
  if (!props) return;
  for (const auto& [field, hash] : Fields()) {
    // Cleared before the field is read, so a missing field leaves this hash empty instead of
    // keeping old entries.
    hash->Clear();
    std::string text;
    if (!ReadField(*props, field, text)) continue;
    for (const std::string& item : Items(text, '#')) {
      const std::size_t at = item.find('@');
      if (at == std::string::npos) continue;
      // The value ends at a second '@' if there is one: "k@v@x" loads as k and v.
      const std::size_t end = item.find('@', at + 1);
      std::string key = VPQRelationText::Unescape(item.substr(0, at));
      std::string value = VPQRelationText::Unescape(
          item.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
      // The first occurrence of a key wins.
      if (!key.empty() && !value.empty()) hash->Add(std::move(key), std::move(value));
    }
  }
}

TVPQRoomFinishRelation::TVPQRoomFinishRelation(std::shared_ptr<zeb::IZEBModel> model)
    : FModel(std::move(model)) {}

void TVPQRoomFinishRelation::Clear() {
  for (TSide* side : {&FA, &FB}) {
    side->FinishRoom.Clear();
    side->FinishRoomEnt.Clear();
    side->RoomHasFinishEnt.Clear();
    side->FinishEntHasEdos.Clear();
    side->RoomIDHasFinishIDs.Clear();
  }
}

// Reads four hashes per side, with "A" for the audited side and "B" for the other appended to the
// field name. A hash whose field is missing keeps its present content.
void TVPQRoomFinishRelation::LoadFinishRoom() {
  auto props = PropTable(FModel, kFinishRoomRelationTable);
  if (!props) return;
  for (const bool isAudit : {true, false}) {
    const std::string side = isAudit ? "A" : "B";
    TSide& s = Side(isAudit);
    std::string text;
    for (const auto& [field, hash] : {std::pair{"FinishRoomRelationHash", &s.FinishRoom},
                                      std::pair{"FinishRoomEntRelationHash", &s.FinishRoomEnt}})
      if (ReadField(*props, field + side, text)) ReadIdPairs(text, *hash);
    for (const auto& [field, hash] : {std::pair{"RoomHasFinishEntHash", &s.RoomHasFinishEnt},
                                      std::pair{"FinishEntHasEdosHash", &s.FinishEntHasEdos}})
      if (ReadField(*props, field + side, text)) ReadTextPairs(text, *hash);
  }
}

// Field names and the choice of id or text format must match LoadFinishRoom, or the entries will
// not load again.
void TVPQRoomFinishRelation::SaveFinishRoom() {
  auto props = PropTable(FModel, kFinishRoomRelationTable);
  if (!props) return;
  for (const bool isAudit : {true, false}) {
    const std::string side = isAudit ? "A" : "B";
    TSide& s = Side(isAudit);
    WriteField(*props, "FinishRoomRelationHash" + side, IdPairsText(s.FinishRoom));
    WriteField(*props, "FinishRoomEntRelationHash" + side, IdPairsText(s.FinishRoomEnt));
    WriteField(*props, "RoomHasFinishEntHash" + side, TextPairsText(s.RoomHasFinishEnt));
    WriteField(*props, "FinishEntHasEdosHash" + side, TextPairsText(s.FinishEntHasEdos));
  }
}

// This hash has a table of its own, so it loads and saves independently of the other four.
void TVPQRoomFinishRelation::LoadRoomFinishIDs() {
  auto props = PropTable(FModel, kRoomIDHasFinishIDsTable);
  if (!props) return;
  std::string text;
  for (const bool isAudit : {true, false})
    if (ReadField(*props, std::string("RoomIDHasFinishIDsHash") + (isAudit ? "A" : "B"), text))
      ReadIdPairs(text, Side(isAudit).RoomIDHasFinishIDs);
}

void TVPQRoomFinishRelation::SaveRoomFinishIDs() {
  auto props = PropTable(FModel, kRoomIDHasFinishIDsTable);
  if (!props) return;
  for (const bool isAudit : {true, false})
    WriteField(*props, std::string("RoomIDHasFinishIDsHash") + (isAudit ? "A" : "B"),
               IdPairsText(Side(isAudit).RoomIDHasFinishIDs));
}

// Builds a two-step lookup. Room and element type lead to the finishes' display texts with element
// ids; room, type and display text then lead to the EdoIDs. Finishes with equal display text in
// one room and type share the second key, whatever their element id.
void TVPQRoomFinishRelation::AddRoomFinishes(bool isAudit, std::int32_t roomEdoID,
                                             const std::vector<TVPQRoomFinish>& finishes) {
  TSide& side = Side(isAudit);
  for (const auto& finish : finishes) {
    AddPairOnce(side.RoomHasFinishEnt, TVPQHashKeyGenerator::IdsKey(roomEdoID, finish.ElementType),
                TVPQHashKeyGenerator::TextIdKey(finish.DisplayText, finish.ElementID));
    AddPairOnce(side.FinishEntHasEdos,
                TVPQHashKeyGenerator::IdsTextKey(roomEdoID, finish.ElementType, finish.DisplayText),
                std::to_string(finish.EdoID));
  }
}

// Fills only the direct id hash, which AddRoomFinishes does not touch; a caller needing both
// lookups must call both.
void TVPQRoomFinishRelation::AddRoomFinishIDs(bool isAudit, std::int32_t roomEdoID,
                                              const std::vector<TVPQRoomFinish>& finishes) {
  for (const auto& finish : finishes)
    AddPairOnce(Side(isAudit).RoomIDHasFinishIDs, roomEdoID, finish.EdoID);
}

}  // namespace vpq
