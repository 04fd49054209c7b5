#include "geom/solid_packed.h"

#include <bit>
#include <cstring>
#include <vector>

#include "geom/impl/thread_scratch.h"
#include "geom/solid_polyhedron.h"

namespace geom {

// Layout of the block (all counts and numbers as base-128 varints, signed ones zigzagged):
//   value count, then each value's 8 bytes (the distinct doubles, by bits, in first use)
//   vertex count, then per vertex 3 value numbers
//   6 value numbers: the box (min x, y, z, max x, y, z)
//   face count, then per face: a byte (1 valid plane), 8 value numbers (plane point,
//     normal, the two error coefficients), index, tag, loop count, and per loop its vertex
//     count and each vertex number as its difference to the one before (over all loops)
//   a byte (1 when spiral-flight data follows), then its 14 numbers
// The block is made and read only here, in one process: it carries no version.

namespace {

class TWriter {
 public:
  explicit TWriter(std::vector<std::uint8_t>& out) : FOut(out) {}
  void Byte(std::uint8_t b) { FOut.push_back(b); }
  void Unsigned(std::uint64_t v) {
    while (v >= 0x80) {
      FOut.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    FOut.push_back(static_cast<std::uint8_t>(v));
  }
  void Signed(std::int64_t v) {
    Unsigned((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }

 private:
  std::vector<std::uint8_t>& FOut;
};

class TReader {
 public:
  explicit TReader(const std::uint8_t* p) : FP(p) {}
  std::uint8_t Byte() { return *FP++; }
  std::uint64_t Unsigned() {
    std::uint64_t v = 0;
    int shift = 0;
    for (;;) {
      const std::uint8_t b = *FP++;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (b < 0x80) return v;
      shift += 7;
    }
  }
  std::int64_t Signed() {
    const std::uint64_t u = Unsigned();
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
  }
  int Int() { return static_cast<int>(Signed()); }
  std::size_t Count() { return static_cast<std::size_t>(Unsigned()); }
  const std::uint8_t* Position() const { return FP; }
  void Skip(std::size_t n) { FP += n; }

 private:
  const std::uint8_t* FP;
};

// The distinct doubles of one solid by their bits, numbered in order of first use: an
// open-addressed table whose slots count as empty unless stamped with the current round,
// so that a thread reuses it from solid to solid without clearing.
class TValueTable {
 public:
  void Begin(std::size_t mostValues) {
    std::size_t capacity = 64;
    while (capacity < 2 * mostValues) capacity <<= 1;
    if (capacity > FSlots.size()) {
      FSlots.assign(capacity, TSlot{});
      FRound = 0;
    }
    if (++FRound == 0) {  // the stamps wrapped: every slot must read as empty again
      for (TSlot& slot : FSlots) slot.Stamp = 0;
      FRound = 1;
    }
    FMask = FSlots.size() - 1;
    FValues.clear();
  }
  std::uint32_t Number(double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    std::size_t i = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & FMask;
    for (;; i = (i + 1) & FMask) {
      TSlot& slot = FSlots[i];
      if (slot.Stamp != FRound) {
        slot = {bits, static_cast<std::uint32_t>(FValues.size()), FRound};
        FValues.push_back(bits);
        return slot.Number;
      }
      if (slot.Key == bits) return slot.Number;
    }
  }
  const std::vector<std::uint64_t>& Values() const { return FValues; }

 private:
  // One slot to a probe: key, number and stamp side by side.
  struct TSlot {
    std::uint64_t Key = 0;
    std::uint32_t Number = 0;
    std::uint32_t Stamp = 0;
  };
  std::vector<TSlot> FSlots;
  std::uint32_t FRound = 0;
  std::size_t FMask = 0;
  std::vector<std::uint64_t> FValues;
};

}  // namespace

THVNPackedPolyhedron3d::THVNPackedPolyhedron3d(const THVNPolyhedron3d& solid)
    : FExact(solid.FExact) {
  // Scratch of the thread, kept from solid to solid: packing costs one allocation, the block.
  struct TPackLists {
    TValueTable Table;
    std::vector<std::uint8_t> Body;
  };
  TPackLists& lists = detail::ThreadScratch<TPackLists>();
  TValueTable& table = lists.Table;
  std::vector<std::uint8_t>& body = lists.Body;
  body.clear();
  TWriter w(body);
  std::size_t mostValues = 3 * solid.FVertices.size() + 8 * solid.FFaces.size() + 6;
  table.Begin(mostValues);
  auto value = [&](double v) { w.Unsigned(table.Number(v)); };

  w.Unsigned(solid.FVertices.size());
  for (const THVNPoint3d& p : solid.FVertices) {
    value(p.X);
    value(p.Y);
    value(p.Z);
  }
  const HVNBox3d& box = solid.FBox;
  for (double v : {box.MinX, box.MinY, box.MinZ, box.MaxX, box.MaxY, box.MaxZ}) value(v);
  w.Unsigned(solid.FFaces.size());
  std::int64_t previous = 0;
  for (const THVNFace3d& face : solid.FFaces) {
    const THVNPlane3d& plane = face.Plane;
    w.Byte(plane.IsValid() ? 1 : 0);
    for (double v : {plane.Point().X, plane.Point().Y, plane.Point().Z, plane.Normal().X,
                     plane.Normal().Y, plane.Normal().Z, plane.Error1(), plane.Error2()})
      value(v);
    w.Signed(face.Index);
    w.Signed(face.Tag);
    w.Unsigned(face.Loops.size());
    for (const std::vector<int>& loop : face.Loops) {
      w.Unsigned(loop.size());
      for (int v : loop) {
        w.Signed(v - previous);
        previous = v;
      }
    }
  }
  if (const auto& spiral = solid.FSpiralFlight) {
    w.Byte(1);
    for (std::int32_t v :
         {spiral->BottomFirst, spiral->BottomLast, spiral->InnerFirst, spiral->InnerLast,
          spiral->OuterFirst, spiral->OuterLast, spiral->TreadFirst, spiral->TreadLast,
          spiral->RiserFirst, spiral->RiserLast, spiral->TopRiser, spiral->BottomRiser,
          spiral->UndersideFirst, spiral->UndersideLast})
      w.Signed(v);
  } else {
    w.Byte(0);
  }

  // The block: the value count and values, then the body.
  const std::vector<std::uint64_t>& values = table.Values();
  std::uint8_t head[10];
  std::size_t headSize = 0;
  for (std::uint64_t n = values.size();; n >>= 7) {
    head[headSize++] = static_cast<std::uint8_t>(n >= 0x80 ? (n | 0x80) : n);
    if (n < 0x80) break;
  }
  FSize = headSize + 8 * values.size() + body.size();
  FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(FSize);
  std::uint8_t* out = FBytes.get();
  std::memcpy(out, head, headSize);
  out += headSize;
  if (!values.empty()) std::memcpy(out, values.data(), 8 * values.size());
  out += 8 * values.size();
  std::memcpy(out, body.data(), body.size());
}

std::unique_ptr<THVNPolyhedron3d> THVNPackedPolyhedron3d::Unpack() const {
  auto solid = std::make_unique<THVNPolyhedron3d>();
  UnpackInto(*solid);
  return solid;
}

void THVNPackedPolyhedron3d::UnpackInto(THVNPolyhedron3d& solid) const {
  solid.Clear();
  if (!FBytes) return;
  TReader r(FBytes.get());
  const std::size_t valueCount = r.Count();
  const std::uint8_t* valueBytes = r.Position();
  r.Skip(8 * valueCount);
  auto value = [&]() {
    double v;
    std::memcpy(&v, valueBytes + 8 * r.Unsigned(), sizeof v);
    return v;
  };

  const std::size_t vertexCount = r.Count();
  solid.FVertices.resize(vertexCount);
  for (THVNPoint3d& p : solid.FVertices) {
    p.X = value();
    p.Y = value();
    p.Z = value();
  }
  HVNBox3d& box = solid.FBox;
  box.MinX = value();
  box.MinY = value();
  box.MinZ = value();
  box.MaxX = value();
  box.MaxY = value();
  box.MaxZ = value();
  const std::size_t faceCount = r.Count();
  solid.FFaces.resize(faceCount);
  std::int64_t previous = 0;
  for (THVNFace3d& face : solid.FFaces) {
    THVNPlane3d& plane = face.Plane;
    plane.FValid = r.Byte() != 0;
    plane.FPoint.X = value();
    plane.FPoint.Y = value();
    plane.FPoint.Z = value();
    plane.FNormal.X = value();
    plane.FNormal.Y = value();
    plane.FNormal.Z = value();
    plane.FError1 = value();
    plane.FError2 = value();
    face.Index = r.Int();
    face.Tag = r.Int();
    face.Loops.resize(r.Count());
    for (std::vector<int>& loop : face.Loops) {
      loop.resize(r.Count());
      for (int& v : loop) {
        previous += r.Signed();
        v = static_cast<int>(previous);
      }
    }
  }
  if (r.Byte() != 0) {
    THVNSpiralFlightData d;
    for (std::int32_t* v :
         {&d.BottomFirst, &d.BottomLast, &d.InnerFirst, &d.InnerLast, &d.OuterFirst, &d.OuterLast,
          &d.TreadFirst, &d.TreadLast, &d.RiserFirst, &d.RiserLast, &d.TopRiser, &d.BottomRiser,
          &d.UndersideFirst, &d.UndersideLast})
      *v = r.Int();
    solid.FSpiralFlight = d;
  }
  solid.FExact = FExact;
}

}  // namespace geom
