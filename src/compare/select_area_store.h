#pragma once

// The areas a comparison in similar-area mode is limited to, kept per side in the one row of
// VPQ.SelectSimilarArea of the comparison model, with the floor chosen for each side and the
// flags the compare flow reads.
//
// Area text: areas separated by "@", an area's points by ";", a point "x,y" in plan
// millimetres with two decimals. A rectangle holds its four corners, a polygon its vertices in
// the order clicked. The text is always written with a decimal point whatever the locale, and
// read with either a point or a comma: a comparison moves between machines, and a point of
// four comma-separated parts ("1250,00,-340,50") was written with decimal commas.
//
// Every write leaves the comparison's undo log alone (the pending command is dropped) and
// marks the comparison modified, so the user is asked to save it.

#include <string>
#include <string_view>
#include <vector>

#include "geom/vector2d.h"

namespace vpq {

class IVPQProject;

namespace VPQRecordSelectArea {

using TPointArray = std::vector<geom::THVNVector2d>;

// Side: true for side A (audit), false for side B (submitted).

// Appends one area to the side's polygon (isPoly) or rectangle texts and records which kind
// was stored last.
void SaveArea(IVPQProject& project, bool side, bool isPoly, const std::string& text);
// Empties both texts of the side and clears IsSelectChange; nothing without a row.
void ClearArea(IVPQProject& project, bool side);
// The non-empty areas of the kind stored last for the side; isPoly becomes that kind. Without
// a row there are no areas and isPoly is left as it was.
std::vector<std::string> LoadArea(IVPQProject& project, bool side, bool& isPoly);
// The points of one area; none for an empty text. A point that is not two numbers raises
// base::EConvertError naming it.
TPointArray ParsePoints(std::string_view text);
// The non-empty areas of a field's text, appended in order.
void SplitAreas(const std::string& text, std::vector<std::string>& areas);
// field := text when empty, else field "@" text.
void AppendAreaText(std::string& field, const std::string& text);
// text := "x,y" when empty, else text ";x,y" (two decimals, decimal point).
void AppendPointText(const geom::THVNVector2d& point, std::string& text);

// The floor (FloorID of the side's takeoff project) chosen for the side; a different one than
// stored sets IsSelectChange.
void SetSelFloorID(bool side, IVPQProject& project, int floorID);
// -1 when nothing is stored.
int GetSelFloorID(bool side, IVPQProject& project);
// Records whether similar-area mode is on (checked); IsSelectChange becomes whether it
// differs from the stored mode or changed is set.
void SetCurSelectedArea(IVPQProject& project, bool checked, bool changed);
// Whether the areas, floors or mode changed since the last run, never on a comparison that
// has not been run yet.
bool GetSelectChanged(IVPQProject& project);

}  // namespace VPQRecordSelectArea
}  // namespace vpq
