/*
 * Runs polygon intersection, difference and union by giving each operand edge an integer tag,
 * passing the tagged rings to detail::ClipRings and reading the tags on the result's edges back as
 * operand and edge numbers. The public functions build the rings and a TTagDecoder, directly or
 * through Binary, and RunClip joins the clipping to the conversion in ToMulti. Ring building and
 * decoding have to use the same first tags, or the source map names wrong edges. Ring orientation
 * carries meaning as well, because the fill rules work on the sum of windings.
 */
#include <algorithm>

#include "geom/impl/clip_engine.h"
#include "geom/intersect.h"

namespace geom {

using detail::TClipFill;
using detail::TClipOp;
using detail::TSeg;
using detail::TTaggedPolygon;
using detail::TTaggedRing;

namespace {

// A ring of a polygon's edges tagged with tagBase + edge number, turned to the wanted
// orientation (reversing keeps each edge's tag).
TTaggedRing TaggedRingOf(const THVNPolygon2d& p, int tagBase, bool ccw) {
  TTaggedRing r;
  r.Edges = p.EdgeSegs();
  r.Tags.resize(static_cast<std::size_t>(p.Count()));
  for (int k = 0; k < p.Count(); ++k) r.Tags[static_cast<std::size_t>(k)] = tagBase + k;
  // A ring of zero area counts as clockwise here. Edges and tags are turned together so that index
  // k still means one edge: tags 10, 11, 12 become 12, 11, 10.
  if ((detail::AreaOfSegs(r.Edges) > 0) != ccw) {
    std::reverse(r.Edges.begin(), r.Edges.end());
    std::reverse(r.Tags.begin(), r.Tags.end());
    // Reversing the list changes only the order; each segment must also swap its ends to link up
    // with the next one.
    for (TSeg& s : r.Edges) s = s.Reversed();
  }
  return r;
}

// Outer boundaries counter-clockwise, holes clockwise, so that windings add up.
std::vector<TTaggedRing> RingsOf(const THVNMultiPolygon2d& mp, int tagBase) {
  std::vector<TTaggedRing> rings;
  int first = 0;
  for (int i = 0; i < mp.GetCount(); ++i) {
    const THVNPolygon2d& p = mp.GetItems(i);
    if (p.Count() > 0) rings.push_back(TaggedRingOf(p, tagBase + first, !mp.IsHoleAt(i)));
    // Tags number the edges through the whole operand: with polygons of 4 and 3 edges and tagBase
    // 10, the second polygon starts at 14.
    first += p.GetEdgeCount();
  }
  return rings;
}

// Turns tags back into (operand, edge) through the operands' first tags.
struct TTagDecoder {
  std::vector<int> Bases;  // first tag of each operand, ascending
  TEdgeSource operator()(int tag) const {
    // The clipper leaves -1 on an edge it found no source for; such an edge gets a default
    // TEdgeSource.
    if (tag < 0) return {};
    // Picks the last operand whose first tag is not above the tag, which also passes over operands
    // without edges: with Bases 0, 4, 4, tag 5 gives operand 2, edge 1.
    int op =
        static_cast<int>(std::upper_bound(Bases.begin(), Bases.end(), tag) - Bases.begin()) - 1;
    return {op, tag - Bases[op]};
  }
};

void AppendRing(const TTaggedRing& ring, const TTagDecoder& decode, THVNMultiPolygon2d& out,
                TEdgeSourceMap* map) {
  out.Add(detail::PolygonOfSegs(ring.Edges));
  if (map)
    for (int tag : ring.Tags) map->push_back(decode(tag));
}

THVNMultiPolygon2d ToMulti(const std::vector<TTaggedPolygon>& polys, const TTagDecoder& decode,
                           TEdgeSourceMap* map) {
  THVNMultiPolygon2d out;
  // The map is refilled from empty with one entry per ring edge, each outer followed by its holes,
  // in the order the rings enter out.
  if (map) map->clear();
  for (const TTaggedPolygon& p : polys) {
    AppendRing(p.Outer, decode, out, map);
    for (const TTaggedRing& h : p.Holes) AppendRing(h, decode, out, map);
  }
  return out;
}

THVNMultiPolygon2d RunClip(const std::vector<TTaggedRing>& a, const std::vector<TTaggedRing>& b,
                           TClipOp op, TClipFill fill, const TTagDecoder& decode,
                           TEdgeSourceMap* map, double tol, bool* ok) {
  // The polygons are converted whatever ok says, so a caller has to pass ok to tell a failed run
  // from a result that is really empty.
  return ToMulti(detail::ClipRings(a, b, op, fill, tol, ok), decode, map);
}

THVNMultiPolygon2d Binary(const THVNMultiPolygon2d& a, const THVNMultiPolygon2d& b, TClipOp op,
                          TEdgeSourceMap* map, double tol, bool* ok) {
  int base = a.GetEdgeCount();
  return RunClip(RingsOf(a, 0), RingsOf(b, base), op, TClipFill::NonZero, TTagDecoder{{0, base}},
                 map, tol, ok);
}

THVNMultiPolygon2d Binary(const THVNPolygon2d& a, const THVNPolygon2d& b, TClipOp op,
                          TEdgeSourceMap* map, double tol, bool* ok) {
  std::vector<TTaggedRing> ra, rb;
  // Both rings are made counter-clockwise whichever way they were drawn, so a clockwise polygon
  // counts as filled area. An empty polygon adds no ring.
  if (a.Count() > 0) ra.push_back(TaggedRingOf(a, 0, true));
  if (b.Count() > 0) rb.push_back(TaggedRingOf(b, a.Count(), true));
  return RunClip(ra, rb, op, TClipFill::NonZero, TTagDecoder{{0, a.Count()}}, map, tol, ok);
}

}  // namespace

THVNMultiPolygon2d THVNIntersectFunc2d::IntPolygon(const THVNMultiPolygon2d& a,
                                                   const THVNMultiPolygon2d& b, TEdgeSourceMap* map,
                                                   double tol, bool* ok) {
  return Binary(a, b, TClipOp::Intersection, map, tol, ok);
}

THVNMultiPolygon2d THVNIntersectFunc2d::IntPolygon(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                                   TEdgeSourceMap* map, double tol, bool* ok) {
  return Binary(a, b, TClipOp::Intersection, map, tol, ok);
}

double THVNIntersectFunc2d::IntPolygonArea(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                           double tol, bool* ok) {
  return IntPolygon(a, b, nullptr, tol, ok).Area();
}

THVNMultiPolygon2d THVNIntersectFunc2d::SubPolygon(const THVNMultiPolygon2d& a,
                                                   const THVNMultiPolygon2d& b, TEdgeSourceMap* map,
                                                   double tol, bool* ok) {
  // Edges of b bound the result where b cuts into a, so the map can name operand 1 here too.
  return Binary(a, b, TClipOp::Difference, map, tol, ok);
}

THVNMultiPolygon2d THVNIntersectFunc2d::SubPolygon(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                                   TEdgeSourceMap* map, double tol, bool* ok) {
  return Binary(a, b, TClipOp::Difference, map, tol, ok);
}

THVNMultiPolygon2d THVNIntersectFunc2d::MergePolygon(const THVNMultiPolygon2d& a,
                                                     const THVNMultiPolygon2d& b,
                                                     TEdgeSourceMap* map, double tol, bool* ok) {
  return Binary(a, b, TClipOp::Union, map, tol, ok);
}

THVNMultiPolygon2d THVNIntersectFunc2d::MergePolygon(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                                     TEdgeSourceMap* map, double tol, bool* ok) {
  bool cwA = a.IsClockwise(), cwB = b.IsClockwise();
  if (cwA == cwB) return Binary(a, b, TClipOp::Union, map, tol, ok);
  // The clockwise one keeps its orientation and so subtracts where it lies; windings only
  // add up within one ring set.
  std::vector<TTaggedRing> rings;
  // With a counter-clockwise, points only in a have winding 1, points in both 1 - 1 = 0, and
  // points only in b -1. Positive fill keeps just the first, which is a minus b.
  if (a.Count() > 0) rings.push_back(TaggedRingOf(a, 0, !cwA));
  if (b.Count() > 0) rings.push_back(TaggedRingOf(b, a.Count(), !cwB));
  return RunClip(rings, {}, TClipOp::Union, TClipFill::Positive, TTagDecoder{{0, a.Count()}}, map,
                 tol, ok);
}

THVNMultiPolygon2d THVNIntersectFunc2d::MergePolygons(
    const std::vector<const THVNMultiPolygon2d*>& items, TEdgeSourceMap* map, double tol,
    bool* ok) {
  std::vector<TTaggedRing> rings;
  TTagDecoder decode;
  int base = 0;
  for (const THVNMultiPolygon2d* mp : items) {
    // A null item gets a base too, so that operand numbers in the map stay equal to positions in
    // items.
    decode.Bases.push_back(base);
    if (mp) {
      std::vector<TTaggedRing> r = RingsOf(*mp, base);
      rings.insert(rings.end(), std::make_move_iterator(r.begin()),
                   std::make_move_iterator(r.end()));
      base += mp->GetEdgeCount();
    }
  }
  // All rings form one subject set. Where two outers overlap the winding is 2, and where one item
  // covers another's hole it is 1 - 1 + 1 = 1; both are nonzero and stay filled.
  return RunClip(rings, {}, TClipOp::Union, TClipFill::NonZero, decode, map, tol, ok);
}

}  // namespace geom
