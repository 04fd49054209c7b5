#pragma once

// Which element types take their elevation from which: a directed acyclic graph over
// element types built from the reference-elevation tables of a takeoff model, so that the
// elevation service knows whether a changed element has dependants and in which order
// their elevations are recomputed, level by level.
//
// An edge S -> T says that elements of type T take an elevation from elements of type S.
// Types whose reference elevations come from the floor alone hang on the root node
// (type -1).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geom/solid_point.h"

namespace zeb {
class IZEBTable;
}

namespace mxt {

// A digraph whose nodes are objects of the caller (identified by address, kept in the order
// they entered through their first edge) and whose edges are kept per node in the order they
// were added. There is no removal.
class TMXTMemDigraph {
 public:
  explicit TMXTMemDigraph(bool allowCycles) : FAllowCycles(allowCycles) {}

  // Adds missing nodes (from first) and the edge. Without AllowCycles an edge that would
  // close a cycle raises base::Exception "图中添加边(%d, %d)后出现环" (node indices) and
  // nothing is added. An existing edge changes nothing; a self edge is stored.
  void AddEdge(const void* from, const void* to);
  bool HasEdge(int from, int to) const;
  // True when a chain of edges leads from `from` to `to`; path gets the chain's node
  // indices from the node before `to` back to `from`.
  bool HasPath(int from, int to, std::vector<int>* path = nullptr) const;

  int GetNodeCount() const { return static_cast<int>(FNodes.size()); }
  const void* GetNode(int index) const { return FNodes.at(index); }
  int IndexOfNode(const void* node) const;
  int GetSuccessorCount(int node) const { return static_cast<int>(FEdges.at(node).size()); }
  int GetSuccessor(int node, int i) const { return FEdges.at(node).at(i); }

 private:
  bool Search(int from, int to, std::vector<bool>& visited, std::vector<int>* path) const;

  std::vector<const void*> FNodes;
  std::vector<std::vector<int>> FEdges;
  bool FAllowCycles;
};

struct TMXTElevInfoNode {
  explicit TMXTElevInfoNode(std::int32_t typeID) : ElementTypeID(typeID) {}
  // Appends the text unless it is there already (letter case ignored).
  void AddDescription(const std::string& text);
  bool HasDescription(const std::string& text) const;

  std::int32_t ElementTypeID;  // -1: the root
  std::int32_t Depth = 0;
  // The reference-elevation names that elements of this type supply.
  std::vector<std::string> Descriptions;
};

inline constexpr char kMsgNoRootReference[] =
    "标高参照数据无效：没有任何类型只参照楼层标高（ElementTypeSet 为空）";

class TMXTElevInfoDigraph {
 public:
  // Level 1 first; each level holds nodes (owned by the graph) in node order.
  using TLevels = std::vector<std::vector<const TMXTElevInfoNode*>>;

  TMXTElevInfoDigraph() : FGraph(false) {}

  // From ElementRefElevTypeDict ("ElementTypeID", "RefElevTypeID" referring to a row of
  // RefElevTypeDict with "ElementTypeSet" and "Description"); RefElevTypeDict is taken
  // from the same database. A cycle in the data raises; so do rows none of which hangs on
  // the root (kMsgNoRootReference).
  void Build(const zeb::IZEBTable& elementRefElevTypes);
  // The first node of the type, nil when none.
  const TMXTElevInfoNode* FindNode(std::int32_t typeID) const;
  // The type has a node with at least one successor.
  bool HasRefElevTypes(std::int32_t typeID) const;
  // The types to recompute after a change of the type, by depth (the longest chain of
  // edges between nodes of different types); none when the type has no node.
  std::optional<TLevels> GetDependencyLevels(std::int32_t typeID);

  int GetNodeCount() const { return FGraph.GetNodeCount(); }
  const TMXTElevInfoNode& GetNode(int index) const {
    return *static_cast<const TMXTElevInfoNode*>(FGraph.GetNode(index));
  }

 private:
  TMXTElevInfoNode* NodeAt(int index) const {
    return const_cast<TMXTElevInfoNode*>(
        static_cast<const TMXTElevInfoNode*>(FGraph.GetNode(index)));
  }
  TMXTElevInfoNode* FindOrNew(std::int32_t typeID);

  TMXTMemDigraph FGraph;
  // Every node made, also those that never entered the graph.
  std::vector<std::unique_ptr<TMXTElevInfoNode>> FPool;
};

// Points for the 3D view: the view places objects with single-precision vectors.
namespace MXTElevInfoDigraph {
geom::THVNPoint3d MakePoint3d(double x, double y, double z);
std::array<float, 3> MakeAffineVector(double x, double y, double z);
// The homogeneous point (x, y, z, 1).
std::array<float, 4> MakeVector4f(double x, double y, double z);
}  // namespace MXTElevInfoDigraph

}  // namespace mxt
