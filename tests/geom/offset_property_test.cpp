// Offsets of random outlines with spikes and notches: an outward offset holds the source
// and keeps every point of the source at least its distance inside; an inward one lies in
// the source and keeps every point of it, along its edges and not only at its corners, at
// least its distance from the source's edges (so that it never bridges two pieces of the
// eroded region). A false answer is allowed (counted), a wrong outline is not. Each run of
// the test takes new seeds, so `--gtest_repeat=N` covers N times as many cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/position.h"

namespace geom {
namespace {

double DistanceToEdges(const THVNVector2d& p, const THVNPolygon2d& poly) {
  double best = 1e300;
  for (int k = 0; k < poly.Count(); ++k) best = std::min(best, poly.EdgeSeg(k).Distance(p, false));
  return best;
}

// The least distance from the points of one outline's edges to another outline's edges, by
// sampling each edge and then narrowing in on its nearest sample (the distance is smooth
// along an edge between the places where the nearest edge changes). Also gives the point.
double LeastEdgeDistance(const THVNPolygon2d& from, const THVNPolygon2d& to, THVNVector2d& at) {
  constexpr int kSamples = 128;
  double best = 1e300;
  for (int k = 0; k < from.Count(); ++k) {
    detail::TSeg e = from.EdgeSeg(k);
    double len = e.Length();
    auto dist = [&](double l) { return DistanceToEdges(e.PointAtLength(l), to); };
    int bestI = 0;
    double bestD = 1e300;
    for (int i = 0; i <= kSamples; ++i) {
      double d = dist(len * i / kSamples);
      if (d < bestD) bestD = d, bestI = i;
    }
    double lo = len * std::max(0, bestI - 1) / kSamples,
           hi = len * std::min(kSamples, bestI + 1) / kSamples;
    for (int it = 0; it < 60; ++it) {
      double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
      if (dist(m1) < dist(m2))
        hi = m2;
      else
        lo = m1;
    }
    double l = (lo + hi) / 2, d = std::min(bestD, dist(l));
    if (d < best) best = d, at = e.PointAtLength(d == bestD ? len * bestI / kSamples : l);
  }
  return best;
}

// A star-shaped outline; now and then a spike (a far point between two near ones) or a
// notch (a point pulled in towards the centre).
THVNPolygon2d RandomOffsetOutline(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  for (;;) {
    int n = 4 + static_cast<int>(u(rng) * 10);
    THVNPolygon2d p;
    for (int k = 0; k < n; ++k) {
      double a = 2 * kPi * (k + 0.1 + 0.8 * u(rng)) / n;
      double r = 500 + 1000 * u(rng);
      double pick = u(rng);
      if (pick < 0.15)
        r *= 2.5;  // spike
      else if (pick < 0.3)
        r *= 0.25;  // notch
      p.AddLinePoint({r * std::cos(a), r * std::sin(a)});
    }
    if (THVNIntersectFunc2d::PolyValidState(p) == TPolyValidState::Valid) return p;
  }
}

struct TTally {
  int Cases = 0, Refused = 0;
};

// Checks one offset; returns an empty string when it holds.
std::string CheckOffset(const THVNPolygon2d& source, const std::vector<double>& d, TTally& tally,
                        bool arcCorners = false) {
  ++tally.Cases;
  THVNPolygon2d result;
  std::vector<int> map;
  if (!THVNOffsetFunc2d::Offset(source, d, result, map, arcCorners)) {
    ++tally.Refused;
    if (std::getenv("GEOM_TEST_VERBOSE"))
      std::printf("refused d0=%g %s\n", d[0], source.SaveToString().c_str());
    return "";
  }
  bool outward = d[0] > 0;
  double least = 1e300;
  for (double x : d) least = std::min(least, std::fabs(x));
  const double tol = 10 * kTolerance;
  const THVNPolygon2d& inner = outward ? source : result;
  const THVNPolygon2d& outer = outward ? result : source;
  for (int k = 0; k < inner.Count(); ++k) {
    THVNVector2d p = inner.Point(k);
    if (THVNPositionFunc2d::PointPosition(p, outer, tol) == TPointPosition::Outside)
      return "a point of the " + std::string(outward ? "source" : "result") + " lies outside the " +
             (outward ? "result" : "source") + ": " + source.SaveToString() + " d " +
             std::to_string(d[0]);
    if (DistanceToEdges(p, outer) < least - tol)
      return "a point lies nearer than the offset distance: " + source.SaveToString() + " d " +
             std::to_string(d[0]);
  }
  THVNVector2d at;
  double gap = LeastEdgeDistance(inner, outer, at);
  if (gap < least - tol)
    return "an edge passes " + std::to_string(gap) + " from the other outline at " +
           std::to_string(at.X) + "," + std::to_string(at.Y) + ": " + source.SaveToString() +
           " d " + std::to_string(d[0]);
  return "";
}

TEST(OffsetProperty, OutwardHoldsAndInwardLiesInside) {
  static int run = 0;
  ++run;
  TTally tally;
  std::uniform_real_distribution<double> u(0, 1);
  for (int k = 0; k < 60; ++k) {
    unsigned seed = static_cast<unsigned>(run * 1000003u + k);
    std::mt19937 rng(seed);
    THVNPolygon2d p = RandomOffsetOutline(rng);
    if (u(rng) < 0.5) p.Reverse();  // holes too: the distances follow the edges
    double d = 5 + 150 * u(rng);
    std::vector<double> uniform(p.Count(), d), perEdge(p.Count());
    for (double& x : perEdge) x = d * (0.3 + u(rng));
    for (double sign : {1.0, -1.0}) {
      std::vector<double> a = uniform, b = perEdge;
      for (double& x : a) x *= sign;
      for (double& x : b) x *= sign;
      EXPECT_EQ(CheckOffset(p, a, tally), "") << "seed " << seed;
      EXPECT_EQ(CheckOffset(p, b, tally), "") << "seed " << seed;
    }
  }
  // Refusals are allowed, but they must stay the exception.
  EXPECT_LE(tally.Refused * 10, tally.Cases) << tally.Refused << " of " << tally.Cases;
  if (std::getenv("GEOM_TEST_VERBOSE"))
    std::printf("offsets refused %d of %d\n", tally.Refused, tally.Cases);
}

TEST(OffsetProperty, ReportedOutlines) {
  THVNPolygon2d p;
  for (THVNVector2d v :
       {THVNVector2d{2013, 2159}, {1892, 2089}, {2182, 1900}, {2219, 1948}, {2312, 1894}})
    p.AddLinePoint(v);
  TTally tally;
  EXPECT_EQ(CheckOffset(p, std::vector<double>(5, -105), tally), "");
  EXPECT_EQ(CheckOffset(p, std::vector<double>(5, 50), tally), "");
  // Inward, offset edges run into far parts of the outline (a spike next to a notch): the
  // corner rules give no sound outline, the region does.
  THVNPolygon2d q;
  for (THVNVector2d v :
       {THVNVector2d{995.8134910546695, 177.69829209885782}, {1108.8263860453048, 987.6369955873421},
        {75.53555166440452, 355.8910744413755}, {-57.25008966523811, 1011.8601598866037},
        {-74.12401625280934, 110.02345353731506}, {-1689.6109755049092, 439.3591286519938},
        {-1240.2448959035466, -222.52661233506115}, {-92.15370421751378, -85.16090794765047},
        {-104.22284624723001, -226.43317748665288}, {37.092275166552646, -160.38588433536208},
        {703.1347520456591, -924.2328661067043}, {1304.9765789447827, -351.7686222538553}})
    q.AddLinePoint(v);
  TTally region;
  EXPECT_EQ(CheckOffset(q, std::vector<double>(12, -150.145), region), "");
  EXPECT_EQ(region.Refused, 0);
  // Inward, the mitred ring is simple and its corners keep their distance, but one of its
  // edges cuts past a concave corner of the source 88 from it, and the erosion splits there.
  THVNPolygon2d r;
  for (THVNVector2d v : {THVNVector2d{1737.7800825048562, 125.43027345602147},
                         {273.62576106420977, 655.3796461255912},
                         {-385.8283473079403, 941.5074540789119},
                         {-388.13549109933473, 335.64909195677586},
                         {-125.01464053912761, -16.29032482429937},
                         {-702.1410179358256, -551.8866136010257},
                         {-18.876100397835298, -128.98765049798493},
                         {419.4572593530015, -995.8790375714411},
                         {312.15674012842214, -58.58365035843838}})
    r.AddLinePoint(v);
  TTally cut;
  EXPECT_EQ(CheckOffset(r, std::vector<double>(9, -105.625), cut), "");
  EXPECT_EQ(cut.Refused, 0);
}

// Outlines kilometres across with arcs, offset by 86 m with arc corners: a concave arc
// vanishes (its radius is below the distance), and the strips and the outline share arcs
// tessellated into thousands of coincident chords. Each finishes in well under a second,
// and holds, alone and as one multipolygon.
TEST(OffsetProperty, KilometreOutlinesWithArcs) {
  constexpr auto CCW = THVNArcType::CCW;
  constexpr auto CW = THVNArcType::CW;
  THVNPolygon2d bay;
  bay.AddLinePoint({-35114.788, -734272.505});
  bay.AddArcPoint({144485.280, -673556.212}, CCW, 81785.631);
  bay.AddArcPoint({293058.677, -623328.915}, CW, 64064.534);
  bay.AddArcPoint({414439.226, -582294.537}, CCW, 390657.820);
  bay.AddLinePoint({-334252.328, -483286.243});
  bay.AddLinePoint({-102573.734, -677672.224});
  bay.AddLinePoint({-94060.705, -684814.939});
  bay.AddLinePoint({-89188.727, -688902.687});
  bay.AddArcPoint({-65367.002, -708889.900}, CCW, 74698.511);
  THVNPolygon2d block;
  for (THVNVector2d v : {THVNVector2d{1163004.127, -481515.137},
                         {1388023.217, -439189.668},
                         {1327632.958, -118130.944},
                         {1102613.868, -160456.413}})
    block.AddLinePoint(v);
  const double d = 86113.777;
  TTally tally;
  for (const THVNPolygon2d* p : {&bay, &block})
    EXPECT_EQ(CheckOffset(*p, std::vector<double>(p->Count(), d), tally, true), "");
  EXPECT_EQ(tally.Refused, 0);
  THVNMultiPolygon2d both;
  both.Add(bay);
  both.Add(block);
  // As one multipolygon the moved rings run into far parts of the bay's outline; the region
  // stands in.
  THVNMultiPolygon2d grown;
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(both, d, grown));
  EXPECT_EQ(grown.GetCount(), 2);
  EXPECT_LE(THVNIntersectFunc2d::SubPolygon(both, grown).Area(), 0);
  THVNVector2d at;
  for (int i = 0; i < both.GetCount(); ++i)
    for (int j = 0; j < grown.GetCount(); ++j)
      EXPECT_GE(LeastEdgeDistance(both.GetItems(i), grown.GetItems(j), at), d - 10 * kTolerance)
          << i << " " << j << " at " << at.X << "," << at.Y;
}

}  // namespace
}  // namespace geom
