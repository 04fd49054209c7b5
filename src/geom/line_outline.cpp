/*
 * Cuts a curve at the points where it meets an outline's boundary and classifies each stretch by
 * the position of its middle. The other methods all build on that list of pieces: one counts
 * changes of side, one sums the inside lengths, one turns stretches into curves. Nothing is kept
 * between calls, so each call cuts the curve afresh.
 */
#include "geom/line_outline.h"

#include <algorithm>
#include <optional>

#include "geom/intersect.h"
#include "geom/position.h"

namespace geom {

std::vector<TCurvePiece> THVNLineOutlineFunc2d::Pieces(const THVNCustomLine2d& curve,
                                                       const THVNMultiPolygon2d& outline,
                                                       double tol) {
  const double length = curve.Length();
  if (length <= tol)
    return {{0, 0, THVNPositionFunc2d::PointPosition(curve.StartPt(), outline, tol)}};
  // Both ends are seeded, so a curve that never meets the boundary still yields one piece.
  std::vector<double> cuts{0, length};
  for (const auto& p : THVNIntersectFunc2d::Intersect(curve, outline, false, tol))
    cuts.push_back(std::clamp(THVNPositionFunc2d::LengthAtPoint(curve, p), 0.0, length));
  std::sort(cuts.begin(), cuts.end());
  std::vector<TCurvePiece> pieces;
  double from = 0;
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    // Cuts closer than tol are one point; the last piece always reaches the end.
    if (cuts[i] - from <= tol && i + 1 < cuts.size()) continue;
    const double to = i + 1 < cuts.size() ? cuts[i] : length;
    // A short remainder joins the piece before it: with tol 0.01 and cuts 0, 4, 9.995, 10, the
    // second piece grows to 4..10.
    if (to - from <= tol && !pieces.empty()) {
      pieces.back().To = to;
      break;
    }
    // The middle can speak for the whole stretch only because the boundary points have already
    // become cuts.
    const auto mid = THVNPositionFunc2d::PointAtLength(curve, (from + to) / 2);
    const auto position = THVNPositionFunc2d::PointPosition(mid, outline, tol);
    if (!pieces.empty() && pieces.back().Position == position)
      pieces.back().To = to;
    else
      pieces.push_back({from, to, position});
    from = to;
  }
  return pieces;
}

TLineOutlineMeet THVNLineOutlineFunc2d::IntersectType(const THVNCustomLine2d& curve,
                                                      const THVNMultiPolygon2d& outline,
                                                      double tol) {
  const auto pieces = Pieces(curve, outline, tol);
  // Asked separately because merging hides a mere touch: inside on both sides of a vertex comes
  // back as one piece.
  bool meets = !THVNIntersectFunc2d::Intersect(curve, outline, false, tol).empty();
  int passes = 0;
  // Last position off the boundary; inside, outside, inside makes two passes.
  std::optional<TPointPosition> last;
  for (const auto& piece : pieces) {
    if (piece.Position == TPointPosition::OnBoundary) {
      meets = true;
      continue;
    }
    // A stretch along the boundary between an inside and an outside piece still passes.
    if (last && *last != piece.Position) ++passes;
    last = piece.Position;
  }
  if (!meets) return TLineOutlineMeet::None;
  if (passes == 0) return TLineOutlineMeet::Touching;
  return passes == 1 ? TLineOutlineMeet::PassesOnce : TLineOutlineMeet::PassesTwice;
}

double THVNLineOutlineFunc2d::LengthInside(const THVNCustomLine2d& curve,
                                           const THVNMultiPolygon2d& outline, double tol) {
  double inside = 0;
  for (const auto& piece : Pieces(curve, outline, tol))
    if (piece.Position == TPointPosition::Inside) inside += piece.To - piece.From;
  return inside;
}

std::vector<std::unique_ptr<THVNCustomLine2d>> THVNLineOutlineFunc2d::PartsWithin(
    const THVNCustomLine2d& curve, const THVNMultiPolygon2d& outline, double tol) {
  std::vector<std::unique_ptr<THVNCustomLine2d>> parts;
  std::optional<TCurvePiece> run;
  // Closes the open run, if there is one; a null sub-curve is dropped.
  auto flush = [&] {
    if (run)
      if (auto part = THVNPositionFunc2d::SubSeg(curve, run->From, run->To, tol))
        parts.push_back(std::move(part));
    run.reset();
  };
  for (const auto& piece : Pieces(curve, outline, tol)) {
    if (piece.Position == TPointPosition::Outside) {
      flush();
    } else if (run) {
      run->To = piece.To;
    } else {
      run = piece;
    }
  }
  // A run that reaches the curve's end has no outside piece to close it.
  flush();
  return parts;
}

}  // namespace geom
