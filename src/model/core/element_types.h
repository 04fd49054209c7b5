#pragma once

// Element type ids, their codes, and the 256-bit set of type ids that the element model
// passes around (related types, types of a box query, layered types).
//
// Type ids in use lie between 0 and 124 (the model's type range); sets hold 0..255 and an
// id outside that range is never put in and always tests absent.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace mxt {

// Number of type ids the model's per-type tables cover (0..124).
inline constexpr int kElementTypeCount = 125;

// Ids the element model names by number.
namespace ett {
inline constexpr int Wall = 0;
inline constexpr int InsulatingWall = 1;
inline constexpr int Pier = 3;
inline constexpr int Door = 4;
inline constexpr int Window = 5;
inline constexpr int RibbonWin = 8;
inline constexpr int RibbonOpening = 9;
inline constexpr int SwingWin = 10;
inline constexpr int Dormer = 11;
inline constexpr int Lintel = 12;
inline constexpr int Alcove = 13;
inline constexpr int RoofLight = 14;
inline constexpr int Beam = 15;
inline constexpr int Slab = 19;
inline constexpr int SlabHole = 24;
inline constexpr int Column = 25;
inline constexpr int Stair = 29;
inline constexpr int Room = 32;
inline constexpr int FloorFinish = 33;
inline constexpr int Ceiling = 34;
inline constexpr int WallFaceFinish = 36;
inline constexpr int Dado = 37;
inline constexpr int Bedding = 55;
inline constexpr int Sump = 56;
inline constexpr int PostCastStrip = 63;
inline constexpr int Eave = 64;
inline constexpr int Roof = 67;
inline constexpr int InsulatingLayer = 68;
inline constexpr int Parapet = 69;
inline constexpr int AxisGrid = 74;
inline constexpr int AssitAxis = 75;
inline constexpr int Region = 78;
inline constexpr int StripFDUnit = 81;
inline constexpr int SizeMark = 99;
}  // namespace ett

// A set of element type ids: 32 bytes, id i at bit i mod 8 of byte i div 8.
class TMXTElementTypeSet {
 public:
  constexpr TMXTElementTypeSet() = default;
  constexpr TMXTElementTypeSet(std::initializer_list<int> ids) {
    for (int id : ids) Include(id);
  }

  constexpr bool Contains(int id) const {
    return id >= 0 && id <= 255 && (FBytes[id >> 3] & (1u << (id & 7))) != 0;
  }
  // Ids outside 0..255 are ignored.
  constexpr void Include(int id) {
    if (id >= 0 && id <= 255) FBytes[id >> 3] |= static_cast<std::uint8_t>(1u << (id & 7));
  }
  constexpr void Exclude(int id) {
    if (id >= 0 && id <= 255) FBytes[id >> 3] &= static_cast<std::uint8_t>(~(1u << (id & 7)));
  }
  constexpr void Clear() { FBytes = {}; }
  constexpr bool IsEmpty() const {
    for (auto b : FBytes)
      if (b) return false;
    return true;
  }
  // Members in ascending order.
  std::vector<int> Members() const;
  int Count() const;

  TMXTElementTypeSet& operator|=(const TMXTElementTypeSet& o) {
    for (int i = 0; i < 32; ++i) FBytes[i] |= o.FBytes[i];
    return *this;
  }
  TMXTElementTypeSet& operator&=(const TMXTElementTypeSet& o) {
    for (int i = 0; i < 32; ++i) FBytes[i] &= o.FBytes[i];
    return *this;
  }
  friend TMXTElementTypeSet operator|(TMXTElementTypeSet a, const TMXTElementTypeSet& b) {
    return a |= b;
  }
  friend TMXTElementTypeSet operator&(TMXTElementTypeSet a, const TMXTElementTypeSet& b) {
    return a &= b;
  }
  constexpr bool operator==(const TMXTElementTypeSet&) const = default;

  // The 32 bytes as stored.
  const std::array<std::uint8_t, 32>& Bytes() const { return FBytes; }
  std::array<std::uint8_t, 32>& Bytes() { return FBytes; }

 private:
  std::array<std::uint8_t, 32> FBytes{};
};

// Types whose elements sit on a sub-layer of their floor.
inline constexpr TMXTElementTypeSet kLayeredTypes{4,  5,  6,  7,  8,  9,  12, 13, 15, 17, 18,
                                                  19, 20, 21, 24, 40, 43, 47, 55, 87, 95};
// Types that post-cast strips cut through.
inline constexpr TMXTElementTypeSet kPostCastStripCutTypes{0,  1,  15, 17, 18, 19,
                                                           21, 47, 48, 51, 81, 86};
// Types whose change moves or cuts the bodies of other elements.
inline constexpr TMXTElementTypeSet kAffectingTypes{0,  1,  4,  5,  6,  7,  8,  9,  13, 14,
                                                    24, 36, 37, 40, 41, 42, 48, 56, 81};
// Unit (sub-element) types of complex elements.
inline constexpr TMXTElementTypeSet kUnitTypes{81, 82, 83, 84, 86, 87, 88, 89};

// The code of types 0..85 in the element-type dictionary ("Wall", "InsulatingWall", ...);
// "" for any other id.
std::string_view ElementTypeCode(int typeId);
// The id of a code of types 0..85 (letter case ignored), -1 when unknown.
int ElementTypeOfCode(std::string_view code);

}  // namespace mxt
