#pragma once

// Finds the labels of an axis line in a drawing: texts inside small circles (bubbles) at
// one or both ends of the line, either right at its end or at the end of a short lead line
// that continues it on the label layer. Only objects on layers of the label layer's type
// are looked at, always through the drawing's spatial index with a small rectangle, and
// every curve is handled as a copy so the drawing is not changed (except the tags of the
// texts taken: 3).

#include <memory>
#include <vector>

#include "cad/cad_layers.h"
#include "geom/curve.h"

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;
class TMXTCADTextEDO;

// Tag of a text taken as an axis label.
inline constexpr std::int32_t kCadAxisLabelTag = 3;

// Circles without repeats (same centre and radius within the system tolerance).
class TMXTCircle2dCntr {
 public:
  // False (nothing added) for a repeat.
  bool Add(const geom::THVNCircle2d& circle);
  int Count() const { return static_cast<int>(FItems.size()); }
  const geom::THVNCircle2d& Item(int index) const { return FItems.at(index); }
  // The nearest and second nearest circle centre to the infinite line (-1 when none); a
  // strictly smaller distance wins, ties keep the earlier circle. False without circles.
  bool FindNearestTwo(const geom::THVNCustomLine2d& line, int& nearest, int& second) const;

 private:
  std::vector<geom::THVNCircle2d> FItems;
};

class TMXTCadAxisLabelFinder {
 public:
  // labelLayer: its type decides which layers are searched; nil finds nothing.
  TMXTCadAxisLabelFinder(TMXTCADEdoContainer* drawing, const TMXTCADLayer* labelLayer);

  // The texts labelling the start and the end of a straight line or an arc; texts already
  // tagged are not taken, texts taken get tag 3. True when both were found.
  bool FindAxisLabels(const geom::THVNCustomLine2d& curve, TMXTCADTextEDO*& startLabel,
                      TMXTCADTextEDO*& endLabel);
  // The line lengthened through lead lines of the label layer that continue it; found tells
  // whether any was joined.
  std::unique_ptr<geom::THVNCustomLine2d> ExtendAlongLeadLines(const geom::THVNCustomLine2d& line,
                                                               bool& found);
  // The bubbles the probe meets: arcs of radius up to 2000 sweeping at least three quarters
  // of a turn, which the second curve (when straight) does not cross twice.
  TMXTCircle2dCntr CollectBubbles(const geom::THVNCustomLine2d& probe,
                                  const geom::THVNCustomLine2d* second);
  // The text inside a bubble whose middle line is nearest its centre; nil when none.
  TMXTCADTextEDO* BubbleText(const geom::THVNCircle2d& circle);

 private:
  std::vector<TMXTCADElementDrawObj*> InRect(const geom::THVNBox2d& box) const;
  TMXTCADTextEDO* LabelAtPoint(const geom::THVNVector2d& point, const geom::THVNCustomLine2d& axis);
  TMXTCADTextEDO* LabelAlongProbe(const geom::THVNCustomLine2d& probe,
                                  const geom::THVNCustomLine2d& second);
  TMXTCADTextEDO* LabelForProbe(const geom::THVNCustomLine2d& probe,
                                const geom::THVNCustomLine2d& arc);
  TMXTCADTextEDO* NearestTwoText(const TMXTCircle2dCntr& circles,
                                 const geom::THVNCustomLine2d& line, TMXTCADTextEDO** secondText);

  TMXTCADEdoContainer* FDrawing;
  TMXTCADLayerTypes FTypes = 0;
};

}  // namespace mxt
