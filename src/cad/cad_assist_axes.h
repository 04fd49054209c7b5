#pragma once

// Auxiliary axes from the axis lines that no grid took. Each line of 500 or more becomes an
// auxiliary-axis element of the drawing's floor, named after its labels. Where the drawing
// dimensions such a line against an axis made in the same run (a dimension line across it
// with a tick where they cross, and a number beside it), the new axis becomes a parallel
// auxiliary axis whose definition names that base axis with the measured offset.
//
// Axes with more dimensions are described first, so that of two axes dimensioned against
// each other only the first names the other; ties keep the order the lines came in.

#include <cstdint>
#include <memory>
#include <vector>

#include "geom/curve.h"

namespace mxt {

class TMXTAssitAxisEDO;
class TMXTAxisEDO;
class TMXTCADEdoContainer;
class TMXTCADLayer;
class TMXTCADLineEDO;
class TMXTElementDrawObj;

// One dimension found for an axis line.
struct TAxisDimInfo {
  std::uint8_t Kind = 0;  // 0 a distance, 1 an angle in degrees
  std::uint8_t Side = 1;  // side of the text against the line: 1 left (or on it), 2 right
  double Value = 0;
  std::uint8_t Display = 1;  // 1 nearer the line's start, 2 its end, 3 two equal texts disagreed
};

// Kept in ascending order of (kind, side, value).
class TAxisDimInfos {
 public:
  // An equal entry (kind, side, value) is not added again; when the displays differ it
  // becomes 3.
  void Add(const TAxisDimInfo& info);
  // Per kind, side and compatible display only the smallest value stays.
  void KeepNearest();
  bool HasConflict() const;
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TAxisDimInfo& Item(int index) const { return FItems.at(index); }

 private:
  std::vector<TAxisDimInfo> FItems;
};

struct TAssitAxisDimTeam {
  TMXTAssitAxisEDO* Axis = nullptr;
  std::unique_ptr<geom::THVNCustomLine2d> Source;  // the line as the axis runs
  TAxisDimInfos Infos;
  int Score = 0;
};

class TAssitAxisDimTeams {
 public:
  void Add(std::unique_ptr<TAssitAxisDimTeam> team) { FItems.push_back(std::move(team)); }
  // Score: the number of dimensions, plus 100 with a conflict; highest first, ties stay in
  // order.
  void Rank();
  int Count() const { return static_cast<int>(FItems.size()); }
  TAssitAxisDimTeam& Item(int index) const { return *FItems.at(index); }

 private:
  std::vector<std::unique_ptr<TAssitAxisDimTeam>> FItems;
};

class TMXTCadAssistAxes {
 public:
  TMXTCadAssistAxes(TMXTCADEdoContainer* drawing, TMXTCADLayer* labelLayer);

  // The auxiliary axes of the lines, their sources tagged 1; the model's axis service
  // recalculates once at the end.
  std::vector<TMXTAssitAxisEDO*> CreateAuxiliaryAxes(const std::vector<TMXTCADLineEDO*>& lines);
  // The auxiliary axis along line, tagged 10; nil for a line shorter than 500.
  TMXTAssitAxisEDO* NewAuxiliaryAxis(const geom::THVNCustomLine2d& line);
  // The dimensions drawn against the line.
  void FindDimensions(const geom::THVNCustomLine2d& source, TAxisDimInfos& infos);
  // The axis made in this run that the dimension measures from; nil when none. For an
  // axis of a grid, gridAxis is set as well.
  TMXTElementDrawObj* FindReferenceAxis(const TAxisDimInfo& info,
                                        const geom::THVNCustomLine2d& source, std::int32_t ownID,
                                        TMXTAxisEDO** gridAxis);

 private:
  class TUsed;
  void DimensionsAlong(const geom::THVNCustomLine2d& along, const geom::THVNCustomLine2d& source,
                       TUsed& used, TAxisDimInfos& infos);
  void WriteReferences(TAssitAxisDimTeam& team);

  TMXTCADEdoContainer* FDrawing;
  TMXTCADLayer* FLabelLayer;
};

}  // namespace mxt
