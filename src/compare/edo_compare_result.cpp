#include "compare/edo_compare_result.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>
#include <utility>

#include "base/exception.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/task_pool.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_analyzer.h"
#include "compare/floor_pairs.h"
#include "compare/match_keys.h"
#include "compare/parallel_floors.h"
#include "compare/reason_analysis.h"
#include "compare/reason_analyzers.h"
#include "compare/results/element_groups.h"
#include "compare/shape_compare.h"
#include "compare/vpq_project.h"
#include "compare/work_reason.h"
#include "compare/work_row_kinds.h"
#include "framework/progress_bar.h"
#include "projects/lump_sum.h"

namespace vpq {

namespace {

// Rows whose own quantities differ by less than this keep no reason.
constexpr double kRowTolerance = 0.0010123456789;
constexpr std::int32_t kNoFloor = 9999;
// The work rows of one pair are few: their key hash starts small (it grows when needed).
constexpr std::size_t kPairRowBuckets = 16;

const TVPQAdapterList& ResultAdaptersOf(const IORVAPQEDOCompareItem* item) {
  static const TVPQAdapterList none;
  return item ? item->GetAdapters() : none;
}

bool IsEmptyItem(const IORVAPQEDOCompareItem* item) {
  return !item || item->IsEmpty();
}

// An item holding a blank, the separator or a double quote is quoted (quotes doubled).
std::string DelimitedText(const std::vector<std::string>& items, char separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    bool quote = false;
    for (char c : item)
      quote = quote || c == separator || c == '"' || static_cast<unsigned char>(c) <= ' ';
    if (i > 0) text += separator;
    if (!quote) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

// A caption that cannot be formed (a property missing in the drawing) is only a caption:
// the element's name stands in and the comparison goes on.
template <class TText>
std::string CaptionOr(const IORVAPQEdoAdapter& adapter, TText text) {
  try {
    return text();
  } catch (const base::Exception&) {
    return adapter.GetElementName();
  }
}

void AddDistinct(std::vector<std::string>& list, const std::string& text) {
  for (const auto& item : list)
    if (base::SameText(item, text)) return;
  list.push_back(text);
}

// Hands records to the pool one by one; those not yet handed over are freed.
template <class TRow>
class THandOver {
 public:
  explicit THandOver(TVPQDynArrayWapper& rows) : FRows(rows) {}
  ~THandOver() {
    for (std::int32_t i = FNext; i < FRows.GetCount(); ++i) delete FRows.Item<TRow>(i);
  }
  void Next(TVPQDynArrayWapper& target) { target.Add(FRows.Item<TRow>(FNext++)); }
  void Next(std::vector<std::unique_ptr<TRow>>& target) {
    // Room first, so that a record is never between the rows and the target.
    if (target.size() == target.capacity())
      target.reserve(std::max<std::size_t>(4, 2 * target.size()));
    target.emplace_back(FRows.Item<TRow>(FNext++));
  }

 private:
  TVPQDynArrayWapper& FRows;
  std::int32_t FNext = 0;
};

// Runs a build into rows that own nothing yet: a failing build frees what it made.
template <class TRow, class TBuild>
bool BuildOwned(TVPQDynArrayWapper& rows, TBuild build) {
  try {
    return build();
  } catch (...) {
    for (std::int32_t i = 0; i < rows.GetCount(); ++i) delete rows.Item<TRow>(i);
    throw;
  }
}

template <class TRow>
bool AnyDiffers(TVPQDynArrayWapper& rows) {
  for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
    const TRow& row = *rows.Item<TRow>(i);
    if (std::fabs(row.AuditQty - row.SubmittedQty) > kPairDifference) return true;
  }
  return false;
}

}  // namespace

struct TVPQEDOCompareResult::TFloorValues {
  std::string Key;
  TVPQFloorInfo Info;
};

struct TVPQEDOCompareResult::TPending {
  std::vector<std::unique_ptr<TVPQEDOCompareBQWorkQtyRecord>> BillRows;
  std::vector<std::unique_ptr<TVPQEDOCompareWorkQtyRecord>> NormRows;
  // The report-quantity groups in the order made; their group ids are given at hand-over.
  struct TGroup {
    bool IsBill = false;
    std::unique_ptr<results::TVPQEDOCompareReportQtys> Rows;
  };
  std::vector<TGroup> Groups;
  std::exception_ptr Failure;

  template <class TRow>
  std::vector<std::unique_ptr<TRow>>& RowsOf() {
    if constexpr (std::is_same_v<TRow, TVPQEDOCompareBQWorkQtyRecord>)
      return BillRows;
    else
      return NormRows;
  }
};

TVPQEDOCompareResult::TVPQEDOCompareResult(std::shared_ptr<IORVAPQEdoAdapter> adapterA,
                                           std::shared_ptr<TVPQPropertyCompareCondition> condition,
                                           TVPQCompareDataPool* pool,
                                           std::shared_ptr<IORVAPQEdoAdapter> adapterB)
    : TORVACompareResult(TVPQEdoCompareItemFactory::CreateItem(std::move(adapterA)),
                         TVPQEdoCompareItemFactory::CreateItem(std::move(adapterB))),
      FPool(pool),
      FCondition(std::move(condition)) {}

std::shared_ptr<IORVAPQEDOCompareItem> TVPQEDOCompareResult::ItemA() const {
  return std::dynamic_pointer_cast<IORVAPQEDOCompareItem>(GetItemA());
}

std::shared_ptr<IORVAPQEDOCompareItem> TVPQEDOCompareResult::ItemB() const {
  return std::dynamic_pointer_cast<IORVAPQEDOCompareItem>(GetItemB());
}

// ---- texts over an item ----

std::string TVPQEDOCompareResult::EDOIDsText(const IORVAPQEDOCompareItem* item) {
  std::vector<std::string> ids;
  for (const auto& a : ResultAdaptersOf(item)) ids.push_back(std::to_string(a->GetEDOID()));
  return DelimitedText(ids, ',');
}

std::string TVPQEDOCompareResult::AxisTexts(const IORVAPQEDOCompareItem* item) {
  std::vector<std::string> texts;
  for (const auto& a : ResultAdaptersOf(item)) texts.push_back(a->GetAxisText());
  return DelimitedText(texts, ',');
}

std::string TVPQEDOCompareResult::ElementIDsText(const IORVAPQEDOCompareItem* item) {
  if (IsEmptyItem(item)) return "-1";
  std::vector<std::string> ids;
  for (const auto& a : ResultAdaptersOf(item)) AddDistinct(ids, std::to_string(a->GetElementID()));
  return DelimitedText(ids, ',');
}

std::string TVPQEDOCompareResult::ElementNamesText(const IORVAPQEDOCompareItem* item) {
  std::vector<std::string> names;
  for (const auto& a : ResultAdaptersOf(item)) AddDistinct(names, a->GetElementName());
  return DelimitedText(names, '+');
}

std::string TVPQEDOCompareResult::DisplayTexts(const IORVAPQEDOCompareItem* item) {
  std::vector<std::string> texts;
  for (const auto& a : ResultAdaptersOf(item))
    AddDistinct(texts, CaptionOr(*a, [&] { return a->GetDisplayText(); }));
  std::string text;
  for (const auto& t : texts) text += (text.empty() ? "" : "+") + t;
  return text;
}

std::int32_t TVPQEDOCompareResult::GetElementID(const IORVAPQEDOCompareItem* item) {
  return IsEmptyItem(item) ? -1 : item->GetAdapters().front()->GetElementID();
}

std::string TVPQEDOCompareResult::GetNameText(const IORVAPQEDOCompareItem* item) {
  return IsEmptyItem(item) ? std::string() : item->GetNameText();
}

std::string TVPQEDOCompareResult::GetInfoText(const IORVAPQEDOCompareItem* item) {
  if (IsEmptyItem(item)) return {};
  return CaptionOr(*item->GetAdapters().front(), [&] { return item->GetDetailText(); });
}

void TVPQEDOCompareResult::GetStartFloorNumbers(std::int32_t& a, std::int32_t& b) const {
  auto first = [](const std::shared_ptr<IORVAPQEDOCompareItem>& item) {
    return IsEmptyItem(item.get()) ? kNoFloor : item->GetAdapters().front()->GetStartFloorNo();
  };
  a = first(ItemA());
  b = first(ItemB());
}

std::shared_ptr<IORVAPQEdoAdapter> TVPQEDOCompareResult::ReferenceAdapter(bool& isAudit) const {
  isAudit = !IsEmptyItem(ItemA().get());
  const auto item = isAudit ? ItemA() : ItemB();
  return IsEmptyItem(item.get()) ? nullptr : item->GetAdapters().front();
}

TVPQEDOCompareResult::TFloorValues TVPQEDOCompareResult::FloorValues(bool cached) const {
  TFloorValues values;
  bool isAudit = true;
  auto reference = ReferenceAdapter(isAudit);
  auto* floors = FPool ? FPool->GetFloorContainer() : nullptr;
  auto pair =
      floors && reference ? floors->FindByFloorName(reference->GetFloorCode(), isAudit) : nullptr;
  if (!pair) return values;
  values.Key = pair->GetCaption();
  if (auto info = cached ? FPool->GetFloorInfo(values.Key) : FPool->FindFloorInfo(values.Key))
    values.Info = *info;
  return values;
}

// ---- the pair's judgement ----

bool TVPQEDOCompareResult::CanTake(const IORVAPQCompareResult& other) const {
  auto plain = [](const std::shared_ptr<IORVAPQCompareItem>& item) {
    return !item || item->IsEmpty() || dynamic_cast<const TVPQSpecEdoCompareItem*>(item.get());
  };
  const bool allPlain =
      plain(GetItemA()) && plain(GetItemB()) && plain(other.GetItemA()) && plain(other.GetItemB());
  if (!allPlain) return TORVACompareResult::CanTake(other);
  auto* floors = FPool ? FPool->GetFloorContainer() : nullptr;
  auto sameFloor = [&](const std::shared_ptr<IORVAPQCompareItem>& x,
                       const std::shared_ptr<IORVAPQCompareItem>& y, bool isAudit) {
    auto first = [](const std::shared_ptr<IORVAPQCompareItem>& item) -> IORVAPQEdoAdapter* {
      auto edoItem = std::dynamic_pointer_cast<IORVAPQEDOCompareItem>(item);
      return IsEmptyItem(edoItem.get()) ? nullptr : edoItem->GetAdapters().front().get();
    };
    IORVAPQEdoAdapter* a = first(x);
    IORVAPQEdoAdapter* b = first(y);
    if (!a || !b) return true;
    if (!floors) return a->GetFloorCode() == b->GetFloorCode();
    return floors->FindByFloorName(a->GetFloorCode(), isAudit) ==
           floors->FindByFloorName(b->GetFloorCode(), isAudit);
  };
  return sameFloor(GetItemA(), other.GetItemA(), true) &&
         sameFloor(GetItemB(), other.GetItemB(), false) && TORVACompareResult::CanTake(other);
}

void TVPQEDOCompareResult::AnalyzeReason(bool installTest) {
  if (installTest) InstallSamePropsTest();
  geom::THVNVector2d offset;
  if (FPool && FPool->GetProject()) offset = GetOriginOffset(*FPool->GetProject(), true);
  TVPQExtReasonAnalyzeStrategy strategy(FCondition, offset);
  TVPQReasonAnalyzeContext context(&strategy);
  std::uint8_t flags = GetReasons();
  auto a = ItemA(), b = ItemB();
  const TVPQEdoCompareItem empty(nullptr);
  context.Analyze(a ? static_cast<const IORVAPQEDOCompareItem&>(*a) : empty,
                  b ? static_cast<const IORVAPQEDOCompareItem&>(*b) : empty, flags);
  SetReasons(flags);
}

std::string TVPQEDOCompareResult::DescribeFlags() {
  if (GetReasons() == 0) return {};
  if (FReasonText.empty()) FReasonText = DescribeReasonFlags(GetReasons());
  return FReasonText;
}

std::string TVPQEDOCompareResult::ReasonOf(const TEvaluation& run, bool differs) {
  if (!differs)
    return IsEmptyItem(ItemA().get()) || IsEmptyItem(ItemB().get()) ? kReasonPosition : "";
  if (GetReasons() == 0) AnalyzeReason(!run.Pending);
  return GetReasons() != 0 ? DescribeFlags() : std::string(kReasonExpression);
}

// ---- evaluation ----

namespace {
// Results evaluated over one reading ahead: enough to keep every thread busy, few enough
// that what is read ahead and what waits to be handed over stay small beside the results.
constexpr int kReadAheadResults = 2048;
// Set by SetStretchResults; 0: kReadAheadResults.
std::atomic<int> gStretchResults{0};
}  // namespace

struct TVPQEDOCompareResult::TStretch {
  int Begin = 0;
  std::size_t Count = 0;
  // The results, their items and adapter lists stay alive while they are listed.
  std::vector<std::shared_ptr<IORVAPQCompareResult>> Listed;
  // The results evaluated on workers; nil for those evaluated at their turn here.
  std::vector<TVPQEDOCompareResult*> OnWorker;
  std::vector<std::shared_ptr<IORVAPQEDOCompareItem>> Items;
  // Kept over stretches, so that each stretch fills buffers already there.
  std::vector<TPending> Pending;
  // A result of the stretch is evaluated at its turn here, or one failed on a worker.
  bool HandsOverAtOnce = false;

  void Release() {
    Listed.clear();
    OnWorker.clear();
    Items.clear();
    Count = 0;
  }
};

void TVPQEDOCompareResult::EvaluateAll(TORVACompareResultContainer& results,
                                       TVPQCompareDataPool& pool,
                                       orva::IORVAProgressBarIntf* progress) {
  if (results.Count() == 0) {
    results.EvaluateAll(progress);
    return;
  }
  // The drawn-element rows are looked up by key only after they are sorted, if at all:
  // indexing each one as it is handed over would be work thrown away with the sort.
  for (auto which : {TVPQPoolArray::EDOBill, TVPQPoolArray::EDONorm})
    pool.Array(which).DeferKeyIndex();
  if (RunThreadCount() <= 1) {
    // One after another on this thread, over tables that stay as they are meanwhile.
    const TVPQEDOAnalyzer::TKeptLookups lookups(pool.GetEDOAnalyzer());
    results.EvaluateAll(progress);
    return;
  }
  if (progress) progress->Start(results.Count());
  TVPQEDOAnalyzer& analyzer = pool.GetEDOAnalyzer();
  // Workers need takeoff sides to read (an analyzer over given sources evaluates here).
  std::vector<std::unique_ptr<TVPQEDOAnalyzer>> workers;
  if (analyzer.PrepareForWorkers()) {
    InstallSamePropsTest();
    workers.resize(static_cast<std::size_t>(RunThreadCount()));
    for (auto& worker : workers) worker = std::make_unique<TVPQEDOAnalyzer>(analyzer);
  }
  // Pairing lines moves side A's elements (with their hosts) to B's base point and back.
  const bool shifts = pool.GetProject() &&
                      GetOriginOffset(*pool.GetProject(), true).Length() > base::kGeomTolerance;
  // Hands a stretch over in the container's order, evaluating its own results at their turn.
  auto handOver = [&](TStretch& stretch) {
    for (std::size_t i = 0; i < stretch.Count; ++i) {
      if (TVPQEDOCompareResult* edo = stretch.OnWorker[i]) {
        TPending& pending = stretch.Pending[i];
        if (pending.Failure) std::rethrow_exception(pending.Failure);
        edo->HandOver(pending);
      } else {
        stretch.Listed[i]->Evaluate();
      }
      if (progress) progress->SetPosition(stretch.Begin + static_cast<int>(i));
    }
    stretch.Release();
  };
  const int stretchResults =
      gStretchResults.load() > 0 ? gStretchResults.load() : kReadAheadResults;
  // Lists the results of a stretch from begin; pairs: the adapter lists of those of this pool.
  std::vector<TVPQGroupPair> pairs;
  auto list = [&](TStretch& stretch, int begin) {
    stretch.Begin = begin;
    stretch.Count = static_cast<std::size_t>(std::min(results.Count() - begin, stretchResults));
    const std::size_t count = stretch.Count;
    stretch.Listed.resize(count);
    stretch.OnWorker.assign(count, nullptr);
    if (stretch.Pending.size() < count) stretch.Pending.resize(count);
    stretch.HandsOverAtOnce = workers.empty();
    pairs.clear();
    pairs.reserve(count);
    stretch.Items.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
      stretch.Listed[i] = results.GetItem(begin + static_cast<int>(i));
      auto* edo = dynamic_cast<TVPQEDOCompareResult*>(stretch.Listed[i].get());
      if (!edo || edo->FPool != &pool) {
        stretch.HandsOverAtOnce = true;
        continue;
      }
      auto a = edo->ItemA(), b = edo->ItemB();
      const TVPQAdapterList &listA = ResultAdaptersOf(a.get()), &listB = ResultAdaptersOf(b.get());
      pairs.push_back({&listA, &listB});
      if (!workers.empty() && !(shifts && listA.size() > 1 && listB.size() > 1))
        stretch.OnWorker[i] = edo;
      else
        stretch.HandsOverAtOnce = true;
      stretch.Items.push_back(std::move(a));
      stretch.Items.push_back(std::move(b));
    }
  };
  // Three stretches: while the workers evaluate one, this thread lists the one after and
  // hands the one before over (the pool is only written here, and the workers only read it),
  // and the same threads read the one after ahead as soon as it is listed, so that its
  // evaluation finds its records read.
  TStretch stretches[3];
  TStretch* waiting = nullptr;
  try {
    list(stretches[0], 0);
    analyzer.ReadAhead(pairs, pool.GetWorkMode(), true);
    for (int turn = 0;; ++turn) {
      TStretch& stretch = stretches[turn % 3];
      const int nextBegin = stretch.Begin + static_cast<int>(stretch.Count);
      TStretch* following = nextBegin < results.Count() ? &stretches[(turn + 1) % 3] : nullptr;
      std::unique_ptr<TVPQEDOAnalyzer::TReadAheadTasks> reads;
      // Lists the following stretch and plans its reading ahead (reads only: the results,
      // items and adapters of that stretch, which no worker evaluates meanwhile).
      auto listFollowing = [&] {
        if (!following) return;
        list(*following, nextBegin);
        if (!workers.empty()) reads = analyzer.PlanReadAhead(pairs, pool.GetWorkMode());
      };
      if (workers.empty()) listFollowing();
      if (!workers.empty()) {
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        const std::size_t count = stretch.Count;
        // The reading ahead's tasks, once planned: the workers start on this stretch's
        // results at once, and take the reads as soon as this thread has planned them.
        std::atomic<std::size_t> readCount{0};
        std::atomic<std::size_t> next{0}, nextRead{0};
        // Results after a failed one are not needed: the failure ends the evaluation, and
        // with it the reading ahead.
        std::atomic<std::size_t> firstFailure{kNone};
        // What the stretch before read ahead is freed by the first worker to start, among
        // this stretch's results: nothing reads it any more, and freeing it here before
        // joining the workers made them wait for this thread at the stretch's end.
        std::shared_ptr<void> retired = analyzer.TakeRetiredReadAhead();
        std::atomic<bool> retiredTaken{false};
        auto work = [&](std::size_t w) {
          if (!retiredTaken.exchange(true)) retired.reset();
          for (;;) {
            const std::size_t planned = readCount.load(std::memory_order_acquire);
            if (nextRead.load() < planned && firstFailure.load() == kNone) {
              if (const std::size_t r = nextRead++; r < planned) {
                try {
                  reads->Run(r);
                } catch (...) {
                  // What was not read ahead is read by the builds that need it.
                }
                continue;
              }
            }
            const std::size_t i = next++;
            if (i >= count || i >= firstFailure) return;
            if (!stretch.OnWorker[i]) continue;
            try {
              TEvaluation run{*workers[w], &stretch.Pending[i]};
              stretch.OnWorker[i]->Evaluate(run);
            } catch (...) {
              stretch.Pending[i].Failure = std::current_exception();
              for (std::size_t seen = firstFailure; i < seen;)
                if (firstFailure.compare_exchange_weak(seen, i)) break;
            }
          }
        };
        // One task per worker's analyzer, each taking results until none is left: the pool's
        // helpers start at once, this thread joins them once it has listed the following
        // stretch and handed the one before over.
        base::TTaskBatch batch(workers.size(), workers.size() - 1, work);
        std::exception_ptr ownFailure;
        try {
          listFollowing();
          if (reads) readCount.store(reads->Count(), std::memory_order_release);
          if (waiting) {
            TStretch* before = std::exchange(waiting, nullptr);
            handOver(*before);
          }
        } catch (...) {
          ownFailure = std::current_exception();
          // The stretch will not be handed over: the workers stop taking results.
          firstFailure = 0;
        }
        batch.Finish();
        if (ownFailure) std::rethrow_exception(ownFailure);
        // Reads planned after every worker had run out of results are read here, as they
        // were read before the workers started.
        if (firstFailure == kNone)
          for (std::size_t r = nextRead++; r < readCount.load(); r = nextRead++) {
            try {
              reads->Run(r);
            } catch (...) {
              // What was not read ahead is read by the builds that need it.
            }
          }
        if (firstFailure != kNone) stretch.HandsOverAtOnce = true;
      }
      // A stretch that evaluates results here needs its own reading ahead (which the next
      // stretch replaces), and a failure ends the evaluation at its turn: over at once.
      if (stretch.HandsOverAtOnce)
        handOver(stretch);
      else
        waiting = &stretch;
      if (!following) break;
      // What this stretch read ahead is freed beside the next one's workers.
      if (reads)
        analyzer.InstallReadAhead(std::move(reads), true);
      else
        analyzer.ReadAhead(pairs, pool.GetWorkMode(), true);
    }
    if (waiting) handOver(*std::exchange(waiting, nullptr));
  } catch (...) {
    analyzer.DropReadAhead();
    throw;
  }
  analyzer.DropReadAhead();
}

void TVPQEDOCompareResult::SetStretchResults(int count) {
  gStretchResults = std::max(0, count);
}

void TVPQEDOCompareResult::Evaluate() {
  TEvaluation run{FPool->GetEDOAnalyzer()};
  Evaluate(run);
}

void TVPQEDOCompareResult::Evaluate(TEvaluation& run) {
  // The work rows' reasons read the pair's work-item records the builds read.
  const TVPQEDOAnalyzer::TKeptPairRecords keptRecords(run.Analyzer);
  TORVACompareResult::Evaluate();
  SetReasons(0);
  FReasonText.clear();
  FProblems.clear();
  TVPQEDOAnalyzer& analyzer = run.Analyzer;
  const TVPQAdapterList& a = ResultAdaptersOf(ItemA().get());
  const TVPQAdapterList& b = ResultAdaptersOf(ItemB().get());
  const std::uint8_t mode = FPool->GetWorkMode();
  if (mode == 0 || mode == 2) {
    TVPQDynArrayWapper rows(TVPQWorkQtyKind::EDOBQ, false, kPairRowBuckets);
    const bool allSame = BuildOwned<TVPQEDOCompareBQWorkQtyRecord>(
        rows, [&] { return analyzer.BuildBillCompare(a, b, rows); });
    FinishRows<TVPQEDOCompareBQWorkQtyRecord>(run, true, rows, allSame);
    FillEDORecords(run, true, allSame);
    if (mode == 2) FillEDORecords(run, false, allSame);
  } else if (mode == 1) {
    TVPQDynArrayWapper rows(TVPQWorkQtyKind::EDO, false, kPairRowBuckets);
    const bool allSame = BuildOwned<TVPQEDOCompareWorkQtyRecord>(
        rows, [&] { return analyzer.BuildNormCompare(a, b, rows); });
    FinishRows<TVPQEDOCompareWorkQtyRecord>(run, false, rows, allSame);
    FillEDORecords(run, false, allSame);
  }
}

void TVPQEDOCompareResult::HandOver(TPending& pending) {
  for (auto& row : pending.BillRows) FPool->Array(TVPQPoolArray::EDOBill).Add(row.release());
  for (auto& row : pending.NormRows) FPool->Array(TVPQPoolArray::EDONorm).Add(row.release());
  for (auto& group : pending.Groups) {
    const std::int32_t dataID = FPool->NextGroupID();
    for (const auto& record : group.Rows->Records) record->Rec.GroupID = dataID;
    FPool->ReportGroups(group.IsBill).push_back(std::move(group.Rows));
  }
  // Emptied, not freed: the next stretch fills the same buffers.
  pending.BillRows.clear();
  pending.NormRows.clear();
  pending.Groups.clear();
  pending.Failure = nullptr;
}

void TVPQEDOCompareResult::MakePairTexts(TEvaluation& run) const {
  if (run.HasPairTexts) return;
  auto a = ItemA(), b = ItemB();
  run.IdsA = EDOIDsText(a.get());
  run.IdsB = EDOIDsText(b.get());
  run.AxisA = AxisTexts(a.get());
  run.AxisB = AxisTexts(b.get());
  run.HasPairTexts = true;
}

void TVPQEDOCompareResult::MakeItemTexts(TEvaluation& run) const {
  if (run.HasItemTexts) return;
  auto a = ItemA(), b = ItemB();
  run.NameA = GetNameText(a.get());
  run.NameB = GetNameText(b.get());
  run.CaptionA = GetInfoText(a.get());
  run.CaptionB = GetInfoText(b.get());
  run.HasItemTexts = true;
}

void TVPQEDOCompareResult::MakeFloor(TEvaluation& run) const {
  if (run.HasFloor) return;
  const TFloorValues floor = FloorValues(!run.Pending);
  run.FloorID = floor.Info.ID;
  run.FloorOrder = floor.Info.Order;
  run.FloorKey = run.Analyzer.SharedText(floor.Key);
  run.FloorTextA = run.Analyzer.SharedText(floor.Info.TextA);
  run.FloorTextB = run.Analyzer.SharedText(floor.Info.TextB);
  GetStartFloorNumbers(run.StartA, run.StartB);
  run.HasFloor = true;
}

void TVPQEDOCompareResult::FillEDORecords(TEvaluation& run, bool isBill, bool allSameQtyExpr) {
  auto a = ItemA(), b = ItemB();
  const std::span<TVPQEDOCompareQtyRecord> records = run.Analyzer.BuildQtyCompareRows(
      isBill, ResultAdaptersOf(a.get()), ResultAdaptersOf(b.get()));
  if (records.empty()) return;
  bool differs = false;
  for (const auto& r : records)
    differs = differs || std::fabs(r.AuditQty - r.SubmittedQty) > kPairDifference;
  const std::string reason = ReasonOf(run, differs);
  bool isAudit = true;
  auto reference = ReferenceAdapter(isAudit);
  // Kept rows are numbered when they are handed over, in the results' order.
  const std::int32_t dataID = run.Pending ? 0 : FPool->NextGroupID();
  MakeFloor(run);
  const std::int32_t startA = run.StartA, startB = run.StartB;
  MakePairTexts(run);
  const TVPQRowText &textIdsA = run.IdsA, &textIdsB = run.IdsB;
  const std::string edoKey = TVPQKeyGenerator::EDOKey(textIdsA, textIdsB, isBill);
  const std::int32_t type = reference ? reference->GetElementTypeID() : -1;
  // Texts of the pair are the same on every quantity row, the bill and the norm ones alike:
  // made once, shared by each. Floor, element type and reason texts repeat over the pairs:
  // shared by all of them.
  const TVPQRowText& typeName =
      run.Analyzer.SharedText(reference ? reference->GetElementTypeDescription() : std::string());
  const TVPQRowText &axisA = run.AxisA, &axisB = run.AxisB;
  const std::int32_t elementA = GetElementID(a.get()), elementB = GetElementID(b.get());
  MakeItemTexts(run);
  const TVPQRowText &nameA = run.NameA, &nameB = run.NameB;
  const TVPQRowText &captionA = run.CaptionA, &captionB = run.CaptionB;
  const TVPQRowText& reasonText = run.Analyzer.SharedText(reason);
  const TVPQRowText key(edoKey);
  const TVPQRowText &floorKey = run.FloorKey, &floorTextA = run.FloorTextA,
                    &floorTextB = run.FloorTextB;
  for (auto& r : records) {
    r.AuditQty = base::FRound(r.AuditQty, 4);
    r.SubmittedQty = base::FRound(r.SubmittedQty, 4);
    r.GroupID = dataID;
    r.IsBill = isBill;
    r.Field14 = true;
    r.Field15 = false;
    r.IsOpening = (type >= 4 && type <= 9) || type == 24;
    r.FloorKey = floorKey;
    r.FloorID = run.FloorID;
    r.FloorOrder = run.FloorOrder;
    r.FloorTextA = floorTextA;
    r.FloorTextB = floorTextB;
    r.SortNoA = startA;
    r.SortNoB = startB;
    r.ElementTypeName = typeName;
    r.ElementTypeID = type;
    r.Field13 = type;
    r.Field17 = allSameQtyExpr;
    r.ReasonText = reasonText;
    r.Key = key;
    r.RowKey = TVPQKeyGenerator::PairKeyText(edoKey, r.QtyKey);
    r.MarkColor = 0;
    r.ConfirmKey = r.RowKey;
    r.ConfirmedQty = r.AuditQty;
    r.IsConfirmed = false;
    r.EDOIDsA = textIdsA;
    r.EDOTextsA = axisA;
    r.ElementIDA = elementA;
    r.ElementNameA = nameA;
    r.CaptionA = captionA;
    r.EDOIDsB = textIdsB;
    r.EDOTextsB = axisB;
    r.ElementIDB = elementB;
    r.ElementNameB = nameB;
    r.CaptionB = captionB;
  }
  if (!run.Pending) {
    FPool->MoveEDOReportGroup(isBill, records);
    return;
  }
  auto group = std::make_unique<results::TVPQEDOCompareReportQtys>();
  group->TakeRows(records);
  run.Pending->Groups.push_back({isBill, std::move(group)});
}

template <class TRow>
void TVPQEDOCompareResult::FinishRows(TEvaluation& run, bool isBill, TVPQDynArrayWapper& rows,
                                      bool allSameQtyExpr) {
  using K = detail::TWorkKind<std::is_same_v<TRow, TVPQEDOCompareBQWorkQtyRecord>>;
  auto a = ItemA(), b = ItemB();
  TVPQEDOAnalyzer& analyzer = run.Analyzer;
  const std::string reason = ReasonOf(run, AnyDiffers<TRow>(rows));
  bool isAudit = true;
  auto reference = ReferenceAdapter(isAudit);
  const TVPQRowText &idsA = run.IdsA, &idsB = run.IdsB;
  const std::string elementIDsA = ElementIDsText(a.get()), elementIDsB = ElementIDsText(b.get());
  TVPQDynArrayWapper& target =
      FPool->Array(isBill ? TVPQPoolArray::EDOBill : TVPQPoolArray::EDONorm);
  // Texts of the pair are the same on every row: made once (only when there are rows), and
  // those that repeat over the pairs (floors, reasons) once for all of them.
  const std::int32_t elementID = reference ? reference->GetElementID() : -1;
  const std::int32_t type = reference ? reference->GetElementTypeID() : -1;
  TVPQRowText namesA, namesB, displayA, displayB, textElementIDsA, textElementIDsB, reasonText;
  TVPQRowText floorKey, floorTextA, floorTextB;
  std::int32_t floorID = -1, floorOrder = -1, startA = 0, startB = 0;
  if (rows.GetCount() > 0) {
    MakePairTexts(run);
    MakeFloor(run);
    floorID = run.FloorID;
    floorOrder = run.FloorOrder;
    startA = run.StartA;
    startB = run.StartB;
    floorKey = run.FloorKey;
    floorTextA = run.FloorTextA;
    floorTextB = run.FloorTextB;
    namesA = ElementNamesText(a.get());
    displayA = DisplayTexts(a.get());
    namesB = ElementNamesText(b.get());
    displayB = DisplayTexts(b.get());
    textElementIDsA = elementIDsA;
    textElementIDsB = elementIDsB;
    reasonText = analyzer.SharedText(reason);
  }
  THandOver<TRow> handOver(rows);
  // One for the pair: it reads the pair's work rows once for all of its rows.
  TWorkReasonAnalyze work(a, analyzer, b);
  for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
    TRow& r = *rows.template Item<TRow>(i);
    r.FloorKey = floorKey;
    r.FloorID = floorID;
    r.FloorOrder = floorOrder;
    r.FloorTextA = floorTextA;
    r.FloorTextB = floorTextB;
    r.SortNoA = startA;
    r.SortNoB = startB;
    if constexpr (std::is_same_v<TRow, TVPQEDOCompareBQWorkQtyRecord>) {
      if (IsLumpSumItem(r.IsMeasureItem, r.Unit)) {
        r.AuditQty = LumpSumCount(r.AuditQty);
        r.SubmittedQty = LumpSumCount(r.SubmittedQty);
      }
    }
    r.ItemRef = elementIDsA == "-1" ? -elementID : elementID;
    r.ElementTypeID = type;
    K::SameQtyExpr(r) = allSameQtyExpr;
    for (const bool sideA : {true, false}) {
      K::ElementIDs(r, sideA) = sideA ? textElementIDsA : textElementIDsB;
      K::Names(r, sideA) = sideA ? namesA : namesB;
      K::Display(r, sideA) = sideA ? displayA : displayB;
    }
    if (std::fabs(r.AuditQty - r.SubmittedQty) > kRowTolerance)
      r.ReasonText = reasonText;
    else
      r.ReasonText.clear();
    r.EDOIDsA = idsA;
    r.EDOIDsB = idsB;
    r.EDOTextsA = run.AxisA;
    r.EDOTextsB = run.AxisB;
    r.Key = TVPQKeyGenerator::EDOWorkKey(r.ItemKeyText, idsA, idsB, isBill);
    K::CopyKey(r);
    r.MarkColor = 0;
    r.ConfirmedQty = r.AuditQty;
    int side = 0;
    bool usesBaseUnit = false;
    std::vector<std::shared_ptr<zeb::IZEBRecord>> candidates;
    std::string problem;
    const bool mismatch =
        work.Analyze(isBill, r.Code, r.Description, r.AuditQty, r.SubmittedQty, r.EDOIDsA,
                     r.EDOIDsB, side, usesBaseUnit, candidates, problem);
    if (!problem.empty()) FProblems.push_back(problem);
    K::WorkMismatch(r) = mismatch;
    r.NotAnalysed = false;
    K::WorkCodes(r) =
        mismatch ? TWorkCodeMatch(analyzer).MatchCodes(side, isBill, candidates, usesBaseUnit,
                                                       K::TradeName(r), r.Unit, K::QtyExpr(r))
                 : std::string();
    if (run.Pending)
      handOver.Next(run.Pending->RowsOf<TRow>());
    else
      handOver.Next(target);
  }
}

}  // namespace vpq
