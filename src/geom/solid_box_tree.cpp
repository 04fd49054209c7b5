#include "geom/solid_box_tree.h"

#include <algorithm>
#include <atomic>

#include "geom/impl/thread_scratch.h"

namespace geom {

namespace {

// Surface area, the cost measure of a subtree's box; an empty box costs nothing.
double Area(const HVNBox3d& b) {
  if (b.IsEmpty()) return 0;
  double dx = b.MaxX - b.MinX, dy = b.MaxY - b.MinY, dz = b.MaxZ - b.MinZ;
  return 2 * (dx * dy + dy * dz + dz * dx);
}

double Centre(const HVNBox3d& b, int axis) {
  switch (axis) {
    case 0:
      return b.MinX + b.MaxX;
    case 1:
      return b.MinY + b.MaxY;
    default:
      return b.MinZ + b.MaxZ;
  }
}

// Entry stamps, shared by all trees so that a stamp names one entry for good.
std::atomic<std::uint64_t> gNextSeq{1};

}  // namespace

int THVNBoxTree3d::Allocate() {
  if (FFree >= 0) {
    int n = FFree;
    FFree = FNodes[n].Parent;
    FNodes[n] = TNode{};
    return n;
  }
  FNodes.emplace_back();
  return static_cast<int>(FNodes.size()) - 1;
}

void THVNBoxTree3d::Free(int node) {
  FNodes[node] = TNode{};
  FNodes[node].Height = -1;
  FNodes[node].Parent = FFree;
  FFree = node;
}

void THVNBoxTree3d::Add(const HVNBox3d& box, TPayload payload) {
  int leaf = Allocate();
  FNodes[leaf].Box = box;
  FNodes[leaf].Payload = payload;
  FNodes[leaf].Seq = gNextSeq.fetch_add(1, std::memory_order_relaxed);
  FNodes[leaf].Height = 0;
  if (FBulk) {
    FWaiting.push_back(leaf);
  } else {
    InsertLeaf(leaf);
  }
  const bool extra = FLeaves.find(payload) != FLeaves.end();
  if (extra) ++FExtraLeaves;
  FLeaves.emplace(payload, leaf);
  ++FLeafCount;
  if (!extra) NoteFirstLeaf(payload);
}

void THVNBoxTree3d::NoteFirstLeaf(TPayload payload) {
  if (payload < 0) return;
  const auto size = static_cast<TPayload>(FFirstOf.size());
  if (payload >= size) {
    // Grown for ids up to a few times the entries (never for a few stray large ones); the
    // payloads that now come in range are looked up once.
    constexpr TPayload kMinRoom = 1 << 16;
    const TPayload room = std::max(kMinRoom, 4 * static_cast<TPayload>(FLeafCount));
    if (payload >= room) return;
    const TPayload grown = std::min(room, std::max(payload + 1, 2 * size));
    FFirstOf.resize(static_cast<std::size_t>(grown), -1);
    for (const auto& [p, leaf] : FLeaves)
      if (p >= size && p < grown) FFirstOf[static_cast<std::size_t>(p)] = ScanFirstLeaf(p);
    return;
  }
  FFirstOf[static_cast<std::size_t>(payload)] = ScanFirstLeaf(payload);
}

void THVNBoxTree3d::Detach(int leaf) {
  RemoveLeaf(leaf);
  Free(leaf);
  --FLeafCount;
}

int THVNBoxTree3d::Remove(TPayload payload) {
  LinkWaiting();
  auto range = FLeaves.equal_range(payload);
  int n = 0;
  for (auto it = range.first; it != range.second; ++it, ++n) Detach(it->second);
  FLeaves.erase(payload);
  if (n > 1) FExtraLeaves -= static_cast<std::size_t>(n - 1);
  if (n > 0) NoteFirstLeaf(payload);
  return n;
}

bool THVNBoxTree3d::RemoveWithBox(const HVNBox3d& box, TPayload payload, double tol) {
  LinkWaiting();
  auto range = FLeaves.equal_range(payload);
  for (auto it = range.first; it != range.second; ++it) {
    const HVNBox3d& b = FNodes[it->second].Box;
    if (b.IsEqualTo(box, tol) || (b.IsEmpty() && box.IsEmpty())) {
      Detach(it->second);
      FLeaves.erase(it);
      if (FLeaves.find(payload) != FLeaves.end()) --FExtraLeaves;
      NoteFirstLeaf(payload);
      return true;
    }
  }
  return false;
}

void THVNBoxTree3d::Clear() {
  FNodes.clear();
  FRoot = -1;
  FFree = -1;
  FLeafCount = 0;
  FExtraLeaves = 0;
  FWaiting.clear();
  FLeaves.clear();
  FFirstOf.clear();
}

bool THVNBoxTree3d::Find(TPayload payload, HVNBox3d& box) const {
  const int first = FirstLeaf(payload);
  if (first < 0) return false;
  box = FNodes[first].Box;
  return true;
}

int THVNBoxTree3d::ScanFirstLeaf(TPayload payload) const {
  auto range = FLeaves.equal_range(payload);
  int best = -1;
  for (auto it = range.first; it != range.second; ++it)
    if (best < 0 || FNodes[it->second].Seq < FNodes[best].Seq) best = it->second;
  return best;
}

std::uint64_t THVNBoxTree3d::GetStamp(TPayload payload) const {
  const int first = FirstLeaf(payload);
  return first < 0 ? 0 : FNodes[first].Seq;
}

HVNBox3d THVNBoxTree3d::GetBox(TPayload payload) const {
  HVNBox3d b;
  return Find(payload, b) ? b : HVNBox3d::Missing();
}

std::vector<THVNBoxTree3d::TPayload> THVNBoxTree3d::GetIntersectantData(const HVNBox3d& box,
                                                                        bool inclusive) const {
  std::vector<TPayload> r;
  GetIntersectantData(box, r, inclusive);
  return r;
}

namespace {

// HVNBox3d::Intersects(box, true, kTolerance) of a node's box, written out here with the
// query's sums taken once (the same sums, so the same answers): a walk makes this test at
// every node it visits.
struct TMeets {
  explicit TMeets(const HVNBox3d& box)
      : Box(box),
        MaxX(box.MaxX + kTolerance),
        MaxY(box.MaxY + kTolerance),
        MaxZ(box.MaxZ + kTolerance) {}
  bool operator()(const HVNBox3d& b) const {
    return b.MinX <= b.MaxX && b.MinY <= b.MaxY && b.MinZ <= b.MaxZ && b.MinX <= MaxX &&
           Box.MinX <= b.MaxX + kTolerance && b.MinY <= MaxY && Box.MinY <= b.MaxY + kTolerance &&
           b.MinZ <= MaxZ && Box.MinZ <= b.MaxZ + kTolerance;
  }
  const HVNBox3d& Box;
  double MaxX, MaxY, MaxZ;
};

struct TWalkStack {
  std::vector<int> Nodes;
};

}  // namespace

void THVNBoxTree3d::CollectIntersectant(const HVNBox3d& box, std::vector<TPayload>& result) const {
  LinkWaiting();
  if (FRoot < 0 || box.IsEmpty()) return;
  std::vector<int>& stack = detail::ThreadScratch<TWalkStack>().Nodes;
  stack.assign(1, FRoot);
  const TMeets meets(box);
  while (!stack.empty()) {
    const TNode& node = FNodes[stack.back()];
    stack.pop_back();
    if (!meets(node.Box)) continue;
    if (node.IsLeaf()) {
      result.push_back(node.Payload);
      continue;
    }
    stack.push_back(node.Child1);
    stack.push_back(node.Child2);
  }
}

void THVNBoxTree3d::GetIntersectantData(const HVNBox3d& box, std::vector<TPayload>& result,
                                        bool inclusive) const {
  result.clear();
  LinkWaiting();
  if (FRoot < 0 || box.IsEmpty()) return;
  // Queries come by the thousand (one or two per element body): the working lists keep
  // their room per thread instead of being allocated each time.
  struct TQueryLists {
    std::vector<std::pair<std::uint64_t, TPayload>> Hits;
    std::vector<int> Stack;
  };
  TQueryLists& lists = detail::ThreadScratch<TQueryLists>();
  std::vector<std::pair<std::uint64_t, TPayload>>& hits = lists.Hits;
  std::vector<int>& stack = lists.Stack;
  hits.clear();
  stack.assign(1, FRoot);
  const TMeets meets(box);
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    const TNode& node = FNodes[n];
    if (node.IsLeaf()) {
      if (inclusive ? meets(node.Box) : node.Box.Intersects(box, false, kTolerance))
        hits.emplace_back(node.Seq, node.Payload);
      continue;
    }
    // A subtree can only hold a match when its box meets the query touching included.
    if (!meets(node.Box)) continue;
    stack.push_back(node.Child1);
    stack.push_back(node.Child2);
  }
  // Each payload once, at its first matching entry: by payload, then by entry order. While
  // no payload has a second entry every hit is a payload of its own, and one sort will do.
  auto byPayload = [](const auto& a, const auto& b) {
    return a.second < b.second || (a.second == b.second && a.first < b.first);
  };
  if (FExtraLeaves == 0) {
    if (FSorted)
      std::sort(hits.begin(), hits.end(), byPayload);
    else
      std::sort(hits.begin(), hits.end());
  } else {
    std::sort(hits.begin(), hits.end(), byPayload);
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const auto& a, const auto& b) { return a.second == b.second; }),
               hits.end());
    if (!FSorted) std::sort(hits.begin(), hits.end());
  }
  result.reserve(hits.size());
  for (const auto& h : hits) result.push_back(h.second);
}

void THVNBoxTree3d::InsertLeaf(int leaf) {
  if (FRoot < 0) {
    FRoot = leaf;
    FNodes[leaf].Parent = -1;
    return;
  }
  const HVNBox3d leafBox = FNodes[leaf].Box;
  // Walk down to the sibling that grows the total surface least.
  int index = FRoot;
  while (!FNodes[index].IsLeaf()) {
    const TNode& n = FNodes[index];
    double area = Area(n.Box);
    double combined = Area(n.Box.Union(leafBox));
    double cost = 2 * combined;
    double inherited = 2 * (combined - area);
    auto childCost = [&](int c) {
      const TNode& ch = FNodes[c];
      double grown = Area(ch.Box.Union(leafBox));
      return ch.IsLeaf() ? grown + inherited : grown - Area(ch.Box) + inherited;
    };
    double c1 = childCost(n.Child1), c2 = childCost(n.Child2);
    if (cost < c1 && cost < c2) break;
    index = c1 < c2 ? n.Child1 : n.Child2;
  }
  int sibling = index;
  int oldParent = FNodes[sibling].Parent;
  int parent = Allocate();
  FNodes[parent].Parent = oldParent;
  FNodes[parent].Box = FNodes[sibling].Box.Union(leafBox);
  // What goes in may be a subtree (waiting entries linked as one): the taller child counts.
  FNodes[parent].Height = std::max(FNodes[sibling].Height, FNodes[leaf].Height) + 1;
  FNodes[parent].Child1 = sibling;
  FNodes[parent].Child2 = leaf;
  FNodes[sibling].Parent = parent;
  FNodes[leaf].Parent = parent;
  if (oldParent >= 0) {
    if (FNodes[oldParent].Child1 == sibling)
      FNodes[oldParent].Child1 = parent;
    else
      FNodes[oldParent].Child2 = parent;
  } else {
    FRoot = parent;
  }
  FixUpwards(FNodes[leaf].Parent);
}

void THVNBoxTree3d::FixUpwards(int index) {
  while (index >= 0) {
    index = Balance(index);
    TNode& n = FNodes[index];
    n.Height = 1 + std::max(FNodes[n.Child1].Height, FNodes[n.Child2].Height);
    n.Box = FNodes[n.Child1].Box.Union(FNodes[n.Child2].Box);
    index = n.Parent;
  }
}

void THVNBoxTree3d::RemoveLeaf(int leaf) {
  if (leaf == FRoot) {
    FRoot = -1;
    return;
  }
  int parent = FNodes[leaf].Parent;
  int grand = FNodes[parent].Parent;
  int sibling = FNodes[parent].Child1 == leaf ? FNodes[parent].Child2 : FNodes[parent].Child1;
  if (grand >= 0) {
    if (FNodes[grand].Child1 == parent)
      FNodes[grand].Child1 = sibling;
    else
      FNodes[grand].Child2 = sibling;
    FNodes[sibling].Parent = grand;
    Free(parent);
    FixUpwards(grand);
  } else {
    FRoot = sibling;
    FNodes[sibling].Parent = -1;
    Free(parent);
  }
}

// One rotation where a node's children differ in height by more than one; answers the
// node now standing in a's place.
int THVNBoxTree3d::Balance(int iA) {
  TNode& a = FNodes[iA];
  if (a.IsLeaf() || a.Height < 2) return iA;
  int iB = a.Child1, iC = a.Child2;
  int balance = FNodes[iC].Height - FNodes[iB].Height;
  auto relink = [&](int oldTop, int newTop) {
    int p = FNodes[oldTop].Parent;
    FNodes[newTop].Parent = p;
    FNodes[oldTop].Parent = newTop;
    if (p >= 0) {
      if (FNodes[p].Child1 == oldTop)
        FNodes[p].Child1 = newTop;
      else
        FNodes[p].Child2 = newTop;
    } else {
      FRoot = newTop;
    }
  };
  if (balance > 1) {  // C up
    int iF = FNodes[iC].Child1, iG = FNodes[iC].Child2;
    FNodes[iC].Child1 = iA;
    relink(iA, iC);
    int keep = FNodes[iF].Height > FNodes[iG].Height ? iF : iG;
    int give = keep == iF ? iG : iF;
    FNodes[iC].Child2 = keep;
    FNodes[iA].Child2 = give;
    FNodes[give].Parent = iA;
    FNodes[iA].Box = FNodes[iB].Box.Union(FNodes[give].Box);
    FNodes[iA].Height = 1 + std::max(FNodes[iB].Height, FNodes[give].Height);
    FNodes[iC].Box = FNodes[iA].Box.Union(FNodes[keep].Box);
    FNodes[iC].Height = 1 + std::max(FNodes[iA].Height, FNodes[keep].Height);
    return iC;
  }
  if (balance < -1) {  // B up
    int iD = FNodes[iB].Child1, iE = FNodes[iB].Child2;
    FNodes[iB].Child1 = iA;
    relink(iA, iB);
    int keep = FNodes[iD].Height > FNodes[iE].Height ? iD : iE;
    int give = keep == iD ? iE : iD;
    FNodes[iB].Child2 = keep;
    FNodes[iA].Child1 = give;
    FNodes[give].Parent = iA;
    FNodes[iA].Box = FNodes[iC].Box.Union(FNodes[give].Box);
    FNodes[iA].Height = 1 + std::max(FNodes[iC].Height, FNodes[give].Height);
    FNodes[iB].Box = FNodes[iA].Box.Union(FNodes[keep].Box);
    FNodes[iB].Height = 1 + std::max(FNodes[iA].Height, FNodes[keep].Height);
    return iB;
  }
  return iA;
}

int THVNBoxTree3d::Build(std::vector<int>& leaves, std::size_t lo, std::size_t hi) {
  // Each leaf's centre is worked out once, not at every level it is split at, and the splits
  // sort the small items instead of reaching into the nodes: the same tree, several times
  // faster to make.
  std::vector<TBuildItem> items;
  items.reserve(hi - lo);
  for (std::size_t i = lo; i < hi; ++i) {
    const HVNBox3d& b = FNodes[leaves[i]].Box;
    items.push_back({{Centre(b, 0), Centre(b, 1), Centre(b, 2)},
                     b.IsEmpty() ? THVNPoint3d{} : b.Center(),
                     leaves[i]});
  }
  const int root = BuildItems(items, 0, items.size());
  for (std::size_t i = lo; i < hi; ++i) leaves[i] = items[i - lo].Leaf;
  return root;
}

int THVNBoxTree3d::BuildItems(std::vector<TBuildItem>& items, std::size_t lo, std::size_t hi) {
  if (hi - lo == 1) return items[lo].Leaf;
  HVNBox3d centres;
  for (std::size_t i = lo; i < hi; ++i) centres.Add(items[i].Mid);
  double dx = centres.MaxX - centres.MinX, dy = centres.MaxY - centres.MinY,
         dz = centres.MaxZ - centres.MinZ;
  int axis = dx >= dy && dx >= dz ? 0 : dy >= dz ? 1 : 2;
  std::size_t mid = lo + (hi - lo) / 2;
  std::nth_element(
      items.begin() + lo, items.begin() + mid, items.begin() + hi,
      [axis](const TBuildItem& a, const TBuildItem& b) { return a.Centre[axis] < b.Centre[axis]; });
  int c1 = BuildItems(items, lo, mid), c2 = BuildItems(items, mid, hi);
  int n = Allocate();
  FNodes[n].Child1 = c1;
  FNodes[n].Child2 = c2;
  FNodes[n].Box = FNodes[c1].Box.Union(FNodes[c2].Box);
  FNodes[n].Height = 1 + std::max(FNodes[c1].Height, FNodes[c2].Height);
  FNodes[c1].Parent = n;
  FNodes[c2].Parent = n;
  return n;
}

void THVNBoxTree3d::Rebalance() {
  // Waiting leaves are leaves like the others here: the scan below takes them too.
  FWaiting.clear();
  if (FLeafCount == 0) return;
  std::vector<int> leaves;
  leaves.reserve(FLeafCount);
  for (int i = 0; i < static_cast<int>(FNodes.size()); ++i) {
    if (FNodes[i].Height == 0 && FNodes[i].IsLeaf()) {
      leaves.push_back(i);
    } else if (FNodes[i].Height > 0) {
      Free(i);  // inner nodes are made anew
    }
  }
  FRoot = Build(leaves, 0, leaves.size());
  FNodes[FRoot].Parent = -1;
}

void THVNBoxTree3d::BeginBulkAdd(std::size_t expected) {
  FBulk = true;
  // Internal nodes about as many as the leaves.
  FNodes.reserve(FNodes.size() + 2 * expected);
  FWaiting.reserve(FWaiting.size() + expected);
  FLeaves.reserve(FLeaves.size() + expected);
}

void THVNBoxTree3d::EndBulkAdd() {
  LinkWaiting();
  FBulk = false;
  FWaiting = {};
}

void THVNBoxTree3d::LinkWaiting() const {
  if (FWaiting.empty()) return;
  auto& self = const_cast<THVNBoxTree3d&>(*this);
  if (FWaiting.size() >= FLeafCount - FWaiting.size()) {
    self.Rebalance();
    return;
  }
  if (FWaiting.size() == 1) {
    self.InsertLeaf(FWaiting.front());
  } else {
    // Built into a subtree of their own by median splits and linked as one: a walk down the
    // tree for each of them costs several times as much. The subtree's box may be wider
    // than a leaf's, which costs queries a little; their answers never depend on the shape.
    std::vector<int> leaves(FWaiting.begin(), FWaiting.end());
    self.InsertLeaf(self.Build(leaves, 0, leaves.size()));
  }
  self.FWaiting.clear();
}

int THVNBoxTree3d::Height() const {
  LinkWaiting();
  return FRoot < 0 ? 0 : FNodes[FRoot].Height;
}

}  // namespace geom
