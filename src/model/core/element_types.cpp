/*
 * Translates between element type ids and their text codes, and implements the set functions that
 * walk the whole set. One ordered table serves both directions: a code's position is its type id,
 * so a lookup by id is an index and a lookup by code is a scan. The table is constant, so the
 * functions share no changing state.
 */
#include "model/core/element_types.h"

#include <bit>

#include "base/str_utils.h"

namespace mxt {

namespace {

// The order is the id: "Beam" stands at index 15 and must agree with ett::Beam. Inserting or
// moving an entry renumbers the ones after it.
constexpr std::array<std::string_view, 86> kCodes = {
    "Wall",
    "InsulatingWall",
    "MasonryReinf",
    "Pier",
    "Door",
    "Window",
    "DoorWin",
    "Opening",
    "RibbonWin",
    "RibbonOpening",
    "SwingWin",
    "Dormer",
    "Lintel",
    "Alcove",
    "RoofLight",
    "Beam",
    "EmbedBeam",
    "LinkBeam",
    "TieBeam",
    "Slab",
    "PrecastSlab",
    "SpiralSlab",
    "Reinforcement",
    "NegReinforcement",
    "SlabHole",
    "Column",
    "TieColumn",
    "ColumnCap",
    "ColumnBase",
    "Stair",
    "Flight",
    "SpiralFlight",
    "Room",
    "FloorFinish",
    "Ceiling",
    "HungCeiling",
    "WallFaceFinish",
    "Dado",
    "Skirt",
    "IsolatedColumnFinish",
    "ExcavatedEarth",
    "DitchEarth",
    "PitEarth",
    "ExcavatedEarthBackfill",
    "DitchEarthBackfill",
    "PitEarthBackfill",
    "RoomBackfill",
    "FDBeam",
    "RaftFD",
    "RaftFDReinf",
    "RaftFDNegReinf",
    "StripFD",
    "IsolatedFD",
    "PileCap",
    "Pile",
    "Bedding",
    "Sump",
    "FDSlabStrip",
    "FloorArea",
    "Courtyard",
    "SiteLeveling",
    "Apron",
    "FootStep",
    "PostCastStrip",
    "Eave",
    "Canopy",
    "Balcony",
    "Roof",
    "InsulatingLayer",
    "Parapet",
    "Coping",
    "CustomPoint",
    "CustomLine",
    "CustomFace",
    "AxisGrid",
    "AssitAxis",
    "SlabStrip",
    "CAD",
    "Region",
    "Other",
    "Trench",
    "StripFDUnit",
    "IsolatedFDUnit",
    "PileCapUnit",
    "TrenchUnit",
    "StairWell",
};

}  // namespace

std::vector<int> TMXTElementTypeSet::Members() const {
  std::vector<int> ids;
  for (int i = 0; i < 256; ++i)
    if (Contains(i)) ids.push_back(i);
  return ids;
}

int TMXTElementTypeSet::Count() const {
  int n = 0;
  for (auto b : FBytes) n += std::popcount(b);
  return n;
}

std::string_view ElementTypeCode(int typeId) {
  // Ids from 86 to 255 can sit in a set but have no code here, so they get the empty view just as
  // negative ids do.
  if (typeId < 0 || typeId >= static_cast<int>(kCodes.size())) return {};
  return kCodes[typeId];
}

int ElementTypeOfCode(std::string_view code) {
  for (std::size_t i = 0; i < kCodes.size(); ++i)
    if (base::SameText(kCodes[i], code)) return static_cast<int>(i);
  return -1;
}

}  // namespace mxt
