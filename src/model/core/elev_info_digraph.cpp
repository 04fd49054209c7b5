/*
 * Builds a graph of element types from table rows and answers which types must be recomputed after
 * a change, and in what order. Build turns each usable row into edges from the types referred to
 * towards the dependent type, then hangs a room node on the root and collects the names each
 * supplying type offers. GetDependencyLevels later walks the successors and sorts the types
 * reached by depth. The graph stores bare addresses while FPool owns the nodes, so the pool has to
 * live as long as the graph is used.
 */
#include "model/core/elev_info_digraph.h"

#include <algorithm>

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/element_types.h"
#include "model/core/model_db_utils.h"

namespace mxt {

// ---- TMXTMemDigraph ----

int TMXTMemDigraph::IndexOfNode(const void* node) const {
  for (int i = 0; i < GetNodeCount(); ++i)
    if (FNodes[i] == node) return i;
  return -1;
}

bool TMXTMemDigraph::HasEdge(int from, int to) const {
  if (from < 0 || from >= GetNodeCount()) return false;
  for (int s : FEdges[from])
    if (s == to) return true;
  return false;
}

// Depth-first search. The path is filled while the recursion unwinds, so it runs backwards: with
// edges 0->1->2 a search from 0 to 2 pushes 1, then 0. The visited flags keep a node that led
// nowhere from being searched again.
bool TMXTMemDigraph::Search(int from, int to, std::vector<bool>& visited,
                            std::vector<int>* path) const {
  if (HasEdge(from, to)) {
    if (path) path->push_back(from);
    return true;
  }
  visited[from] = true;
  for (int s : FEdges[from]) {
    if (visited[s]) continue;
    if (Search(s, to, visited, path)) {
      if (path) path->push_back(from);
      return true;
    }
  }
  return false;
}

bool TMXTMemDigraph::HasPath(int from, int to, std::vector<int>* path) const {
  if (path) path->clear();
  if (from < 0 || from >= GetNodeCount() || to < 0 || to >= GetNodeCount()) return false;
  std::vector<bool> visited(FNodes.size(), false);
  return Search(from, to, visited, path);
}

void TMXTMemDigraph::AddEdge(const void* from, const void* to) {
  int i = IndexOfNode(from);
  int j = IndexOfNode(to);
  // The edge i -> j closes a cycle when j already reaches i. A node not yet in the graph has no
  // edges, so the test needs both indices. It runs before anything is added, which leaves the
  // graph unchanged on a throw.
  if (!FAllowCycles && i >= 0 && j >= 0 && HasPath(j, i))
    throw base::Exception(base::Format("图中添加边(%d, %d)后出现环", {i, j}));
  if (i < 0) {
    FNodes.push_back(from);
    FEdges.emplace_back();
    i = GetNodeCount() - 1;
  }
  if (j < 0) {
    FNodes.push_back(to);
    FEdges.emplace_back();
    j = GetNodeCount() - 1;
  }
  if (!HasEdge(i, j)) FEdges[i].push_back(j);
}

// ---- TMXTElevInfoNode ----

bool TMXTElevInfoNode::HasDescription(const std::string& text) const {
  for (const auto& d : Descriptions)
    if (base::SameText(d, text)) return true;
  return false;
}

void TMXTElevInfoNode::AddDescription(const std::string& text) {
  if (!HasDescription(text)) Descriptions.push_back(text);
}

// ---- TMXTElevInfoDigraph ----

const TMXTElevInfoNode* TMXTElevInfoDigraph::FindNode(std::int32_t typeID) const {
  for (int i = 0; i < FGraph.GetNodeCount(); ++i)
    if (GetNode(i).ElementTypeID == typeID) return &GetNode(i);
  return nullptr;
}

// A new node stays outside the graph until AddEdge takes it, and FindNode sees only graph nodes.
// Two calls for one new type before its edge is added therefore give two nodes.
TMXTElevInfoNode* TMXTElevInfoDigraph::FindOrNew(std::int32_t typeID) {
  if (auto* node = FindNode(typeID)) return const_cast<TMXTElevInfoNode*>(node);
  FPool.push_back(std::make_unique<TMXTElevInfoNode>(typeID));
  return FPool.back().get();
}

namespace {

constexpr std::int32_t kRoomType = 32;

// The ids of a reference set: an empty text is the root (-1); a part that is no number
// counts 0.
std::vector<std::int32_t> ReferenceTypes(const std::string& text) {
  if (text.empty()) return {-1};
  std::vector<std::int32_t> ids;
  for (const auto& part : base::SplitString(text, ',')) ids.push_back(base::StrToIntDef(part, 0));
  return ids;
}

}  // namespace

void TMXTElevInfoDigraph::Build(const zeb::IZEBTable& elementRefElevTypes) {
  for (int r = 0; r < elementRefElevTypes.Count(); ++r) {
    auto row = elementRefElevTypes.Item(r);
    auto refRow = MXTModelDBUtils::GetReferencedRecord(row.get(), "RefElevTypeID");
    if (!refRow) continue;
    TMXTElevInfoNode* target = FindOrNew(row->GetAsInteger("ElementTypeID"));
    for (std::int32_t s : ReferenceTypes(refRow->GetAsString("ElementTypeSet")))
      FGraph.AddEdge(FindOrNew(s), target);
  }
  // Rooms follow their floor and everything around them; they are recomputed with the
  // first level.
  // Without a root the rooms would hang on nothing and never be recomputed: such reference
  // data is damaged, and saying so beats a graph that silently misses them.
  const TMXTElevInfoNode* root = FindNode(-1);
  if (!root && elementRefElevTypes.Count() > 0)
    throw base::Exception(kMsgNoRootReference);
  if (root) {
    // A fresh node without edges can close no cycle. If the rows already brought in type 32,
    // FindNode keeps returning that earlier node.
    FPool.push_back(std::make_unique<TMXTElevInfoNode>(kRoomType));
    FGraph.AddEdge(root, FPool.back().get());
  }
  auto database = elementRefElevTypes.Database();
  auto refTypes = database ? database->TableByName("RefElevTypeDict") : nullptr;
  if (!refTypes) return;
  for (int i = 0; i < FGraph.GetNodeCount(); ++i) {
    TMXTElevInfoNode* node = NodeAt(i);
    // Names are collected only for types that others depend on; the root is no element type.
    if (FGraph.GetSuccessorCount(i) == 0 || node->ElementTypeID == -1) continue;
    for (int r = 0; r < refTypes->Count(); ++r) {
      auto row = refTypes->Item(r);
      TMXTElementTypeSet types;
      try {
        types = MXTCommonUtils::TextToTypeSet(row->GetAsString("ElementTypeSet"));
      } catch (const base::Exception&) {
        continue;  // a damaged set names no type
      }
      if (types.Contains(node->ElementTypeID))
        node->AddDescription(row->GetAsString("Description"));
    }
  }
}

bool TMXTElevInfoDigraph::HasRefElevTypes(std::int32_t typeID) const {
  const TMXTElevInfoNode* node = FindNode(typeID);
  return node && FGraph.GetSuccessorCount(FGraph.IndexOfNode(node)) > 0;
}

std::optional<TMXTElevInfoDigraph::TLevels> TMXTElevInfoDigraph::GetDependencyLevels(
    std::int32_t typeID) {
  const TMXTElevInfoNode* start = FindNode(typeID);
  if (!start) return std::nullopt;
  const int count = FGraph.GetNodeCount();
  // Depth lives in the shared nodes, so each call must clear what the previous one left.
  for (int i = 0; i < count; ++i) NodeAt(i)->Depth = 0;
  // Breadth first; a node met again at a greater depth takes that depth, so each ends with
  // its longest chain. A node already listed for the next depth is not listed twice.
  std::vector<int> current{FGraph.IndexOfNode(start)};
  int depth = 0;
  int maxDepth = 0;
  // The loop ends because the graph has no longer cycles and edges within one type, self edges
  // included, are skipped below. With A->B, A->C and B->C, a start at A gives C depth 1 first and
  // then 2, so C lands in the second level.
  while (!current.empty()) {
    std::vector<int> next;
    std::vector<bool> listed(count, false);
    for (int index : current) {
      TMXTElevInfoNode* node = NodeAt(index);
      node->Depth = depth;
      maxDepth = std::max(maxDepth, depth);
      for (int k = 0; k < FGraph.GetSuccessorCount(index); ++k) {
        const int s = FGraph.GetSuccessor(index, k);
        if (NodeAt(s)->ElementTypeID == node->ElementTypeID || listed[s]) continue;
        listed[s] = true;
        next.push_back(s);
      }
    }
    current = std::move(next);
    ++depth;
  }
  // Depth 1 goes to index 0. The start and the nodes not reached keep 0 and are left out. A type
  // without dependants gives an empty list, unlike the nullopt for an unknown type.
  TLevels levels(maxDepth);
  for (int i = 0; i < count; ++i) {
    const TMXTElevInfoNode* node = NodeAt(i);
    if (node->Depth > 0) levels[node->Depth - 1].push_back(node);
  }
  return levels;
}

namespace MXTElevInfoDigraph {

geom::THVNPoint3d MakePoint3d(double x, double y, double z) { return {x, y, z}; }

std::array<float, 3> MakeAffineVector(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

std::array<float, 4> MakeVector4f(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1.0f};
}

}  // namespace MXTElevInfoDigraph

}  // namespace mxt
