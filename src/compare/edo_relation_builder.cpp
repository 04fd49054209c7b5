#include "compare/edo_relation_builder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/edo_adapter.h"
#include "compare/edo_overlay_checker.h"
#include "compare/ent_type_compare_dict.h"
#include "compare/floor_pairs.h"
#include "compare/parallel_floors.h"
#include "compare/shape_compare.h"
#include "compare/vpq_project_intf.h"
#include "framework/progress_bar.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_bases.h"
#include "model/elements/room_element.h"

namespace vpq {

namespace {

using TAdapterPtr = std::shared_ptr<IORVAPQEdoAdapter>;
using TPairTable = std::vector<std::pair<int, int>>;

constexpr int kWall = 0, kInsulatingWall = 1, kSlab = 19, kPrecastSlab = 20, kRelationSlabHole = 24,
              kColumn = 25, kCeiling = 34, kWallFaceFinish = 36, kDado = 37, kSkirting = 38,
              kColumnFinish = 39, kBeam = 15, kFoundationBeam = 47, kBedding = 55,
              kInsulatingLayer = 68, kParapet = 69, kRibbonWindow = 8, kRibbonOpening = 9;
constexpr int kFaceKind = 2, kLineKind = 1;
// The highest type id a type set holds.
constexpr int kMaxTypeInSet = 255;

const mxt::TMXTElementTypeSet kPass1Excluded{4, 5, 6, 7, 8, 9, 24, 34, 36, 37, 38, 39, 68};
const mxt::TMXTElementTypeSet kCrossTypes{0,  15, 18, 25, 26, 36, 40, 41, 42, 43,
                                          44, 45, 47, 55, 64, 68, 69, 70, 72};
const mxt::TMXTElementTypeSet kDeferredTypes{4, 5, 6, 7, 8, 9, 34, 36, 37, 38, 39, 68};
const mxt::TMXTElementTypeSet kWallFamily{kWall, kInsulatingWall, kParapet};
const mxt::TMXTElementTypeSet kRibbonTypes{kRibbonWindow, kRibbonOpening};

const TPairTable kStage1Pairs{{0, 69},  {69, 0},  {15, 47}, {47, 15}, {55, 55}, {40, 42},
                              {41, 40}, {42, 40}, {43, 45}, {44, 43}, {45, 43}};
const TPairTable kStage2Pairs{{55, 55}, {40, 41}, {41, 42}, {42, 41}, {43, 44}, {44, 45}, {45, 44},
                              {25, 26}, {26, 25}, {64, 69}, {64, 72}, {69, 64}, {69, 72}, {72, 69},
                              {72, 64}, {70, 18}, {15, 18}, {18, 70}, {15, 70}, {18, 15}, {70, 15}};

// Elements whose floor one task reads.
constexpr std::size_t kFloorReadChunk = 4096;
// What a curved top adds to its floor pair's guessed cost, in elements: its solid takes about
// as long as the passes over a few thousand ordinary elements.
constexpr std::size_t kCurvedTopCost = 2000;

bool IsRelationWallOpening(int type) {
  return type >= 4 && type <= 9;
}

bool InPairTable(const TPairTable& table, int a, int b) {
  return std::find(table.begin(), table.end(), std::pair{a, b}) != table.end();
}

// The submitted bedding's Shape that an audited bedding's Shape pairs with in a stage.
bool BeddingShapesPair(int shapeA, int shapeB, int stage) {
  switch (shapeA) {
    case 0:
      return shapeB == (stage == 1 ? 2 : 1);
    case 1:
      return shapeB == (stage == 1 ? 2 : 0);
    case 2:
      return shapeB == (stage == 1 ? 0 : 1);
    case 3:
      return shapeB == 3;
    default:
      return false;
  }
}

mxt::TMXTElementTypeSet PlanOnlyTypes(int type) {
  if (type == kWall || type == kParapet) return {kWall, kParapet};
  if (type == kBeam || type == kFoundationBeam) return {kBeam, kFoundationBeam};
  return {type};
}

// A floor code against a floor list: one code as a whole, or entries of a comma text.
class TFloorList {
 public:
  explicit TFloorList(const std::string& text)
      : FCodes(text.find(',') == std::string::npos ? std::vector<std::string>{text}
                                                   : VPQEdoAdapters::SplitCommaText(text)) {}
  bool Has(const std::string& code) const { return VPQEdoAdapters::CodeInList(code, FCodes); }

 private:
  std::vector<std::string> FCodes;
};

const geom::THVNCustomLine2d* RelationLineOf(const mxt::TMXTElementDrawObj* edo) {
  auto* line = edo ? mxt::MXTShapeKinds::AsLineShape(edo->GetShape()) : nullptr;
  return line ? line->GetLine() : nullptr;
}

double Prop(mxt::TMXTElementDrawObj& edo, std::string_view name) {
  return TVPQPropsAdapter(&edo).GetFloat(name);
}

// The range an attached element covers in height: bottoms to tops, or bottom plus Height.
std::pair<double, double> HeightRange(mxt::TMXTElementDrawObj& edo, bool byHeight) {
  const double bottom = std::min(Prop(edo, "StartPtBottomElev"), Prop(edo, "EndPtBottomElev"));
  if (byHeight) return {bottom, bottom + Prop(edo, "Height")};
  return {bottom, std::max(Prop(edo, "StartPtTopElev"), Prop(edo, "EndPtTopElev"))};
}

bool RangesOverlap(std::pair<double, double> x, std::pair<double, double> y) {
  return x.second > y.first && x.first < y.second;
}

// The side of its host wall an attached element lies on: 1 left, 3 right.
int SideOf(mxt::TMXTElementDrawObj& attached, mxt::TMXTElementDrawObj& wall) {
  if (auto* associated = dynamic_cast<mxt::TMXTWallAssociateBaseEDO*>(&attached))
    return associated->GetSide();
  return mxt::TMXTRoomEDO::FinishOnLeftSide(attached, wall) ? mxt::kSideLeft : mxt::kSideRight;
}

// x's line is not wholly before or beyond y's, and the two belong together by type.
bool AttachedPair(mxt::TMXTElementDrawObj& x, mxt::TMXTElementDrawObj& y) {
  const auto* lx = RelationLineOf(&x);
  const auto* ly = RelationLineOf(&y);
  if (!lx || !ly) return false;
  const double s = geom::THVNPositionFunc2d::LengthAtPoint(*ly, lx->StartPt());
  const double e = geom::THVNPositionFunc2d::LengthAtPoint(*ly, lx->EndPt());
  if ((s < 0 && e < 0) || (s > ly->Length() && e > ly->Length())) return false;
  const int tx = x.GetElementTypeID(), ty = y.GetElementTypeID();
  if (tx == ty) {
    switch (tx) {
      case kWallFaceFinish:
        return RangesOverlap(HeightRange(x, false), HeightRange(y, false));
      case kDado:
      case kSkirting:
        return RangesOverlap(HeightRange(x, true), HeightRange(y, true));
      case kInsulatingLayer:
        return true;
      default:
        return false;
    }
  }
  if (tx == kInsulatingLayer && ty == kWallFaceFinish)
    return TVPQPropsAdapter(&y).GetInt("InnerOuterFlag") == 1;
  if (tx == kWallFaceFinish && ty == kInsulatingLayer)
    return TVPQPropsAdapter(&x).GetInt("InnerOuterFlag") == 1 &&
           RangesOverlap(HeightRange(x, false), HeightRange(y, false));
  return false;
}

std::vector<mxt::TMXTElementDrawObj*> SubElementsOfType(mxt::TMXTElementDrawObj& host, int type) {
  std::vector<mxt::TMXTElementDrawObj*> list;
  for (int i = 0; i < host.SubEDOCount(); ++i)
    if (auto* sub = host.GetSubEDO(i); sub && sub->GetElementTypeID() == type) list.push_back(sub);
  return list;
}

// The sub-elements of a type of every host element of an item.
std::vector<mxt::TMXTElementDrawObj*> SubElementsOfItems(const TVPQAdapterList& hosts, int type) {
  std::vector<mxt::TMXTElementDrawObj*> list;
  for (const auto& host : hosts)
    if (host->GetEDO())
      for (auto* sub : SubElementsOfType(*host->GetEDO(), type)) list.push_back(sub);
  return list;
}

const TVPQAdapterList& RelationAdaptersOf(const std::shared_ptr<IORVAPQCompareItem>& item) {
  static const TVPQAdapterList kNone;
  // The item outlives the answer: no count of its owners is taken (every result of a run asks).
  auto* edoItem = dynamic_cast<IORVAPQEDOCompareItem*>(item.get());
  return edoItem ? edoItem->GetAdapters() : kNone;
}

// The opening's profile: the first section polygon of a door, window or opening; the band
// between the bottom and top elevations along the line of a ribbon element.
std::unique_ptr<geom::THVNPolygon2d> OpeningProfile(mxt::TMXTElementDrawObj& edo) {
  const int type = edo.GetElementTypeID();
  if (type >= 4 && type <= 7) {
    const auto* section = edo.GetShape() ? edo.GetShape()->GetSection() : nullptr;
    if (!section || section->GetCount() == 0) return nullptr;
    return std::make_unique<geom::THVNPolygon2d>(section->GetItems(0));
  }
  if (type == kRibbonWindow || type == kRibbonOpening) {
    const auto* line = RelationLineOf(&edo);
    if (!line) return nullptr;
    const double length = line->Length();
    auto polygon = std::make_unique<geom::THVNPolygon2d>();
    polygon->AddLinePoint({0, Prop(edo, "StartPtBottomElev")});
    polygon->AddLinePoint({length, Prop(edo, "EndPtBottomElev")});
    polygon->AddLinePoint({length, Prop(edo, "EndPtTopElev")});
    polygon->AddLinePoint({0, Prop(edo, "StartPtTopElev")});
    return polygon;
  }
  return nullptr;
}

bool SameProfiles(mxt::TMXTElementDrawObj& o, mxt::TMXTElementDrawObj& p) {
  auto a = OpeningProfile(o);
  auto b = OpeningProfile(p);
  return a && b && SamePolygonShape(*a, *b, {0, 0});
}

// The elements attached to the walls of a list, read once for the lookups of a result's
// children by type and side: by wall in the list's order, each wall's by sub-element order.
// The side of its wall an element lies on is worked out when first asked.
class TWallAttachments {
 public:
  explicit TWallAttachments(const TVPQAdapterList& walls) {
    for (const auto& wall : walls) {
      mxt::TMXTElementDrawObj* edo = wall->GetEDO();
      const auto* line = RelationLineOf(edo);
      if (!line) continue;
      TWall& entry = FWalls.emplace_back(TWall{edo, line->EndPt() - line->StartPt(), {}});
      for (int i = 0; i < edo->SubEDOCount(); ++i)
        if (auto* sub = edo->GetSubEDO(i); sub && kAttachedTypes.Contains(sub->GetElementTypeID()))
          entry.Attached.push_back({sub, sub->GetElementTypeID(), std::nullopt});
    }
  }
  // The attached elements of the type on the given side of their walls, the side code turning
  // with a wall drawn against the reference direction.
  std::vector<mxt::TMXTElementDrawObj*> Of(int type, bool side,
                                           const geom::THVNVector2d& reference) {
    std::vector<mxt::TMXTElementDrawObj*> list;
    for (TWall& wall : FWalls) {
      const int code =
          ((wall.Direction.InnerProduct(reference) > 0) == side) ? mxt::kSideLeft : mxt::kSideRight;
      for (TAttached& attached : wall.Attached) {
        if (attached.Type != type) continue;
        if (!attached.Side) attached.Side = SideOf(*attached.EDO, *wall.EDO);
        if (*attached.Side == code) list.push_back(attached.EDO);
      }
    }
    return list;
  }

 private:
  struct TAttached {
    mxt::TMXTElementDrawObj* EDO;
    int Type;
    std::optional<int> Side;
  };
  struct TWall {
    mxt::TMXTElementDrawObj* EDO;
    geom::THVNVector2d Direction;
    std::vector<TAttached> Attached;
  };
  static inline const mxt::TMXTElementTypeSet kAttachedTypes{kWallFaceFinish, kDado, kSkirting,
                                                             kInsulatingLayer};
  std::vector<TWall> FWalls;
};

// Where the passes of floor pairs running side by side offer their chunks: a thread with no
// floor pair left to start takes chunks of the passes still running instead of waiting for
// them, so that the last pairs do not run on one thread each while the others idle.
class TPassBoard {
 public:
  // A pass's chunks, each taken once by whichever thread comes first.
  struct TPass {
    std::size_t Chunks = 0;
    std::atomic<std::size_t> Next{0};
    std::atomic<std::size_t> Done{0};
    // Prepares one chunk; records its items' failures itself.
    std::function<void(std::size_t)> Work;
  };

  void Publish(const std::shared_ptr<TPass>& pass) {
    {
      const std::lock_guard lock(FLock);
      FPasses.push_back(pass);
    }
    FChanged.notify_all();
  }
  // Takes and works one chunk of the pass; false when every chunk is taken.
  bool RunOne(TPass& pass) {
    const std::size_t chunk = pass.Next.fetch_add(1);
    if (chunk >= pass.Chunks) return false;
    pass.Work(chunk);
    if (pass.Done.fetch_add(1) + 1 == pass.Chunks) Notify();
    return true;
  }
  // Waits until every chunk of the pass is worked, then takes it off the board.
  void Finish(const TPass& pass) {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return pass.Done.load() == pass.Chunks; });
    std::erase_if(FPasses, [&](const auto& offered) { return offered.get() == &pass; });
  }
  // Works chunks of offered passes until no floor pair is running.
  void Help(const std::atomic<int>& running) {
    std::unique_lock lock(FLock);
    for (;;) {
      std::shared_ptr<TPass> pass;
      for (const auto& offered : FPasses)
        if (offered->Next.load() < offered->Chunks) {
          pass = offered;
          break;
        }
      if (pass) {
        lock.unlock();
        while (RunOne(*pass)) {
        }
        lock.lock();
        continue;
      }
      if (running.load() == 0) return;
      FChanged.wait(lock);
    }
  }
  // Wakes the waiting: a pass whose chunks are all worked, the last pair finished.
  void Notify() {
    { const std::lock_guard lock(FLock); }
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::shared_ptr<TPass>> FPasses;
};

// One run of the builder.
class TRelationRun {
 public:
  TRelationRun(IVPQProject& project, const TVPQCompareResultMaker& makeResult,
               orva::IORVAProgressBarIntf* progress)
      : FProject(project),
        FMake(makeResult),
        FProgress(progress),
        FSelectArea(project.GetIsSelectAreaMode()),
        FA(project.GetEdoContainerA(progress)),
        FB(project.GetEdoContainerB(progress)),
        FResults(std::make_unique<TORVACompareResultContainer>()) {}

  std::unique_ptr<TORVACompareResultContainer> Run(const std::vector<std::string>& floorCodes);
  std::vector<TVPQUnfinishedElement> TakeUnfinished() { return std::move(FUnfinished); }

 private:
  // A run of one floor pair beside others: the parent's containers, its own results, no
  // progress of its own.
  TRelationRun(const TRelationRun& parent, TPassBoard& board)
      : FProject(parent.FProject),
        FMake(parent.FMake),
        FProgress(nullptr),
        FSelectArea(parent.FSelectArea),
        FA(parent.FA),
        FB(parent.FB),
        FResults(std::make_unique<TORVACompareResultContainer>()),
        FConcurrent(parent.FConcurrent),
        FBoard(&board),
        FFloorCodesB(parent.FFloorCodesB) {}
  // Resets both sides' relation indexes and readies their queries for several threads, which
  // the run uses with threads to spare (FConcurrent). The two sides' models share nothing:
  // side by side.
  void PrepareSides();
  // Whether no floor of either side is in two of the pairs: then each pair's passes touch
  // only their own elements and the pairs may run side by side.
  static bool SeparateFloors(const std::vector<std::shared_ptr<TVPQCompareFloorItem>>& pairs);
  // Every floor pair on the run's threads into results of its own, which join this run's
  // results in the pairs' order (each once the pairs before it have) with the keys a run one
  // pair after another gives.
  void ConcurrentFloorPairs(const std::vector<std::shared_ptr<TVPQCompareFloorItem>>& pairs);
  // The order the pairs start in when they run side by side: the costliest first, so that no
  // long pair starts late and runs on alone after the others. The cost is guessed from the
  // elements on each pair's floors, an element with a curved top counting as many: its solid,
  // built when nothing of its kind matches it, takes the kernel tens of milliseconds.
  std::vector<std::size_t> StartOrder(
      const std::vector<std::shared_ptr<TVPQCompareFloorItem>>& pairs) const;

  // The threads a pass over count elements may use: one unless the queries are safe from
  // several threads and the list is long enough to split. Beside other floor pairs, the
  // threads that come free take the chunks (FBoard).
  int PassThreads(std::size_t count) const;
  // A pass over count items in their order. prepare(i) works out what does not depend on the
  // relations made so far (candidate queries, geometric tests, ranking) and only reads;
  // commit(i, take) does the rest, take() answering prepare(i)'s value or raising its
  // failure. On one thread take() prepares on the spot, which is the plain loop; with threads
  // to spare the values are prepared ahead, chunks side by side (beside other floor pairs, on
  // this thread and on those with no pair left to start), and committed in order afterwards,
  // so the relations come out as the plain loop makes them.
  template <class TValue, class TPrepare, class TCommit>
  void RunPass(std::size_t count, const TPrepare& prepare, const TCommit& commit) const;
  // Warms what the adapters make on first request, each by this thread, before a pass
  // reads them from several threads.
  void WarmAdapters(const TVPQAdapterList& list) const;

  // The floor codes of side B by floor id (a code depends on the floor only): a lookup per
  // candidate instead of a walk through the model per candidate.
  bool OnFloorsB(const IORVAPQEdoAdapter& b, const TFloorList& floors) const;

  bool Takes(const IORVAPQEdoAdapter& e) const { return !FSelectArea || e.GetInArea(); }
  void Relate(const TAdapterPtr& a, const TAdapterPtr& b) {
    TVPQEdoRelationBuilder::MakeRelation(a, b, *FResults, FMake);
  }
  void Report(IORVAPQEdoAdapter& a, int counter, int total);
  void StartProgress(int max) {
    if (FProgress) FProgress->Start(max);
  }

  // The adapters on a floor pair's floors of each side, in container order.
  struct TPairLists {
    TVPQAdapterList A, B;
  };
  void FloorPair(const TVPQCompareFloorItem& pair);
  void SameKind(const TVPQCompareFloorItem& pair, const TPairLists& lists);
  void CrossTypes(const TVPQCompareFloorItem& pair, const TPairLists& lists);
  void SlabHoles(const TPairLists& lists);
  void PlanOnly(const TVPQCompareFloorItem& pair, const TPairLists& lists);
  // Orders the list for a by element, overlap and shape difference (sort keys of its own:
  // the candidates are shared with other elements' passes).
  static void Rank(IORVAPQEdoAdapter& a, TVPQAdapterList& list, bool byType);
  void RecordUnmatched(const TVPQAdapterList& list, bool isAudit, bool defer);

  // Two elements hanging on hosts that a result's children pass relates, in the order found.
  struct TChildLink {
    mxt::TMXTElementDrawObj* X;
    mxt::TMXTElementDrawObj* Y;
    bool BothInArea;
  };
  // What the children pass found for a result, and what of the result it was found from
  // (its items only grow: equal items of equal sizes hold the same adapters).
  struct TChildLinks {
    const IORVAPQCompareItem* ItemA = nullptr;
    const IORVAPQCompareItem* ItemB = nullptr;
    std::size_t SizeA = 0, SizeB = 0;
    std::vector<TChildLink> Links;
    // A failure while looking: the links found before it are related, then it is raised.
    std::exception_ptr Failure;
  };
  void ChildrenPass(const std::vector<std::shared_ptr<IORVAPQCompareResult>>& results);
  TChildLinks FindChildren(const IORVAPQCompareResult& result) const;
  void RelateChildren(const TChildLinks& found);
  void Children(const TVPQAdapterList& a, const TVPQAdapterList& b,
                std::vector<TChildLink>& links) const;
  void Ceilings(const TVPQAdapterList& a, const TVPQAdapterList& b,
                std::vector<TChildLink>& links) const;
  void ColumnFinishes(const TVPQAdapterList& a, const TVPQAdapterList& b,
                      std::vector<TChildLink>& links) const;
  void WallAttached(TWallAttachments& a, TWallAttachments& b, const geom::THVNVector2d& reference,
                    int typeA, int typeB, bool side, std::vector<TChildLink>& links) const;
  void WallOpenings(const TVPQAdapterList& a, const TVPQAdapterList& b,
                    std::vector<TChildLink>& links) const;
  std::vector<mxt::TMXTElementDrawObj*> OpeningsOf(const TVPQAdapterList& walls,
                                                   bool isAudit) const;
  // Relates two elements hanging on hosts, found by EDO id in their sides' containers.
  void RelateChildren(mxt::TMXTElementDrawObj& x, mxt::TMXTElementDrawObj& y, bool bothInArea);

  IVPQProject& FProject;
  const TVPQCompareResultMaker& FMake;
  orva::IORVAProgressBarIntf* FProgress;
  bool FSelectArea;
  std::shared_ptr<IORVAPQEdoContainer> FA, FB;
  std::unique_ptr<TORVACompareResultContainer> FResults;
  // Whether both containers' queries are safe from several threads at once.
  bool FConcurrent = false;
  // Where a pass offers its chunks while floor pairs run side by side; nil otherwise.
  TPassBoard* FBoard = nullptr;
  std::shared_ptr<const std::unordered_map<std::int32_t, std::string>> FFloorCodesB;
  // The elements of failed floor pairs, with the failure; those still without a result at the
  // end of the run are the ones it answers.
  std::vector<TVPQUnfinishedElement> FUnfinished;
};

int TRelationRun::PassThreads(std::size_t count) const {
  if (!FConcurrent || count < 2 * kRelationPassChunk) return 1;
  return RunThreadCount();
}

template <class TValue, class TPrepare, class TCommit>
void TRelationRun::RunPass(std::size_t count, const TPrepare& prepare,
                           const TCommit& commit) const {
  const int threads = PassThreads(count);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<TValue> value;
      commit(i, [&]() -> TValue& {
        if (!value) value.emplace(prepare(i));
        return *value;
      });
    }
    return;
  }
  std::vector<std::optional<TValue>> values(count);
  std::vector<std::exception_ptr> failures(count);
  const std::size_t chunks = (count + kRelationPassChunk - 1) / kRelationPassChunk;
  auto prepareChunk = [&](std::size_t chunk) {
    const std::size_t end = std::min(count, (chunk + 1) * kRelationPassChunk);
    for (std::size_t i = chunk * kRelationPassChunk; i < end; ++i) {
      try {
        values[i].emplace(prepare(i));
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  if (FBoard) {
    // Beside other floor pairs: this thread works the chunks in turn while threads without
    // a pair of their own take some; all are worked before the commits.
    auto pass = std::make_shared<TPassBoard::TPass>();
    pass->Chunks = chunks;
    pass->Work = prepareChunk;
    // However this ends, no chunk is left to a helper once the values are gone.
    struct TFinish {
      TPassBoard& Board;
      TPassBoard::TPass& Pass;
      ~TFinish() {
        while (Board.RunOne(Pass)) {
        }
        Board.Finish(Pass);
      }
    } finish{*FBoard, *pass};
    FBoard->Publish(pass);
    while (FBoard->RunOne(*pass)) {
    }
  } else {
    ForEachTask(chunks, threads, prepareChunk);
  }
  for (std::size_t i = 0; i < count; ++i)
    commit(i, [&]() -> TValue& {
      if (failures[i]) std::rethrow_exception(failures[i]);
      return *values[i];
    });
}

void TRelationRun::WarmAdapters(const TVPQAdapterList& list) const {
  if (!FConcurrent) return;
  for (const auto& adapter : list) adapter->GetPropsAdapter();
}

bool TRelationRun::OnFloorsB(const IORVAPQEdoAdapter& b, const TFloorList& floors) const {
  if (FFloorCodesB) {
    const auto code = FFloorCodesB->find(b.GetFloorID());
    if (code != FFloorCodesB->end()) return floors.Has(code->second);
  }
  return floors.Has(b.GetFloorCode());
}

void TRelationRun::Report(IORVAPQEdoAdapter& a, int counter, int total) {
  if (!FProgress) return;
  FProgress->SetPosition(counter);
  FProgress->ShowText(
      base::Format(kMsgRelationProgress, {a.GetFloorDescription(), counter, total}));
}

std::unique_ptr<TORVACompareResultContainer> TRelationRun::Run(
    const std::vector<std::string>& floorCodes) {
  if (!FA || !FB) return std::move(FResults);
  TVPQCompareFloorContainer* floors = FProject.GetFloorContainer();
  std::vector<std::shared_ptr<TVPQCompareFloorItem>> pairs;
  std::string namesA, namesB;
  for (const std::string& caption : floorCodes) {
    auto pair = floors ? floors->FindByCaption(caption) : nullptr;
    if (!pair) continue;
    pairs.push_back(pair);
    for (auto [names, list] : {std::pair{&namesA, &pair->NamesA()}, {&namesB, &pair->NamesB()}})
      if (!list->empty()) *names += (names->empty() ? "" : ",") + *list;
  }
  // Outlines kept for the concurrent queries are released however the run ends: the two
  // sides share nothing, and are released side by side as they were prepared (one after the
  // other should no thread be had; releasing twice releases nothing more).
  struct TEndQueries {
    IORVAPQEdoContainer &A, &B;
    ~TEndQueries() {
      try {
        ForEachTask(2, [&](std::size_t side) { (side == 0 ? A : B).EndConcurrentQueries(); });
      } catch (...) {
        A.EndConcurrentQueries();
        B.EndConcurrentQueries();
      }
    }
  } endQueries{*FA, *FB};
  PrepareSides();
  // Each element's floor is a read through its record: read side by side (with the queries
  // ready for several threads), a chunk a task. The code of each floor is then read once.
  const auto countB = static_cast<std::size_t>(std::max(0, FB->Count()));
  std::vector<std::optional<std::int32_t>> floorsB(countB);
  ForEachInChunks(countB, kFloorReadChunk, FConcurrent ? RunThreadCount() : 1, [&](std::size_t i) {
    if (auto b = FB->GetItem(static_cast<int>(i))) floorsB[i] = b->GetFloorID();
  });
  auto codes = std::make_shared<std::unordered_map<std::int32_t, std::string>>();
  for (std::size_t i = 0; i < countB; ++i)
    if (floorsB[i] && !codes->contains(*floorsB[i]))
      codes->emplace(*floorsB[i], FB->GetItem(static_cast<int>(i))->GetFloorCode());
  FFloorCodesB = std::move(codes);
  if (pairs.size() > 1 && FConcurrent && SeparateFloors(pairs))
    ConcurrentFloorPairs(pairs);
  else
    for (const auto& pair : pairs) FloorPair(*pair);
  // Visited from the last result down; results made meanwhile are not visited, results merged
  // away meanwhile are skipped.
  std::vector<std::shared_ptr<IORVAPQCompareResult>> existing;
  for (int i = FResults->Count() - 1; i >= 0; --i) existing.push_back(FResults->GetItem(i));
  ChildrenPass(existing);

  RecordUnmatched(FA->GetAdaptersOnFloors(namesA, kDeferredTypes), true, false);
  RecordUnmatched(FB->GetAdaptersOnFloors(namesB, kDeferredTypes), false, false);
  std::erase_if(FUnfinished, [](const TVPQUnfinishedElement& element) {
    return element.Adapter->GetRelationIndex() != -1;
  });
  return std::move(FResults);
}

void TRelationRun::PrepareSides() {
  // Prepared, the queries also cost a single thread less: elements are found through an id
  // map instead of the model's tables, and outlines and start floors are worked out once.
  std::array<bool, 2> ready{false, false};
  ForEachTask(2, [&](std::size_t side) {
    IORVAPQEdoContainer& container = side == 0 ? *FA : *FB;
    container.ResetRelationIndexes();
    ready[side] = container.PrepareConcurrentQueries();
  });
  FConcurrent = ready[0] && ready[1] && RunThreadCount() > 1;
  // One side alone cannot be queried from several threads: the run goes on one thread, as
  // without the other side's preparing.
  if (!ready[0] || !ready[1]) {
    FA->EndConcurrentQueries();
    FB->EndConcurrentQueries();
  }
}

bool TRelationRun::SeparateFloors(const std::vector<std::shared_ptr<TVPQCompareFloorItem>>& pairs) {
  for (bool sideA : {true, false}) {
    std::vector<std::string> seen;
    for (const auto& pair : pairs) {
      const std::vector<std::string> codes =
          VPQEdoAdapters::SplitCommaText(sideA ? pair->NamesA() : pair->NamesB());
      for (const auto& code : codes)
        if (VPQEdoAdapters::CodeInList(code, seen)) return false;
      seen.insert(seen.end(), codes.begin(), codes.end());
    }
  }
  return true;
}

void TRelationRun::ConcurrentFloorPairs(
    const std::vector<std::shared_ptr<TVPQCompareFloorItem>>& pairs) {
  std::vector<std::unique_ptr<TORVACompareResultContainer>> parts(pairs.size());
  // Kept by pair and handed on in the pairs' order, whatever order they end in.
  std::vector<std::vector<TVPQUnfinishedElement>> unfinished(pairs.size());
  const std::vector<std::size_t> order = StartOrder(pairs);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> done{0};
  // Pairs not yet finished, and the next one to start.
  std::atomic<int> running{static_cast<int>(pairs.size())};
  std::atomic<std::size_t> next{0};
  TPassBoard board;
  std::mutex handOver;
  std::size_t joined = 0;
  StartProgress(static_cast<int>(pairs.size()));
  // Each thread starts pairs in turn while any is left, then helps with the passes of those
  // still running until all have finished.
  const auto threads =
      std::min<std::size_t>(static_cast<std::size_t>(RunThreadCount()), pairs.size());
  ForEachTask(threads, [&](std::size_t) {
    for (std::size_t k; (k = next++) < pairs.size();) {
      const std::size_t i = order[k];
      // A pair counts as finished however it ends, or the helpers would wait for it forever.
      struct TFinished {
        std::atomic<int>& Running;
        TPassBoard& Board;
        ~TFinished() {
          if (--Running == 0) Board.Notify();
        }
      } finished{running, board};
      TRelationRun task(*this, board);
      task.FloorPair(*pairs[i]);
      const int count = ++done;
      // The progress display belongs to the run's own thread.
      if (FProgress && std::this_thread::get_id() == caller) FProgress->SetPosition(count);
      // A part's keys follow from the parts before it only: each joins as soon as those have,
      // most of them while later pairs still run.
      const std::lock_guard lock(handOver);
      unfinished[i] = std::move(task.FUnfinished);
      parts[i] = std::move(task.FResults);
      for (; joined < parts.size() && parts[joined]; ++joined) {
        FResults->Append(*parts[joined]);
        parts[joined].reset();
      }
    }
    board.Help(running);
  });
  for (auto& list : unfinished)
    for (auto& element : list) FUnfinished.push_back(std::move(element));
}

std::vector<std::size_t> TRelationRun::StartOrder(
    const std::vector<std::shared_ptr<TVPQCompareFloorItem>>& pairs) const {
  // Elements and curved tops by floor, for each side: counted side by side, a chunk a task,
  // then summed (a side has few floors).
  struct TFloorLoad {
    std::int32_t Floor;
    std::size_t First;  // the floor's first element, by index in its container
    std::size_t Elements = 0, CurvedTops = 0;
  };
  using TLoads = std::vector<TFloorLoad>;
  auto add = [](TLoads& loads, const TFloorLoad& more) {
    auto it = std::find_if(loads.begin(), loads.end(),
                           [&](const TFloorLoad& load) { return load.Floor == more.Floor; });
    if (it == loads.end()) it = loads.insert(loads.end(), {more.Floor, more.First});
    it->First = std::min(it->First, more.First);
    it->Elements += more.Elements;
    it->CurvedTops += more.CurvedTops;
  };
  auto loadsOf = [&](const IORVAPQEdoContainer& side) {
    const auto count = static_cast<std::size_t>(std::max(0, side.Count()));
    std::vector<TLoads> chunks(count / kFloorReadChunk + 1);
    ForEachTask(chunks.size(), [&](std::size_t chunk) {
      const std::size_t end = std::min(count, (chunk + 1) * kFloorReadChunk);
      for (std::size_t i = chunk * kFloorReadChunk; i < end; ++i) {
        const auto adapter = side.GetItem(static_cast<int>(i));
        const mxt::TMXTElementDrawObj* edo = adapter ? adapter->GetEDO() : nullptr;
        if (edo)
          add(chunks[chunk],
              {adapter->GetFloorID(), i, 1, TVPQEDOOverlayChecker::HasCurvedTop(*edo) ? 1u : 0u});
      }
    });
    TLoads loads;
    for (const TLoads& chunk : chunks)
      for (const TFloorLoad& load : chunk) add(loads, load);
    return loads;
  };
  std::vector<std::size_t> order(pairs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Only the order the pairs start in depends on this: should an element fail to answer, the
  // pairs start in their own order, and the pair that reads the element meets the failure.
  TLoads loads[2];
  try {
    loads[0] = loadsOf(*FA);
    loads[1] = loadsOf(*FB);
  } catch (...) {
    return order;
  }
  std::vector<std::size_t> costs(pairs.size(), 0);
  for (int side = 0; side < 2; ++side) {
    const IORVAPQEdoContainer& container = side == 0 ? *FA : *FB;
    std::vector<std::vector<std::string>> codes;
    for (const auto& pair : pairs)
      codes.push_back(VPQEdoAdapters::SplitCommaText(side == 0 ? pair->NamesA() : pair->NamesB()));
    for (const TFloorLoad& load : loads[side]) {
      // The code as the pair's lists read it, through an element of the floor.
      std::string code;
      try {
        code = container.GetItem(static_cast<int>(load.First))->GetFloorCode();
      } catch (...) {
        return order;
      }
      for (std::size_t p = 0; p < pairs.size(); ++p)
        if (VPQEdoAdapters::CodeInList(code, codes[p]))
          costs[p] += load.Elements + kCurvedTopCost * load.CurvedTops;
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return costs[x] > costs[y]; });
  return order;
}

void TRelationRun::FloorPair(const TVPQCompareFloorItem& pair) {
  TPairLists lists;
  try {
    lists = {FA->GetAdaptersOnFloors(pair.NamesA(), {}),
             FB->GetAdaptersOnFloors(pair.NamesB(), {})};
    WarmAdapters(lists.A);
    WarmAdapters(lists.B);
    SameKind(pair, lists);
    CrossTypes(pair, lists);
    SlabHoles(lists);
    PlanOnly(pair, lists);
    RecordUnmatched(lists.A, true, true);
    RecordUnmatched(lists.B, false, true);
  } catch (const std::exception& e) {
    // This floor pair ends here and the run goes on with the next; its elements are kept to
    // be named if nothing else gives them a result.
    for (const auto* list : {&lists.A, &lists.B})
      for (const auto& adapter : *list)
        if (Takes(*adapter)) FUnfinished.push_back({adapter, list == &lists.A, e.what()});
  }
}

void TRelationRun::SameKind(const TVPQCompareFloorItem& pair, const TPairLists& lists) {
  const TFloorList floorsB(pair.NamesB());
  const TVPQAdapterList& list = lists.A;
  StartProgress(static_cast<int>(list.size()));
  TVPQAdapterList items;
  for (const auto& a : list)
    if (Takes(*a) && !kPass1Excluded.Contains(a->GetElementTypeID())) items.push_back(a);
  // The same kind overlapping, ranked; or, for lines and faces without any, the candidates
  // to look for the best overlay among (solids are built for that, which caches bodies on
  // the elements: done in order on the run's thread).
  struct TFound {
    TVPQAdapterList Related;
    TVPQAdapterList OverlayCandidates;
    bool Overlay = false;
  };
  int counter = 0;
  RunPass<TFound>(
      items.size(),
      [&](std::size_t i) {
        IORVAPQEdoAdapter& a = *items[i];
        TFound found;
        // Only an element of a's own type can be of its kind (the pass leaves out the
        // openings, the one family whose kinds span types): the others are not asked for.
        const int typeA = a.GetElementTypeID();
        TVPQAdapterList candidates = typeA >= 0 && typeA <= kMaxTypeInSet
                                         ? FB->GetCandidatesOfTypes(a, {typeA})
                                         : FB->GetCandidates(a);
        for (const auto& b : candidates)
          if (OnFloorsB(*b, floorsB) && a.IsMatch(b.get(), false)) found.Related.push_back(b);
        const int kind = a.GetShapeKind();
        const bool lineOrFace = kind == kLineKind || kind == kFaceKind;
        if (!found.Related.empty()) {
          if (lineOrFace) Rank(a, found.Related, false);
        } else if (lineOrFace) {
          found.Overlay = true;
          found.OverlayCandidates = std::move(candidates);
        }
        return found;
      },
      [&](std::size_t i, const auto& take) {
        const TAdapterPtr& a = items[i];
        Report(*a, ++counter, static_cast<int>(list.size()));
        const TFound& found = take();
        for (const auto& b : found.Related)
          if (Takes(*b)) Relate(a, b);
        if (!found.Overlay) return;
        TVPQAdapterList overlapping;
        for (const auto& b : found.OverlayCandidates)
          if (Takes(*b) && OnFloorsB(*b, floorsB) && SameSection(*a, *b) &&
              TVPQEDOOverlayChecker::MayOverlay(*a, *b) &&
              TVPQEDOOverlayChecker::IsOverlapped(a.get(), b.get()))
            overlapping.push_back(b);
        if (auto best = TVPQEDOOverlayChecker::FindBestOverlay(a.get(), overlapping);
            best && Takes(*best))
          Relate(a, best);
      });
}

void TRelationRun::Rank(IORVAPQEdoAdapter& a, TVPQAdapterList& list, bool byType) {
  std::stable_sort(list.begin(), list.end(), [](const TAdapterPtr& x, const TAdapterPtr& y) {
    return x->GetElementID() < y->GetElementID();
  });
  struct TKeyed {
    TAdapterPtr Adapter;
    std::int32_t Key;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(list.size());
  for (std::size_t begin = 0; begin < list.size();) {
    std::size_t end = begin + 1;
    while (end < list.size() && list[end]->GetElementID() == list[begin]->GetElementID()) ++end;
    const TVPQAdapterList run(list.begin() + static_cast<std::ptrdiff_t>(begin),
                              list.begin() + static_cast<std::ptrdiff_t>(end));
    const int score = a.OverlapScoreOfList(run);
    for (const auto& member : run)
      keyed.push_back({member, a.ShapeDifference(*member) * 10000 + score});
    begin = end;
  }
  std::stable_sort(keyed.begin(), keyed.end(), [byType](const TKeyed& x, const TKeyed& y) {
    if (byType && x.Adapter->GetElementTypeID() != y.Adapter->GetElementTypeID())
      return x.Adapter->GetElementTypeID() < y.Adapter->GetElementTypeID();
    if (x.Key / 10000 != y.Key / 10000) return x.Key / 10000 < y.Key / 10000;
    return x.Key % 10000 > y.Key % 10000;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) list[i] = std::move(keyed[i].Adapter);
}

void TRelationRun::CrossTypes(const TVPQCompareFloorItem& pair, const TPairLists& lists) {
  const std::vector<std::string>& idsB = pair.FloorIdsB();
  const TVPQAdapterList& list = lists.A;
  StartProgress(static_cast<int>(list.size()));
  TVPQEntTypeCanCompareDict& dict = FProject.GetEntTypeCanCompareDict();
  int counter = 0;
  for (int stage : {1, 2}) {
    const TPairTable& table = stage == 1 ? kStage1Pairs : kStage2Pairs;
    // An element related before the stage stays related (relation indexes never go back
    // to -1 during a run): only the others are looked at, and looked at again when their
    // turn comes.
    TVPQAdapterList items;
    for (const auto& a : list)
      if (Takes(*a) && a->GetRelationIndex() == -1 && kCrossTypes.Contains(a->GetElementTypeID()))
        items.push_back(a);
    RunPass<TVPQAdapterList>(
        items.size(),
        [&](std::size_t i) {
          IORVAPQEdoAdapter& a = *items[i];
          const int typeA = a.GetElementTypeID();
          TVPQAdapterList kept;
          for (const auto& b : FB->GetCandidates(a)) {
            const int typeB = b->GetElementTypeID();
            if (std::find(idsB.begin(), idsB.end(), std::to_string(b->GetFloorID())) ==
                    idsB.end() ||
                !kCrossTypes.Contains(typeB) || !InPairTable(table, typeA, typeB))
              continue;
            if (typeA == kBedding &&
                !BeddingShapesPair(a.GetPropsAdapter()->GetInt("Shape"),
                                   b->GetPropsAdapter()->GetInt("Shape"), stage))
              continue;
            if (a.RelatedTo(*b, false)) kept.push_back(b);
          }
          return kept;
        },
        [&](std::size_t i, const auto& take) {
          const TAdapterPtr& a = items[i];
          if (a->GetRelationIndex() != -1) return;
          Report(*a, ++counter, static_cast<int>(list.size()));
          TVPQAdapterList& kept = take();
          dict.SortEntTypes(a->GetElementTypeID(), kept,
                            [](const TAdapterPtr& b) { return b->GetElementTypeID(); });
          for (const auto& b : kept)
            if (Takes(*b)) Relate(a, b);
        });
  }
}

void TRelationRun::SlabHoles(const TPairLists& lists) {
  try {
    auto holes = [](const TVPQAdapterList& all) {
      TVPQAdapterList list;
      for (const auto& e : all)
        if (e->GetElementTypeID() == kRelationSlabHole) list.push_back(e);
      return list;
    };
    const TVPQAdapterList listA = holes(lists.A), listB = holes(lists.B);
    for (const auto& a : listA) {
      if (!Takes(*a)) continue;
      for (const auto& b : listB) {
        if (!Takes(*b) || !a->IsMatch(b.get(), false)) continue;
        if (TVPQEdoRelationBuilder::MakeRelation(a, b, *FResults, FMake) ==
            TVPQRelationStep::AJoinedB)
          break;
      }
    }
  } catch (const std::exception&) {
    // Only this pass ends.
  }
}

void TRelationRun::PlanOnly(const TVPQCompareFloorItem& pair, const TPairLists& lists) {
  TVPQAdapterList pendingA;
  for (const auto& a : lists.A)
    if (a->GetRelationIndex() == -1) pendingA.push_back(a);
  std::unordered_set<std::int32_t> pendingB;
  for (const auto& b : lists.B)
    if (b->GetRelationIndex() == -1) pendingB.insert(b->GetEDOID());
  StartProgress(static_cast<int>(pendingA.size()));
  TVPQAdapterList items;
  for (const auto& a : pendingA) {
    const int typeA = a->GetElementTypeID();
    if (Takes(*a) && !IsRelationWallOpening(typeA) && typeA != kRelationSlabHole)
      items.push_back(a);
  }
  int counter = 0;
  RunPass<TVPQAdapterList>(
      items.size(),
      [&](std::size_t i) {
        IORVAPQEdoAdapter& a = *items[i];
        const int typeA = a.GetElementTypeID();
        TVPQAdapterList kept;
        for (const auto& b : FB->GetCandidatesOnFloors(a, pair.NamesB(), PlanOnlyTypes(typeA))) {
          if (!pendingB.contains(b->GetEDOID())) continue;
          if (b->GetElementTypeID() == typeA ? a.IsMatch(b.get(), true) : a.RelatedTo(*b, true))
            kept.push_back(b);
        }
        const int kind = a.GetShapeKind();
        if (kind == kLineKind || kind == kFaceKind) Rank(a, kept, true);
        return kept;
      },
      [&](std::size_t i, const auto& take) {
        const TAdapterPtr& a = items[i];
        Report(*a, ++counter, static_cast<int>(pendingA.size()));
        for (const auto& b : take())
          if (Takes(*b)) Relate(a, b);
      });
}

void TRelationRun::RecordUnmatched(const TVPQAdapterList& list, bool isAudit, bool defer) {
  std::vector<std::shared_ptr<IORVAPQCompareResult>> grouped;
  for (const auto& e : list) {
    const int type = e->GetElementTypeID();
    if (!Takes(*e) || (defer && kDeferredTypes.Contains(type)) || e->GetRelationIndex() != -1)
      continue;
    auto result = isAudit ? FMake(e, nullptr) : FMake(nullptr, e);
    if (IsRelationWallOpening(type) || type == kRelationSlabHole) {
      const auto group = std::find_if(grouped.begin(), grouped.end(),
                                      [&](const auto& g) { return g->CanTake(*result); });
      if (group != grouped.end()) {
        (*group)->Take(*result);
        (*group)->SetKey((*group)->GetKey());
        continue;
      }
      grouped.push_back(result);
    }
    FResults->Add(result);
  }
}

void TRelationRun::ChildrenPass(const std::vector<std::shared_ptr<IORVAPQCompareResult>>& results) {
  RunPass<TChildLinks>(
      results.size(), [&](std::size_t i) { return FindChildren(*results[i]); },
      [&](std::size_t i, const auto& take) {
        const IORVAPQCompareResult& result = *results[i];
        if (!FResults->Contains(&result)) return;
        const TChildLinks& found = take();
        // Found ahead from items that have grown since: looked for again.
        const bool same = found.ItemA == result.GetItemA().get() &&
                          found.ItemB == result.GetItemB().get() &&
                          found.SizeA == RelationAdaptersOf(result.GetItemA()).size() &&
                          found.SizeB == RelationAdaptersOf(result.GetItemB()).size();
        RelateChildren(same ? found : FindChildren(result));
      });
}

TRelationRun::TChildLinks TRelationRun::FindChildren(const IORVAPQCompareResult& result) const {
  TChildLinks found;
  found.ItemA = result.GetItemA().get();
  found.ItemB = result.GetItemB().get();
  const TVPQAdapterList& a = RelationAdaptersOf(result.GetItemA());
  const TVPQAdapterList& b = RelationAdaptersOf(result.GetItemB());
  found.SizeA = a.size();
  found.SizeB = b.size();
  try {
    Children(a, b, found.Links);
  } catch (...) {
    found.Failure = std::current_exception();
  }
  return found;
}

void TRelationRun::RelateChildren(const TChildLinks& found) {
  for (const TChildLink& link : found.Links) RelateChildren(*link.X, *link.Y, link.BothInArea);
  if (found.Failure) std::rethrow_exception(found.Failure);
}

void TRelationRun::Children(const TVPQAdapterList& a, const TVPQAdapterList& b,
                            std::vector<TChildLink>& links) const {
  if (a.empty() || b.empty()) return;
  const int typeA = a.front()->GetElementTypeID(), typeB = b.front()->GetElementTypeID();
  if (typeA != typeB && !(kWallFamily.Contains(typeA) && kWallFamily.Contains(typeB))) return;
  switch (typeA) {
    case kSlab:
    case kPrecastSlab:
      Ceilings(a, b, links);
      break;
    case kColumn:
      ColumnFinishes(a, b, links);
      break;
    case kWall:
    case kInsulatingWall:
    case kParapet:
      // The sides of the walls' attached elements count from the first audited wall's line.
      if (const auto* first = a.front()->GetEDO() ? RelationLineOf(a.front()->GetEDO()) : nullptr) {
        const geom::THVNVector2d reference = first->EndPt() - first->StartPt();
        TWallAttachments attachedA(a), attachedB(b);
        for (int type : {kWallFaceFinish, kDado, kSkirting, kInsulatingLayer})
          for (bool side : {true, false})
            WallAttached(attachedA, attachedB, reference, type, type, side, links);
        for (auto [x, y] : {std::pair{kWallFaceFinish, kInsulatingLayer},
                            std::pair{kInsulatingLayer, kWallFaceFinish}})
          for (bool side : {true, false})
            WallAttached(attachedA, attachedB, reference, x, y, side, links);
      }
      WallOpenings(a, b, links);
      break;
    default:
      break;
  }
}

void TRelationRun::RelateChildren(mxt::TMXTElementDrawObj& x, mxt::TMXTElementDrawObj& y,
                                  bool bothInArea) {
  auto a = FA->FindByEDOID(x.GetEDOID());
  auto b = FB->FindByEDOID(y.GetEDOID());
  if (!a || !b) return;
  if (bothInArea ? !(a->GetInArea() && b->GetInArea()) : !(Takes(*a) && Takes(*b))) return;
  Relate(a, b);
}

void TRelationRun::Ceilings(const TVPQAdapterList& a, const TVPQAdapterList& b,
                            std::vector<TChildLink>& links) const {
  const auto ceilingsB = SubElementsOfItems(b, kCeiling);
  for (auto* x : SubElementsOfItems(a, kCeiling)) {
    auto outlineX = x->GetOutline2d();
    if (!outlineX) continue;
    for (auto* y : ceilingsB) {
      auto outlineY = y->GetOutline2d();
      if (!outlineY) continue;
      if (geom::SharesArea(geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(
              *outlineX, *outlineY, geom::kTolerance)))
        links.push_back({x, y, false});
    }
  }
}

void TRelationRun::ColumnFinishes(const TVPQAdapterList& a, const TVPQAdapterList& b,
                                  std::vector<TChildLink>& links) const {
  const auto finishesB = SubElementsOfItems(b, kColumnFinish);
  for (auto* f : SubElementsOfItems(a, kColumnFinish))
    for (auto* g : finishesB)
      if (Prop(*f, "TopElev") > Prop(*g, "BottomElev") &&
          Prop(*f, "BottomElev") < Prop(*g, "TopElev"))
        links.push_back({f, g, false});
}

void TRelationRun::WallAttached(TWallAttachments& a, TWallAttachments& b,
                                const geom::THVNVector2d& reference, int typeA, int typeB,
                                bool side, std::vector<TChildLink>& links) const {
  const auto listA = a.Of(typeA, side, reference);
  if (listA.empty()) return;
  const auto listB = b.Of(typeB, side, reference);
  for (auto* x : listA)
    for (auto* y : listB)
      if (AttachedPair(*x, *y)) links.push_back({x, y, true});
}

std::vector<mxt::TMXTElementDrawObj*> TRelationRun::OpeningsOf(const TVPQAdapterList& walls,
                                                               bool isAudit) const {
  IORVAPQEdoContainer& container = isAudit ? *FA : *FB;
  std::vector<mxt::TMXTElementDrawObj*> list;
  auto add = [&](mxt::TMXTElementDrawObj* edo) {
    if (std::find(list.begin(), list.end(), edo) == list.end()) list.push_back(edo);
  };
  for (const auto& wall : walls) {
    mxt::TMXTElementDrawObj* edo = wall->GetEDO();
    if (!edo) continue;
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      if (auto* sub = edo->GetSubEDO(i);
          sub && IsRelationWallOpening(sub->GetElementTypeID()) && !sub->ParentIsParamElement())
        add(sub);
    // Ribbon elements run along the wall without hanging on it.
    const auto* line = RelationLineOf(edo);
    if (!line) continue;
    for (const auto& near : container.GetCandidatesOfTypes(*wall, kRibbonTypes)) {
      mxt::TMXTElementDrawObj* ribbon = near->GetEDO();
      if (!ribbon || ribbon->ParentIsParamElement()) continue;
      const auto* ribbonLine = RelationLineOf(ribbon);
      if (ribbonLine && geom::THVNPositionFunc2d::IsParallel(*line, *ribbonLine,
                                                             TVPQEDOOverlayChecker::kParallelTol))
        add(ribbon);
    }
  }
  return list;
}

void TRelationRun::WallOpenings(const TVPQAdapterList& a, const TVPQAdapterList& b,
                                std::vector<TChildLink>& links) const {
  const auto openingsA = OpeningsOf(a, true);
  if (openingsA.empty()) return;
  const auto openingsB = OpeningsOf(b, false);
  for (auto* o : openingsA)
    for (auto* p : openingsB)
      if (TVPQEdoRelationBuilder::SameOpening(*o, *p)) links.push_back({o, p, true});
}

}  // namespace

std::unique_ptr<TORVACompareResultContainer> TVPQEdoRelationBuilder::Build(
    IVPQProject& project, const TVPQCompareResultMaker& makeResult,
    orva::IORVAProgressBarIntf* progress, const std::vector<std::string>& floorCodes,
    std::vector<TVPQUnfinishedElement>* unfinished) {
  InstallOpeningTest();
  TRelationRun run(project, makeResult, progress);
  auto results = run.Run(floorCodes);
  if (unfinished) *unfinished = run.TakeUnfinished();
  return results;
}

TVPQRelationStep TVPQEdoRelationBuilder::MakeRelation(const std::shared_ptr<IORVAPQEdoAdapter>& a,
                                                      const std::shared_ptr<IORVAPQEdoAdapter>& b,
                                                      TORVACompareResultContainer& results,
                                                      const TVPQCompareResultMaker& makeResult) {
  const std::int32_t keyA = a->GetRelationIndex(), keyB = b->GetRelationIndex();
  if (keyA == -1 && keyB == -1) {
    results.Add(makeResult(a, b));
    return TVPQRelationStep::Created;
  }
  if (keyA == keyB) return TVPQRelationStep::None;
  // One side joins the result of the other, whose key every member then carries.
  auto join = [&](std::int32_t key, const std::shared_ptr<IORVAPQCompareResult>& joining) {
    auto target = results.GetByKey(key);
    if (!target || !target->CanTake(*joining)) return false;
    target->Take(*joining);
    target->SetKey(key);
    return true;
  };
  if (keyA == -1)
    return join(keyB, makeResult(a, nullptr)) ? TVPQRelationStep::AJoinedB : TVPQRelationStep::None;
  if (keyB == -1)
    return join(keyA, makeResult(nullptr, b)) ? TVPQRelationStep::BJoinedA : TVPQRelationStep::None;
  auto other = results.GetByKey(keyB);
  if (!other || !join(keyA, other)) return TVPQRelationStep::None;
  results.RemoveByKey(keyB);
  return TVPQRelationStep::Merged;
}

bool TVPQEdoRelationBuilder::SameOpening(mxt::TMXTElementDrawObj& o, mxt::TMXTElementDrawObj& p) {
  const int to = o.GetElementTypeID(), tp = p.GetElementTypeID();
  auto both = [&](int x, int y) { return (to == x || to == y) && (tp == x || tp == y); };
  if (to != tp) return (both(4, 9) || both(5, 8)) && SameProfiles(o, p);
  if (to == kRibbonWindow || to == kRibbonOpening) {
    const auto* lo = RelationLineOf(&o);
    const auto* lp = RelationLineOf(&p);
    return lo && lp && geom::Hvncommon2d::SameValue(lo->Length(), lp->Length()) &&
           SameProfiles(o, p);
  }
  if (to < 4 || to > 7) return false;
  TVPQPropsAdapter po(&o), pp(&p);
  auto same = [&](std::string_view name) {
    return geom::Hvncommon2d::SameValue(po.GetFloat(name), pp.GetFloat(name));
  };
  switch (po.GetInt("SectionTypeID")) {
    case 0:
      return same("OpeningWidth") && same("OpeningHeight");
    case 1:
      return same("OpeningWidth");
    case 2:
    case 5:
      return SameSectionPolygon(o, p);
    case 3:
      return base::SameText(mxt::MXTCommonUtils::BlobToText(po.GetValue("SectionInfo")),
                            mxt::MXTCommonUtils::BlobToText(pp.GetValue("SectionInfo")));
    default:
      return false;
  }
}

std::shared_ptr<IORVAPQCompareResult> TVPQEdoRelationBuilder::PlainResult(
    std::shared_ptr<IORVAPQEdoAdapter> a, std::shared_ptr<IORVAPQEdoAdapter> b) {
  return std::make_shared<TORVACompareResult>(TVPQEdoCompareItemFactory::CreateItem(std::move(a)),
                                              TVPQEdoCompareItemFactory::CreateItem(std::move(b)));
}

void TVPQEdoRelationBuilder::InstallOpeningTest() {
  SetSameOpeningTest([](IORVAPQEdoAdapter& a, IORVAPQEdoAdapter& b) {
    return a.GetEDO() && b.GetEDO() && SameOpening(*a.GetEDO(), *b.GetEDO());
  });
}

}  // namespace vpq
