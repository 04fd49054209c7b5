#pragma once

// Size marks (dimensions drawn in plan), on both sides: on every storey the spans between the
// first numbered axes along axis A (two at most), the building's overall length there, and the
// length of the first wall along axis 1 (axes A to B), each outside the building with its two
// extension lines from the measured points out to the dimension line.
//
// A size mark takes no quantities and books no work items: it is written after the elements
// (its Element row, its empty geometry row and its drawn object), its "GeoData" holding its
// line shape (the measured line, where the dimension line runs) followed by its text, its two
// extension lines and its flag.
//
// Planted on side B (listed in the plan): the ground storey's first span shows another text
// ("mark-text"), as when a user overrides a dimension's figure.

#include <cstdint>
#include <string>
#include <vector>

#include "sample_plan.h"

namespace samplegen {

inline constexpr int kSizeMark = 99;

struct TSampleSizeMark {
  int FloorID = 0;
  std::string Name;
  TPoint From, To;  // the dimension line
  std::string Text;
  TPoint Line1From, Line1To, Line2From, Line2To;  // the extension lines
};

// Lists the planted difference of the size marks (their drawing follows from the plan's grid
// and floors, see SizeMarksOf).
void AddSizeMarks(TSamplePlan& plan);
// The size marks of a side, in the order they are written: by storey as the plan lists them;
// side B's (plan.SideB) with its planted text.
std::vector<TSampleSizeMark> SizeMarksOf(const TSamplePlan& plan);
// The "GeoData" of a size mark's drawn object: the line shape, then the text (its byte count
// and GBK bytes), the two extension lines (start and end, four doubles each) and a zero flag.
std::string SizeMarkBytes(const TSampleSizeMark& mark);

}  // namespace samplegen
