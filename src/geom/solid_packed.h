#pragma once

// A solid kept for later in one small block of bytes.
//
// A model keeps the deducted body of every element it has built, and a full solid spreads
// over many small heap blocks (a vertex list, a face list, a loop list and a vertex-number
// list per face). Packed, the same solid is one block a fraction of the size: each distinct
// coordinate (by its bits) is stored once and referred to by number, vertex numbers by
// their difference to the previous one, and small integers in as few bytes as they need.
// Unpacking gives back the solid bit for bit — vertices, planes, face indices and tags,
// loops, box, spiral-flight data — and the exact form a Boolean left with it (shared, not
// copied), so that everything built from the unpacked solid comes out as from the original.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace geom {

class THVNPolyhedron3d;
namespace detail {
class TExactMesh;
}

class THVNPackedPolyhedron3d {
 public:
  THVNPackedPolyhedron3d() = default;  // holds the empty solid
  explicit THVNPackedPolyhedron3d(const THVNPolyhedron3d& solid);

  // A new solid equal to the packed one bit for bit.
  std::unique_ptr<THVNPolyhedron3d> Unpack() const;
  void UnpackInto(THVNPolyhedron3d& solid) const;
  // The bytes the packed form takes (the block, not counting this object).
  std::size_t ByteSize() const { return FSize; }

 private:
  std::unique_ptr<std::uint8_t[]> FBytes;
  std::size_t FSize = 0;
  std::shared_ptr<detail::TExactMesh> FExact;
};

}  // namespace geom
