#pragma once

// Merging selected drawn elements into one. Face elements (slabs, rafts, finishes,
// regions ...) are merged pair by pair by uniting their outlines into the surviving element;
// line elements are joined end to end through polyline operators. The rules that refuse a
// merge and the questions the user confirms first (through the dialog service) are fixed
// here with their texts.
//
// Face merges run inside one change bracket of the model, logged as one undo step with the
// caption "合并图元". A declined raft-slope question or an exception cancels the bracket:
// the rows are put back and the merged elements get their shapes, links and deletion state
// back, so that model and undo history are as before.
//
// Line joins go through IMXTPolyLineNet, the node net the element model's start-up installs;
// without one no line element joins.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mxt {

class TMXTElementDrawObj;
class TMXTFaceShape;

// One polyline of the node net: the elements it covers, joined end to end.
class IMXTPolyLineOperator {
 public:
  virtual ~IMXTPolyLineOperator() = default;
  // Joins the other's polyline onto this one; netHasMore: the net has more than two members.
  // False when the two cannot be joined.
  virtual bool Join(IMXTPolyLineOperator& other, bool netHasMore) = 0;
  // Both stand for the same polyline.
  virtual bool SamePolyLine(const IMXTPolyLineOperator& other) const = 0;
  // Writes the joined polyline into its elements (the first keeps it, the others go).
  virtual void WriteBack() = 0;
  virtual TMXTElementDrawObj* FirstEDO() const = 0;
};

// The node net of one merge run.
class IMXTPolyLineNet {
 public:
  virtual ~IMXTPolyLineNet() = default;
  // The elements grouped into nets of connected elements, each in list order.
  virtual std::vector<std::vector<TMXTElementDrawObj*>> GroupNets(
      const std::vector<TMXTElementDrawObj*>& edos) = 0;
  // The operator over the polyline an element belongs to.
  virtual std::unique_ptr<IMXTPolyLineOperator> CreateOperator(TMXTElementDrawObj& edo) = 0;
};

using TMXTPolyLineNetFactory = std::function<std::unique_ptr<IMXTPolyLineNet>()>;

namespace MXTEDOCommon {

inline constexpr char kMergeCaption[] = "合并图元";

// nil: no node net, line elements do not join.
void SetPolyLineNetFactory(TMXTPolyLineNetFactory factory);
// The installed factory's net, nil without one.
std::unique_ptr<IMXTPolyLineNet> CreatePolyLineNet();

// Merges what can be merged; on return edos holds the surviving elements. message (may be
// nil) gets the text to show. True when something was merged.
bool MergeEDOs(std::vector<TMXTElementDrawObj*>& edos, std::string* message);

// Elements of different element rows always differ; otherwise the property data are
// compared field by field, elevations and "AxisOffset" aside.
bool PropsDiffer(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b);
// The question an edge attribute of the first outline raises, empty when none does.
std::string GetMergeEdgeWarning(TMXTElementDrawObj& face);
std::string GetMergeEdgeWarnings(TMXTElementDrawObj& a, TMXTElementDrawObj& b);
// Gives a merged face whose pre-merge top was sloped a three-point model on the saved plane.
void RebuildMergedElevation(TMXTFaceShape& merged, const TMXTFaceShape& saved);
// A first outline made of arcs alone gets a vertex in the middle of its first arc.
void SplitFirstArcVertex(TMXTFaceShape& shape);

}  // namespace MXTEDOCommon

}  // namespace mxt
