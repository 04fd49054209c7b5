#pragma once

// What grouped floor rendering keeps per element object: the key that decides which objects
// look alike, and the vertices captured once from the object's drawing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace view {

class TMXTEDOGroup;

// Flags of a group key.
namespace EDOGroupFlag {
inline constexpr std::uint32_t kFill = 0x1;  // solid triangles
inline constexpr std::uint32_t kFrame = 0x2;
inline constexpr std::uint32_t kLinesOnly = 0x4;
inline constexpr std::uint32_t kArrow = 0x8;       // direction arrows of line elements
inline constexpr std::uint32_t kAnnotated = 0x20;  // slopes and elevations are marked
inline constexpr std::uint32_t kVisible = 0x80;
inline constexpr std::uint32_t kTransient = 0x400;
}  // namespace EDOGroupFlag

// Objects with equal keys draw from one display list.
struct TMXTEDOProperty {
  std::uint32_t Flags = 0;
  std::int32_t LineLevel = 0;  // 1 in frame mode, 2 for a selected region there
  float ArrowGrey = 0;
  std::string LibMaterialName;
  std::array<float, 4> Diffuse{0, 0, 0, 0};
  std::int32_t StippleKind = 0;  // a fill style with a 32 x 32 mask; 0 for none
  std::int32_t ElementType = 0;
  std::int32_t FloorID = 0;
  bool operator==(const TMXTEDOProperty&) const = default;
};

// Captured vertices (x, y, z each) in three consecutive parts: part 1 lines (or triangles of
// a fill object), part 2 triangles (stippled faces in frame mode, brick moulds when filled),
// part 3 direction-arrow lines. Fill objects have one shade per triangle of parts 1 and 2.
struct TMXTCapturedGeometry {
  std::vector<float> Vertices;
  std::array<int, 3> Counts{0, 0, 0};  // vertices per part
  std::vector<float> Shades;
  int First(int part) const;  // first vertex of part 0..2
  void Clear() {
    Vertices.clear();
    Counts = {0, 0, 0};
    Shades.clear();
  }
};

// An element object's place in the grouped rendering.
struct TMXTGroupState {
  TMXTEDOProperty Key;
  TMXTCapturedGeometry Captured;
  bool Captures = false;  // ever captured
  bool Stale = true;      // the structure changed since the last capture
  TMXTEDOGroup* Group = nullptr;
  int Index = -1;
};

}  // namespace view
