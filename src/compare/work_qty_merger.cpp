/*
 * Merges several bill or norm work rows of the comparison pool into one, splits them again, and
 * stores the groups in the model so that they can be re-applied. A pool merge works on the
 * drawn-element rows: it flags the members' rows as merged away, adds combined copies beside them
 * and rebuilds the upper rows from the result. A recorded merge then carries remarks, confirmed
 * values and attachments over to the merged key and writes the key relations last. A split uses
 * those relations to find the rows to show again. Report rows are grouped from the same relations
 * in a separate pass that leaves the pool as it is.
 */
#include "compare/work_qty_merger.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/collect_calc.h"
#include "compare/confirm_value_loader.h"
#include "compare/match_keys.h"
#include "compare/work_row_kinds.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/xir_literal.h"

namespace vpq {

namespace {

constexpr char kLineBreak[] = "\r\n";

// The value goes through QuoteText because work keys are free text and have to arrive in the
// condition as one literal. Callers test the result for null before using it.
std::shared_ptr<zeb::IZEBRecordList> RowsWhere(const zeb::IZEBTable& table,
                                               const std::string& field, const std::string& value) {
  return table.Select(base::Format("%s = %s", {field, zeb::QuoteText(value)}));
}

// The record key rewritten for the merged row, with the label of the member it belongs to;
// none when the record is not carried.
struct TCarried {
  std::string Key;
  std::string Label;
};
// Looks for a member's key anywhere inside the record key, and the first member in list order that
// matches decides the outcome. With member "K1" and merged key "K1/K2", the record key "K1"
// becomes "K1/K2".
std::optional<TCarried> CarriedKey(const std::string& recordKey, const std::string& mergedKey,
                                   const std::vector<TVPQMergeMember>& members) {
  for (const auto& member : members) {
    if (member.Key.empty()) continue;
    const auto at = recordKey.find(member.Key);
    if (at == std::string::npos) continue;
    // The merged key itself contains its members' keys, so without this test a record already
    // stored under "K1/K2" would be rewritten to "K1/K2/K2". Record keys with more words than the
    // merged key are not carried either.
    if (base::SameText(recordKey, mergedKey) ||
        base::WordCount(recordKey) > base::WordCount(mergedKey))
      return std::nullopt;
    std::string key = recordKey;
    key.replace(at, member.Key.size(), mergedKey);
    return TCarried{key, base::Format("%s(%s)", {member.Code, member.Description})};
  }
  return std::nullopt;
}

// Blank entries are dropped and the rest trimmed, so "3, 5,,7" gives 3, 5 and 7. Duplicates stay
// in; the callers filter them.
std::vector<std::string> SplitIds(const std::string& text) {
  std::vector<std::string> ids;
  for (auto& id : base::SplitString(text, ',')) {
    id = base::Trim(id);
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

// Does nothing when the table or its RefCount field is absent, the id is not a number, or no file
// has that id. Call it once per id newly added to a list, so that the count follows the
// references.
void RaiseRefCount(zeb::IZEBModel& model, const std::string& id) {
  auto files = model.FindTable("AttachFile");
  std::int32_t number = 0;
  if (!files || !files->HasField("RefCount") || !base::TryStrToInt(id, number)) return;
  if (auto file = files->ByID(number))
    file->SetAsInteger("RefCount", file->GetAsInteger("RefCount") + 1);
}

// Works in two passes: the first gathers the attachment ids per rewritten key, the second writes
// them. Rows appended by the second pass are therefore never read as sources. The members' own
// attachment rows stay unchanged, which is why the files gain a reference instead of having it
// moved.
void CarryAttachments(zeb::IZEBModel& model, const char* tableName, const std::string& mergedKey,
                      const std::vector<TVPQMergeMember>& members) {
  auto table = ComparisonTable(model, tableName);
  std::map<std::string, std::vector<std::string>> lists;
  // The map sorts by key, so this list keeps the order in which the keys were first met.
  std::vector<std::string> order;
  for (int i = table->Count() - 1; i >= 0; --i) {
    auto record = table->Item(i);
    const std::string value = record->GetAsString("AttachValue");
    if (base::Trim(value).empty()) continue;
    auto carried = CarriedKey(record->GetAsString("AttachKey"), mergedKey, members);
    if (!carried) continue;
    auto [it, isNew] = lists.try_emplace(carried->Key);
    if (isNew) order.push_back(carried->Key);
    for (const auto& id : SplitIds(value))
      if (std::find(it->second.begin(), it->second.end(), id) == it->second.end())
        it->second.push_back(id);
  }
  for (const auto& key : order) {
    const auto& ids = lists[key];
    auto rows = RowsWhere(*table, "AttachKey", key);
    std::vector<std::string> added;
    // Just one existing row is extended in place; with none or several, a new row is appended. For
    // a stored "3,5" and gathered ids 5 and 7 the value becomes "3,5,7", and only 7 has its
    // reference count raised.
    if (rows && rows->Count() == 1) {
      auto record = rows->Item(0);
      auto present = SplitIds(record->GetAsString("AttachValue"));
      std::string value = record->GetAsString("AttachValue");
      for (const auto& id : ids) {
        if (std::find(present.begin(), present.end(), id) != present.end()) continue;
        value += value.empty() ? id : "," + id;
        present.push_back(id);
        added.push_back(id);
      }
      record->SetAsString("AttachValue", value);
    } else {
      auto record = table->NewRecord();
      record->SetAsString("AttachKey", key);
      record->SetAsString("AttachValue", base::Join(ids, ","));
      table->Append(record);
      added = ids;
    }
    for (const auto& id : added) RaiseRefCount(model, id);
  }
}

}  // namespace

// ---- merged texts ----

std::string TVPQWorkQtyMerger::JoinOnce(const std::vector<std::string>& values) {
  // A linear search instead of a set keeps the order of first appearance: "m1", "m2", "m1" gives
  // "m1/m2".
  std::vector<std::string> taken;
  for (const auto& value : values)
    if (std::find(taken.begin(), taken.end(), value) == taken.end()) taken.push_back(value);
  return base::Join(taken, "/");
}

// Builds the texts shown on a merged row. Repeated codes, descriptions, features and trade
// prefixes appear once, and a single measure item among the members makes the merged row one too.
TVPQMergedTexts TVPQWorkQtyMerger::PrepareMergedTexts(const std::vector<TVPQMergeMember>& members,
                                                      const std::string& mergedKey) {
  std::vector<std::string> codes, descriptions, features, keys, trades;
  TVPQMergedTexts texts;
  for (const auto& member : members) {
    codes.push_back(member.Code);
    descriptions.push_back(member.Description);
    features.push_back(base::Trim(member.Features));
    keys.push_back(member.Key);
    trades.push_back(TVPQTradeNameProcess::TradePrefix(member.TradeCode));
    texts.MeasureItem = texts.MeasureItem || member.MeasureItem;
  }
  texts.Code = JoinOnce(codes);
  texts.Description = JoinOnce(descriptions);
  texts.Features = JoinOnce(features);
  // A key passed in wins, so that re-applying a stored group gives the row the key it was stored
  // under. Otherwise the members' keys are all joined, without dropping repeats.
  texts.Key = mergedKey.empty() ? base::Join(keys, "/") : mergedKey;
  texts.Trade = JoinOnce(trades);
  return texts;
}

// The message is written only on refusal, so callers must not read it after a true result.
bool TVPQWorkQtyMerger::CanMergeWith(const TVPQMergeMember& first, const TVPQMergeMember& other,
                                     std::string& message) {
  if (base::SameText(first.Unit, other.Unit)) return true;
  message = kMsgUnitsDiffer;
  return false;
}

bool TVPQWorkQtyMerger::CanMerge(const std::vector<TVPQMergeMember>& members,
                                 std::string& message) {
  // Comparing each member with the first is enough, since all must share its unit. An empty or
  // single-member list passes here; Merge checks the number itself.
  for (std::size_t i = 1; i < members.size(); ++i)
    if (!CanMergeWith(members[0], members[i], message)) return false;
  return true;
}

// ---- key relations ----

TVPQKeyRelations::TVPQKeyRelations(zeb::IZEBModel& model, bool isBill)
    : FModel(model),
      FTable(ComparisonTable(model, isBill ? "BillKeyRelation" : "NormKeyRelation")),
      FIsBill(isBill) {}

bool TVPQKeyRelations::IsEmpty() const {
  return FTable->Count() == 0;
}

// Grouping in the query returns each merged key once, although the table has one row per member.
std::vector<std::string> TVPQKeyRelations::MergedKeys() const {
  auto rows =
      FModel.ExecuteSQL(FIsBill ? "select MergedKey from BillKeyRelation group by MergedKey "
                                : "select MergedKey from NormKeyRelation group by MergedKey ");
  std::vector<std::string> keys;
  for (int i = 0; rows && i < rows->Count(); ++i)
    keys.push_back(rows->Item(i)->GetAsString("MergedKey"));
  return keys;
}

std::vector<std::string> TVPQKeyRelations::MembersOf(const std::string& mergedKey) const {
  std::vector<std::string> keys;
  auto rows = RowsWhere(*FTable, "MergedKey", mergedKey);
  for (int i = 0; rows && i < rows->Count(); ++i)
    keys.push_back(rows->Item(i)->GetAsString("ItemKey"));
  return keys;
}

// Keeps the relations flat: they name original rows, not earlier merged ones. If "A/B" is merged
// with "C", the rows of A and B are pointed at "A/B/C" and only C gets a new row. Splitting
// "A/B/C" therefore brings back A, B and C rather than "A/B".
void TVPQKeyRelations::WriteRelations(const std::vector<TVPQMergeMember>& members,
                                      const std::string& mergedKey) {
  for (const auto& member : members) {
    auto group = RowsWhere(*FTable, "MergedKey", member.Key);
    if (group && group->Count() > 0) {
      for (int i = 0; i < group->Count(); ++i) group->Item(i)->SetAsString("MergedKey", mergedKey);
      continue;
    }
    auto record = FTable->NewRecord();
    record->SetAsString("ItemKey", member.Key);
    record->SetAsString("MergedKey", mergedKey);
    // The field is optional in the table, so it is written only where it exists.
    if (FTable->HasField("TradeID")) record->SetAsString("TradeID", base::IntToStr(member.TradeID));
    if (!FIsBill) record->SetAsString("Code", member.Code);
    FTable->Append(record);
  }
}

void TVPQKeyRelations::DeleteRelations(const std::vector<std::string>& mergedKeys) {
  for (const auto& key : mergedKeys) {
    auto group = RowsWhere(*FTable, "MergedKey", key);
    if (group && group->Count() > 0) FTable->DeleteRecords(*group);
  }
}

// ---- remarks, confirmed values and attachments ----

void TVPQRemarkGeneraterForWorkMerger::Generate(zeb::IZEBModel& model, bool isBill,
                                                const std::string& mergedKey,
                                                const std::vector<TVPQMergeMember>& members) {
  // Both maps are keyed by the rewritten record key, so notes from different members that land on
  // the same key are combined before anything is written.
  std::map<std::string, std::string> confirms, remarks;
  std::vector<std::string> order;
  auto remember = [&order](const std::string& key) {
    if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
  };

  auto confirmTable = ComparisonTable(model, isBill ? "BillConfirm" : "NormConfirm");
  // The confirm table is only read: a member's confirmed value lives on as text in the merged
  // row's remark, labelled with the member's code and description. Values that are not numbers are
  // skipped. Later lines are appended, so they appear from the last table row to the first.
  for (int i = confirmTable->Count() - 1; i >= 0; --i) {
    auto record = confirmTable->Item(i);
    auto carried = CarriedKey(record->GetAsString("ConfirmKey"), mergedKey, members);
    double value = 0;
    if (!carried || !base::TryStrToFloat(record->GetAsString("ConfirmValue"), value)) continue;
    auto& text = confirms[carried->Key];
    text = text.empty() ? base::Format("审定值为: %s: %f", {carried->Label, value})
                        : base::Format("%s;%s%s: %f", {text, kLineBreak, carried->Label, value});
    remember(carried->Key);
  }

  auto remarkTable = ComparisonTable(model, isBill ? "BillRemark" : "NormRemark");
  // Reading backwards and putting each new value in front leaves the remarks in table order: rows
  // r1 and r2 give r1 followed by r2. A value already contained in the text is not added again.
  for (int i = remarkTable->Count() - 1; i >= 0; --i) {
    auto record = remarkTable->Item(i);
    const std::string value = record->GetAsString("RemarkValue");
    if (base::Trim(value).empty()) continue;
    auto carried = CarriedKey(record->GetAsString("RemarkKey"), mergedKey, members);
    if (!carried) continue;
    auto& text = remarks[carried->Key];
    if (text.empty())
      text = value;
    else if (text.find(value) == std::string::npos)
      text = base::Format("%s;%s%s", {value, kLineBreak, text});
    remember(carried->Key);
  }

  // Writing starts only after both tables were read, so new remark rows cannot be taken for
  // sources. For each key the remarks come first and the confirmed values follow.
  for (const auto& key : order) {
    std::string text = remarks[key];
    const std::string& confirmed = confirms[key];
    if (text.empty())
      text = confirmed;
    else if (!confirmed.empty() && text != confirmed)
      text += kLineBreak + confirmed;
    if (text.empty()) continue;
    auto rows = RowsWhere(*remarkTable, "RemarkKey", key);
    if (rows && rows->Count() == 1) {
      auto record = rows->Item(0);
      const std::string old = record->GetAsString("RemarkValue");
      // Text already present is left alone, so merging the same rows again does not pile up
      // copies. If the new text contains the old one it replaces it; otherwise it is put after it.
      if (old.find(text) != std::string::npos) continue;
      if (!old.empty() && text.find(old) == std::string::npos) text = old + ";" + kLineBreak + text;
      record->SetAsString("RemarkValue", text);
    } else {
      auto record = remarkTable->NewRecord();
      record->SetAsString("RemarkKey", key);
      record->SetAsString("RemarkValue", text);
      remarkTable->Append(record);
    }
  }

  CarryAttachments(model, isBill ? "BillAttach" : "NormAttach", mergedKey, members);
}

// ---- merging and splitting the pool's rows ----

namespace {

// Deletes the drawn-element rows that pass, last to first.
template <class K, class F>
void DeleteEDORows(TVPQCompareDataPool& pool, F&& doomed) {
  for (auto which : {K::kEDOs, K::kNMEDOs}) {
    auto& rows = pool.Array(which);
    // Going backwards keeps the indexes still to be visited valid when a row is deleted.
    for (std::int32_t i = rows.GetCount() - 1; i >= 0; --i)
      if (doomed(*rows.template Item<typename K::TEDO>(i))) rows.Delete(i);
  }
}

}  // namespace

TVPQPoolRowMerger::TVPQPoolRowMerger(TVPQCompareDataPool& pool, bool isBill)
    : FPool(pool), FIsBill(isBill) {}

// Must follow any change to the element rows' merge flags, because the upper rows show those
// changes only after the roll-up. DoMerge, DoSplit and the undo in Guarded all rely on it.
void TVPQPoolRowMerger::Rebuild() {
  TVPQCollectCalc(FPool, nullptr).RollUpWorkRows(FIsBill);
  if (FIsBill)
    TVPQConfirmValueLoader::LoadBillConfirm(FPool, true);
  else
    TVPQConfirmValueLoader::LoadNormConfirm(FPool, true);
}

// Runs the change and, on an exception, puts the pool's element rows back and reports the failure
// text with the reason. The undo writes through saved row pointers, so a change may delete
// existing rows only as its last step, as DoSplit does.
bool TVPQPoolRowMerger::Guarded(const std::function<void()>& change, const char* failure,
                                std::string& message) {
  // The drawn-element rows and their flags decide every upper row: keeping them is enough
  // to undo a failed attempt.
  struct TState {
    // Kept as an untyped pointer because bill and norm rows have different types; restore casts it
    // back with the same kind that took the snapshot.
    void* Row;
    bool Away, Merged;
  };
  std::vector<TState> before;
  auto snapshot = [&](auto kind) {
    using K = decltype(kind);
    detail::ForEachEDO<K>(FPool, [&](typename K::TEDO& row) {
      before.push_back({&row, K::MergedAway(row), K::Merged(row)});
    });
  };
  auto restore = [&](auto kind) {
    using K = decltype(kind);
    std::set<void*> known;
    for (const auto& state : before) known.insert(state.Row);
    // Rows absent from the snapshot were added by the failed change and are removed before the old
    // flags are written back.
    DeleteEDORows<K>(FPool, [&](typename K::TEDO& row) { return !known.count(&row); });
    for (const auto& state : before) {
      auto& row = *static_cast<typename K::TEDO*>(state.Row);
      K::MergedAway(row) = state.Away;
      K::Merged(row) = state.Merged;
    }
  };
  if (FIsBill)
    snapshot(detail::TWorkKind<true>{});
  else
    snapshot(detail::TWorkKind<false>{});
  try {
    change();
    return true;
  } catch (const std::exception& e) {
    if (FIsBill)
      restore(detail::TWorkKind<true>{});
    else
      restore(detail::TWorkKind<false>{});
    // The change may have failed after its own roll-up, so the upper rows are derived again from
    // the restored flags.
    Rebuild();
    message = std::string(failure) + ": " + e.what();
    return false;
  }
}

// Keys without a row in the pool are dropped silently. Merge detects this by comparing the number
// of members with the number of keys.
template <bool IsBill>
std::vector<TVPQMergeMember> TVPQPoolRowMerger::MembersOf(const std::vector<std::string>& keys) {
  using K = detail::TWorkKind<IsBill>;
  auto& items = FPool.Array(K::kItems);
  std::vector<TVPQMergeMember> members;
  for (const auto& key : keys) {
    const std::int32_t index = items.IndexOfKey(key);
    if (index < 0) continue;
    const auto& item = *items.template Item<typename K::TItem>(index);
    TVPQMergeMember member;
    member.Key = item.Key;
    member.Code = item.Code;
    member.Description = item.Description;
    if constexpr (IsBill) member.Features = item.Features;
    member.Unit = item.Unit;
    member.TradeID = item.TradeID;
    member.MeasureItem = item.IsMeasureItem;
    member.TradeCode = item.TradeCode;
    members.push_back(std::move(member));
  }
  return members;
}

// With record false only the pool changes, which is how stored groups are re-applied without
// writing their remarks, attachments and relations a second time.
template <bool IsBill>
void TVPQPoolRowMerger::DoMerge(const std::vector<std::string>& itemKeys,
                                const std::string& mergedKey, bool record) {
  using K = detail::TWorkKind<IsBill>;
  using TEDO = typename K::TEDO;
  // The members are copied out as values because they are needed again after Rebuild, when the
  // remarks and relations are written.
  const auto members = MembersOf<IsBill>(itemKeys);
  const auto texts = TVPQWorkQtyMerger::PrepareMergedTexts(members, mergedKey);
  std::set<std::string, std::less<>> memberKeys;
  for (const auto& member : members) memberKeys.insert(member.Key);

  // One merged row per drawn element (or table-input element) of the members; rows of the
  // same element add up.
  std::vector<std::pair<std::string, std::unique_ptr<TEDO>>> merged;
  detail::ForEachEDO<K>(FPool, [&](TEDO& row) {
    // Rows that an earlier merge already took are passed over, so their quantities are not counted
    // twice.
    if (K::MergedAway(row) || !memberKeys.count(row.ItemKeyText)) return;
    K::MergedAway(row) = true;
    // The key is built from the merged code and the element, not from the member, so rows of two
    // members on the same element meet. Audit quantities 3 and 4 there give one merged row with 7.
    const std::string key =
        row.IsNMItem ? TVPQKeyGenerator::EntWorkKey(texts.Code, base::IntToStr(row.ElementTypeID),
                                                    row.FloorKey, row.EDOIDsA, row.EDOIDsB, true)
                     : TVPQKeyGenerator::EDOWorkKey(texts.Code, row.EDOIDsA, row.EDOIDsB, false);
    auto it = std::find_if(merged.begin(), merged.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (it != merged.end()) {
      it->second->AuditQty += row.AuditQty;
      it->second->SubmittedQty += row.SubmittedQty;
      return;
    }
    // The copy takes everything not set below from the first row met for the element. It is held
    // in a side list because adding it to the pool now would change the arrays being walked.
    auto copy = std::make_unique<TEDO>(row);
    K::MergedAway(*copy) = false;
    K::Merged(*copy) = true;
    K::ModelledMerge(*copy) = !row.IsNMItem;
    copy->Key = texts.Key;
    copy->ItemKeyText = texts.Key;
    copy->Code = texts.Code;
    copy->Description = texts.Description;
    copy->IsMeasureItem = texts.MeasureItem;
    if constexpr (IsBill) {
      copy->Features = texts.Features;
      copy->Item15 = texts.Trade;
      copy->Item35 = key;
      copy->Item37 = key;
    } else {
      copy->Item13 = texts.Trade;
      copy->Item34 = key;
      copy->Item36 = key;
    }
    merged.emplace_back(key, std::move(copy));
  });
  for (auto& [key, row] : merged) {
    FPool.Array(row->IsNMItem ? K::kNMEDOs : K::kEDOs).Add(row.get());
    // The pool array owns the row from here on. Releasing after Add keeps the row owned by the
    // pointer if Add throws.
    row.release();
  }
  Rebuild();
  if (!record) return;
  // The relations go last: a merge that fails before leaves no group to re-apply.
  TVPQRemarkGeneraterForWorkMerger::Generate(*FPool.GetModel(), IsBill, texts.Key, members);
  TVPQKeyRelations(*FPool.GetModel(), IsBill).WriteRelations(members, texts.Key);
}

// Hides the merged rows of the given groups and shows the members' original rows again. Merged
// rows left over from an earlier, smaller merge stay flagged and are deleted at the end together
// with the split ones.
template <bool IsBill>
void TVPQPoolRowMerger::DoSplit(const std::vector<std::string>& mergedKeys) {
  using K = detail::TWorkKind<IsBill>;
  using TEDO = typename K::TEDO;
  // The member keys have to be collected before DeleteRelations removes the rows that name them.
  TVPQKeyRelations relations(*FPool.GetModel(), IsBill);
  std::set<std::string, std::less<>> splitKeys(mergedKeys.begin(), mergedKeys.end()), memberKeys;
  for (const auto& key : mergedKeys)
    for (const auto& member : relations.MembersOf(key)) memberKeys.insert(member);
  detail::ForEachEDO<K>(FPool, [&](TEDO& row) {
    if (K::Merged(row) && splitKeys.count(row.ItemKeyText))
      K::MergedAway(row) = true;
    else if (K::MergedAway(row) && !K::Merged(row) && memberKeys.count(row.ItemKeyText))
      K::MergedAway(row) = false;
  });
  Rebuild();
  // Comes after Rebuild, so that a failure up to that point leaves the stored groups in place to
  // match the restored rows.
  relations.DeleteRelations(mergedKeys);
  // merged rows that no row shows any more go for good
  DeleteEDORows<K>(FPool, [](TEDO& row) { return K::Merged(row) && K::MergedAway(row); });
}

bool TVPQPoolRowMerger::Merge(const std::vector<std::string>& itemKeys, std::string& message) {
  const auto members = FIsBill ? MembersOf<true>(itemKeys) : MembersOf<false>(itemKeys);
  // At least two rows are needed, and every requested key must have been found; merging just the
  // ones that were found would leave out quantities without notice.
  if (members.size() < 2 || members.size() != itemKeys.size()) {
    message = kMsgMergeFailed;
    return false;
  }
  if (!TVPQWorkQtyMerger::CanMerge(members, message)) return false;
  return Guarded(
      [&] {
        if (FIsBill)
          DoMerge<true>(itemKeys, "", true);
        else
          DoMerge<false>(itemKeys, "", true);
      },
      kMsgMergeFailed, message);
}

bool TVPQPoolRowMerger::Split(const std::vector<std::string>& mergedKeys, std::string& message) {
  return Guarded(
      [&] {
        if (FIsBill)
          DoSplit<true>(mergedKeys);
        else
          DoSplit<false>(mergedKeys);
      },
      kMsgSplitFailed, message);
}

// Brings the stored groups back into a pool whose item rows are already built, since the members
// are looked up there. Exceptions pass to the caller, as this does not run through Guarded.
void TVPQPoolRowMerger::ReapplyRelations() {
  TVPQKeyRelations relations(*FPool.GetModel(), FIsBill);
  if (relations.IsEmpty()) return;
  auto& items = FPool.Array(FIsBill ? TVPQPoolArray::Bill : TVPQPoolArray::Norm);
  // MergedKeys returns its own list, so deleting relations inside the loop does not disturb the
  // iteration.
  for (const auto& mergedKey : relations.MergedKeys()) {
    const auto members = relations.MembersOf(mergedKey);
    const bool complete = !members.empty() &&
                          std::all_of(members.begin(), members.end(), [&](const std::string& key) {
                            return items.IndexOfKey(key) >= 0;
                          });
    // A group is dropped as a whole when one member is gone: if C no longer exists, the relations
    // of "A/B/C" are deleted and A and B remain separate rows.
    if (!complete) {
      relations.DeleteRelations({mergedKey});
      continue;
    }
    if (FIsBill)
      DoMerge<true>(members, mergedKey, false);
    else
      DoMerge<false>(members, mergedKey, false);
  }
}

namespace {

// Adds one merged row per complete group to the report and marks its members with Flag2. A group
// that is only partly in the report is skipped but its relations are kept, unlike in
// ReapplyRelations.
template <bool IsBill, class TWrapper>
void ApplyReportRelations(TVPQCompareDataPool& pool, TWrapper& rows) {
  using K = detail::TWorkKind<IsBill>;
  TVPQKeyRelations relations(*pool.GetModel(), IsBill);
  if (relations.IsEmpty()) return;
  auto& items = pool.Array(K::kItems);
  for (const auto& mergedKey : relations.MergedKeys()) {
    const auto members = relations.MembersOf(mergedKey);
    std::vector<std::int32_t> taken;
    for (const auto& key : members)
      if (const std::int32_t index = rows.IndexOfKey(key); index >= 0) taken.push_back(index);
    // Members are hidden only when the merged row can hold them all.
    if (taken.empty() || taken.size() != members.size()) continue;
    // The pool's merged item supplies the code and description when there is one; otherwise they
    // are joined from the members' report rows.
    const std::int32_t itemIndex = items.IndexOfKey(mergedKey);
    const auto* item = itemIndex < 0 ? nullptr : items.template Item<typename K::TItem>(itemIndex);
    std::vector<std::string> codes, descriptions;
    for (std::int32_t index : taken) {
      rows.GetItem(index)->Flag2 = true;
      const auto& row = *rows.GetItem(index);
      if constexpr (IsBill)
        codes.push_back(row.FullCode);
      else
        codes.push_back(row.Code);
      descriptions.push_back(row.Description);
    }
    // A copy by value, so that it stays valid when rows.Add changes the array later.
    auto merged = *rows.GetItem(taken.front());
    // The first member was flagged just above, so its copy has to be cleared or the merged row
    // would be hidden as well.
    merged.Flag2 = false;
    merged.MergedRow = true;
    merged.MergedKey = mergedKey;
    merged.Description = item ? item->Description : TVPQWorkQtyMerger::JoinOnce(descriptions);
    const std::string code = item ? item->Code : TVPQWorkQtyMerger::JoinOnce(codes);
    // Features "1.a/1.b" of the pool item become "1.a/", a line break and an indented "1.b".
    // Without a pool item the first member's features stay.
    if constexpr (IsBill) {
      merged.FullCode = code;
      // each member's numbered features start on a line of their own
      if (item)
        merged.Features = base::StringReplace(item->Features, "/1", "/\r\n  1", true, false);
    } else {
      merged.Code = code;
    }
    // Starts at the second member because the copy already holds the first one's quantities: 10, 5
    // and 2.5 add up to 17.5.
    for (std::size_t i = 1; i < taken.size(); ++i) {
      const auto& row = *rows.GetItem(taken[i]);
      merged.AuditQty += row.AuditQty;
      merged.SubmittedQty += row.SubmittedQty;
      merged.CollectedQtyA += row.CollectedQtyA;
      merged.CollectedQtyB += row.CollectedQtyB;
      merged.ConfirmedQty += row.ConfirmedQty;
    }
    // Replacing the sums rather than adding to them lets the pass run again on the same rows
    // without doubling quantities. The other fields of the existing row are kept.
    if (const std::int32_t index = rows.IndexOfKey(mergedKey); index >= 0) {
      // a merged row made before: the members' sums replace its quantities
      auto& row = *rows.GetItem(index);
      row.AuditQty = merged.AuditQty;
      row.SubmittedQty = merged.SubmittedQty;
      row.CollectedQtyA = merged.CollectedQtyA;
      row.CollectedQtyB = merged.CollectedQtyB;
      row.ConfirmedQty = merged.ConfirmedQty;
    } else {
      rows.Add(merged);
    }
  }
}

}  // namespace

void TVPQPoolRowMerger::ApplyKeyRelations(TVPQCompareDataPool& pool,
                                          TVPQBillCompareReportQtyRecordDynArrayWrapper& rows) {
  ApplyReportRelations<true>(pool, rows);
}

void TVPQPoolRowMerger::ApplyKeyRelations(TVPQCompareDataPool& pool,
                                          TVPQNormCompareReportQtyRecordDynArrayWrapper& rows) {
  ApplyReportRelations<false>(pool, rows);
}

}  // namespace vpq
