/*
 * Pairs items in results and keeps a run's results in three structures that must change together:
 * an ordered list, a table by key and a set of listed pointers. A result stores no key of its own:
 * Add takes the next number and writes it into the items, and later calls read it back from there.
 * Append merges a separately filled container by shifting its keys, and TakeInParts empties the
 * container in slices. Neither Clear nor a removal turns the key counter back.
 */
#include "compare/compare_result.h"

#include <algorithm>
#include <iterator>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/app_info.h"
#include "framework/progress_bar.h"

namespace vpq {

// ---- result ----

TORVACompareResult::TORVACompareResult(std::shared_ptr<IORVAPQCompareItem> itemA,
                                       std::shared_ptr<IORVAPQCompareItem> itemB)
    : FItemA(std::move(itemA)), FItemB(std::move(itemB)) {}

// A missing item gives an empty text and the separator stays, so a lone item A reading "W1" gives
// "W1|".
std::string TORVACompareResult::GetRelationText() const {
  return (FItemA ? FItemA->GetText() : std::string()) + "|" +
         (FItemB ? FItemB->GetText() : std::string());
}

bool TORVACompareResult::CanTake(const IORVAPQCompareResult& other) const {
  return FItemA && FItemB && FItemA->IsSameAs(other.GetItemA().get()) &&
         FItemB->IsSameAs(other.GetItemB().get());
}

// Each side is joined only where both results have an item, and the answer is true even when
// nothing was joined. CanTake is not asked here; a caller that needs matching items asks it first.
bool TORVACompareResult::Take(const IORVAPQCompareResult& other) {
  if (FItemA && other.GetItemA()) FItemA->Join(*other.GetItemA());
  if (FItemB && other.GetItemB()) FItemB->Join(*other.GetItemB());
  return true;
}

// Item B is read only when item A is missing or empty. Right after SetKey either side gives the
// same number.
std::int32_t TORVACompareResult::GetKey() const {
  if (FItemA && !FItemA->IsEmpty()) return FItemA->GetIndex();
  if (FItemB && !FItemB->IsEmpty()) return FItemB->GetIndex();
  return -1;
}

void TORVACompareResult::SetKey(std::int32_t key) {
  if (FItemA && !FItemA->IsEmpty()) FItemA->SetIndex(key);
  if (FItemB && !FItemB->IsEmpty()) FItemB->SetIndex(key);
}

// ---- container ----

void TORVACompareResultContainer::Clear() {
  // FLastKey is left alone: after a last key of 4 the next Add gives 5, so an old key cannot name
  // a new result.
  FByKey.clear();
  FResults.clear();
  FListed.clear();
}

namespace {

using TResultList = std::vector<std::shared_ptr<IORVAPQCompareResult>>;
struct TKeyTables {
  std::unordered_map<std::int32_t, std::shared_ptr<IORVAPQCompareResult>> ByKey;
  std::unordered_set<const IORVAPQCompareResult*> Listed;
};
// A range of the key table's buckets, whose holds go with the part; the tables themselves go
// with the last such part.
struct TKeyBuckets {
  std::shared_ptr<TKeyTables> Tables;
  std::size_t First = 0, End = 0;
  ~TKeyBuckets() {
    for (std::size_t bucket = First; bucket < End; ++bucket)
      for (auto it = Tables->ByKey.begin(bucket); it != Tables->ByKey.end(bucket); ++it)
        it->second.reset();
  }
};

}  // namespace

std::vector<std::shared_ptr<void>> TORVACompareResultContainer::TakeInParts(std::size_t partSize) {
  // A result goes with the last of its two holds, the list's and the key table's: both are
  // let go in parts, the list's in list order, the key table's by buckets, as many parts each.
  auto tables = std::make_shared<TKeyTables>(TKeyTables{std::move(FByKey), std::move(FListed)});
  TResultList results = std::move(FResults);
  // Moved-from containers are valid but in an unspecified state, so this call is what makes them
  // empty.
  Clear();
  partSize = std::max<std::size_t>(1, partSize);
  // Rounded up so that a remainder gets its own part: 10 results at 4 a part give 3 parts, of 4, 4
  // and 2.
  const std::size_t count = (results.size() + partSize - 1) / partSize;
  const std::size_t buckets = tables->ByKey.bucket_count();
  // Also rounded up: 13 buckets over 3 parts make 5 each, starting at 0, 5 and 10. The inner max
  // keeps an empty list, where count is 0, from dividing by zero.
  const std::size_t bucketsPerPart =
      std::max<std::size_t>(1, (buckets + count - 1) / std::max<std::size_t>(1, count));
  std::vector<std::shared_ptr<void>> parts;
  for (std::size_t part = 0; part < count || part * bucketsPerPart < buckets; ++part) {
    if (part < count) {
      const std::size_t first = part * partSize, end = std::min(results.size(), first + partSize);
      parts.push_back(std::make_shared<TResultList>(
          std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(first)),
          std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(end))));
    }
    if (part * bucketsPerPart < buckets)
      parts.push_back(std::make_shared<TKeyBuckets>(TKeyBuckets{
          tables, part * bucketsPerPart, std::min(buckets, (part + 1) * bucketsPerPart)}));
  }
  return parts;
}

std::shared_ptr<IORVAPQCompareResult> TORVACompareResultContainer::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FResults[static_cast<std::size_t>(index)];
}

int TORVACompareResultContainer::IndexOf(const IORVAPQCompareResult* result) const {
  if (!Contains(result)) return -1;
  for (int i = 0; i < Count(); ++i)
    if (FResults[static_cast<std::size_t>(i)].get() == result) return i;
  return -1;
}

int TORVACompareResultContainer::Add(std::shared_ptr<IORVAPQCompareResult> result) {
  // The insert doubles as the duplicate test, so it runs before anything else changes; a null
  // result is turned away too.
  if (!result || !FListed.insert(result.get()).second) return -1;
  FResults.push_back(result);
  result->SetKey(++FLastKey);
  FByKey[FLastKey] = result;
  return Count() - 1;
}

std::shared_ptr<IORVAPQCompareResult> TORVACompareResultContainer::GetByKey(
    std::int32_t key) const {
  auto it = FByKey.find(key);
  return it == FByKey.end() ? nullptr : it->second;
}

void TORVACompareResultContainer::Remove(const IORVAPQCompareResult* result) {
  if (!result) return;
  // Read before the list entry goes, since that erase may drop the last hold on the result.
  const std::int32_t key = result->GetKey();
  const int index = IndexOf(result);
  if (index >= 0) FResults.erase(FResults.begin() + index);
  FListed.erase(result);
  // Only the entry of this result: a key read from joined items may name another.
  if (auto it = FByKey.find(key); it != FByKey.end() && it->second.get() == result)
    FByKey.erase(it);
}

void TORVACompareResultContainer::RemoveByKey(std::int32_t key) {
  auto it = FByKey.find(key);
  if (it == FByKey.end()) return;
  // IndexOf asks the set, so the set entry goes after it; the table entry goes last because it
  // still holds the result.
  const int index = IndexOf(it->second.get());
  if (index >= 0) FResults.erase(FResults.begin() + index);
  FListed.erase(it->second.get());
  FByKey.erase(it);
}

void TORVACompareResultContainer::Append(TORVACompareResultContainer& part) {
  // With 4 as the last key here the offset is 5: the part's keys 0 to 2 become 5 to 7, and the
  // counter ends at 5 + 2 = 7. A part that never gave out a key has -1 and leaves the counter
  // unchanged.
  const std::int32_t offset = FLastKey + 1;
  for (auto& result : part.FResults) {
    const std::int32_t key = result->GetKey();
    if (key >= 0) result->SetKey(key + offset);
    FListed.insert(result.get());
    FResults.push_back(std::move(result));
  }
  for (auto& [key, result] : part.FByKey) FByKey[key + offset] = std::move(result);
  FLastKey = offset + part.FLastKey;
  part.FResults.clear();
  part.FByKey.clear();
  part.FListed.clear();
  part.FLastKey = -1;
}

std::string TORVACompareResultContainer::RelationTextFileName(const std::string& fileName) {
  std::string name = base::Trim(fileName);
  if (name.empty())
    name = base::IncludeTrailingPathDelimiter(base::GetUserDocumentsPath()) + kRelationTextName +
           orva::ORVAAppInfo::Current()->GetVersion();
  // "list.TXT" stays as it is, while "list.csv" becomes "list.csv.txt".
  if (base::LowerCase(base::ExtractFileExt(name)) != ".txt") name += ".txt";
  return name;
}

void TORVACompareResultContainer::ExportRelationText(const std::string& fileName) const {
  std::string text;
  for (const auto& result : FResults) text += result->GetRelationText() + "\r\n";
  base::AtomicWriteFile(RelationTextFileName(fileName), base::Utf8ToGbk(text));
}

void TORVACompareResultContainer::EvaluateAll(orva::IORVAProgressBarIntf* progress) {
  if (progress) progress->Start(Count());
  for (int i = 0; i < Count(); ++i) {
    FResults[static_cast<std::size_t>(i)]->Evaluate();
    // Reports the index just evaluated, so the last position is Count() - 1.
    if (progress) progress->SetPosition(i);
  }
}

}  // namespace vpq
