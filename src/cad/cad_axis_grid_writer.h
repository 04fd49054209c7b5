#pragma once

// Axis sets recognised in a drawing (the bay axes or the depth axes of one grid) and the
// writer that turns a pair of them into an axis-grid element of the drawing's floor: it
// measures the positions and names of the axes, describes the grid as the ini text the
// axis-grid factory reads (kept in memory: nothing is written to disk), adds the element,
// places it where the drawn axes stand, and gives every axis the pieces it is drawn in and
// the side its label shows on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geom/curve.h"

namespace mxt {

class TMXTAxisGridEDO;
class TMXTCADEdoContainer;
class TMXTCADLayer;
class TMXTCADLineEDO;
class TMXTCADTextEDO;

// Tag of the elements a run made.
inline constexpr std::int32_t kCadNewElementTag = 10;

// One set of axes; lines are not owned and keep the order they were added in.
class TMXTCADAxes {
 public:
  // The labels of one of the set's lines at its start and end; false when it knows none.
  using TLabelLookup = std::function<bool(const geom::THVNCustomLine2d* line,
                                          TMXTCADTextEDO*& startLabel, TMXTCADTextEDO*& endLabel)>;

  virtual ~TMXTCADAxes() = default;
  // Appends the line when the set's checks accept it; message says why not (it may stay
  // empty for a refusal too).
  virtual bool Add(const geom::THVNCustomLine2d* line, std::string& message) = 0;
  virtual geom::THVNVector2d GetCentre() const { return {}; }

  // The first source recorded for a line stays.
  void MapSource(const geom::THVNCustomLine2d* line, TMXTCADLineEDO* source);
  TMXTCADLineEDO* GetSource(const geom::THVNCustomLine2d* line) const;
  int Count() const { return static_cast<int>(FLines.size()); }
  const geom::THVNCustomLine2d* Line(int index) const { return FLines.at(index); }
  const std::vector<const geom::THVNCustomLine2d*>& Lines() const { return FLines; }

  TLabelLookup LabelLookup;

 protected:
  std::vector<const geom::THVNCustomLine2d*> FLines;

 private:
  std::vector<std::pair<const geom::THVNCustomLine2d*, TMXTCADLineEDO*>> FSources;
};

// Straight axes that are all parallel or all meet in one point (the radial lines of an arc
// grid).
class TMXTBayCADAxes : public TMXTCADAxes {
 public:
  bool Add(const geom::THVNCustomLine2d* line, std::string& message) override;
  // Where the first two lines meet when they are not parallel, else (0, 0).
  geom::THVNVector2d GetCentre() const override;
};

// Parallel straight axes across the bays, or concentric arcs in arc mode.
class TMXTDepthCADAxes : public TMXTCADAxes {
 public:
  bool Add(const geom::THVNCustomLine2d* line, std::string& message) override;
  geom::THVNVector2d GetCentre() const override { return FCentre; }

  bool ArcMode = false;
  // The depth axes must not run along it; not owned.
  const geom::THVNCustomLine2d* ReferenceBay = nullptr;

 private:
  geom::THVNVector2d FCentre;
};

class TMXTCadAxisGridWriter {
 public:
  // labelLayer: where names are searched for sets without a label lookup.
  TMXTCadAxisGridWriter(TMXTCADEdoContainer* drawing, TMXTCADLayer* labelLayer);

  // The grid element of the pair on the drawing's floor, tagged 10; nil when the grid
  // cannot be described or the factory refuses its text.
  TMXTAxisGridEDO* CreateGrid(TMXTBayCADAxes& bays, TMXTDepthCADAxes& depths);
  // The grid's ini text (section "AxisData") with the lines the grid starts from; false
  // when the pair cannot be measured.
  bool WriteGridText(const TMXTBayCADAxes& bays, const TMXTDepthCADAxes& depths, std::string& text,
                     std::unique_ptr<geom::THVNCustomLine2d>& bayOrigin,
                     std::unique_ptr<geom::THVNCustomLine2d>& depthOrigin);
  // Drawn pieces and label sides of the element's axes from the sets' lines.
  void ApplyAxisSegments(TMXTAxisGridEDO& grid, const TMXTBayCADAxes& bays,
                         const TMXTDepthCADAxes& depths);

 private:
  // The axis list text of a set of parallel lines (or concentric arcs): positions measured
  // from the first line, lines within mergeDistance merged, names cut to 10 characters.
  enum class TParseKind { Parallel, Diagonal, Arc };
  std::string Parse(TParseKind kind, const TMXTCADAxes& set, double includedAngle,
                    const geom::THVNCustomLine2d* reference,
                    std::unique_ptr<geom::THVNCustomLine2d>& origin);
  std::string ParseRadialAxes(const TMXTCADAxes& set,
                              std::unique_ptr<geom::THVNCustomLine2d>& origin);
  std::string ListText(const TMXTCADAxes& set, std::vector<std::pair<double, int>> infos,
                       double mergeDistance, bool degrees);
  std::string AxisName(const TMXTCADAxes& set, int index);
  bool Labels(const TMXTCADAxes& set, const geom::THVNCustomLine2d* line,
              TMXTCADTextEDO*& startLabel, TMXTCADTextEDO*& endLabel);

  TMXTCADEdoContainer* FDrawing;
  TMXTCADLayer* FLabelLayer;
};

namespace MXTCadAxisGrid {
// A copy of each line directed away from where the lines meet (the drawn directions when no
// two of them meet), and the index of the one with the smallest counter-clockwise angle
// from the x axis.
std::vector<std::unique_ptr<geom::THVNCustomLine2d>> DirectedRadials(
    const std::vector<const geom::THVNCustomLine2d*>& lines, int& first);
// The counter-clockwise angle of a direction from the x axis, in [0, 2 pi).
double CcwAngle(const geom::THVNVector2d& direction);
}  // namespace MXTCadAxisGrid

}  // namespace mxt
