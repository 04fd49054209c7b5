/*
 * Records what the drawing helpers put on a canvas and compares the recorded vertices, attributes
 * and matrices with values worked out by hand. Arcs pass through DrawTestArc, which turns degrees
 * into end points, and DrawTestRecordArc, which brackets a single draw with BeginRecord and
 * EndRecord and returns the issued points. The bracket tests take a copy of the canvas state, run
 * a begin/end pair and demand the same state again. The billboard tests load a camera matrix from
 * DrawTestLookAt and probe the local axes in eye coordinates. Each test builds its own canvas, so
 * no drawing state passes between tests.
 */
#include "view/gl/gl_draw_func_lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom/curve.h"
#include "view/gl/gl_billboard.h"
#include "view/gl/sin_cos_buffer.h"

namespace view::gl {
namespace {

constexpr double kDrawTestPi = std::numbers::pi;

// The arc is handed over as a centre and two points on the circle, not as angles, so the radius
// reaches it through the distance of those points from c.
geom::THVNArc2d DrawTestArc(geom::THVNVector2d c, double r, double a0Deg, double a1Deg, bool ccw) {
  auto at = [&](double deg) {
    return geom::THVNVector2d{c.X + r * std::cos(deg * kDrawTestPi / 180),
                              c.Y + r * std::sin(deg * kDrawTestPi / 180)};
  };
  return geom::THVNArc2d::FromCenter(c, at(a0Deg), at(a1Deg), ccw);
}

// Expects exactly one primitive per arc. If nothing was recorded it returns an empty list, so a
// caller's size check fails instead of IssuedPoints reading a primitive that isn't there. EXPECT
// is used because ASSERT cannot stand in a function that returns a value.
std::vector<std::array<float, 3>> DrawTestRecordArc(const geom::THVNArc2d& arc, double z = 0) {
  TGLCanvas canvas;
  canvas.BeginRecord();
  GLDrawFuncLib::DrawArc(canvas, arc, z);
  TGLRecording rec = canvas.EndRecord();
  EXPECT_EQ(rec.Primitives.size(), 1u);
  if (rec.Primitives.empty()) return {};
  return rec.IssuedPoints(0);
}

TEST(ArcTables, StepsGrowWithTheRadiusUpToFiveHundred) {
  // 99999 and 150000 lie either side of the first increase from 100 to 200 steps, and 1000000 pins
  // the upper bound of 500.
  struct TCase {
    double Radius;
    int Steps;
  } cases[] = {{50000, 100}, {99999, 100}, {150000, 200}, {1000000, 500}, {13, 100}};
  for (const TCase& c : cases) EXPECT_EQ(GLDrawFuncLib::ArcSteps(c.Radius), c.Steps) << c.Radius;
  // Eight steps need nine entries, because the last one repeats the full turn: cosine 1 and a sine
  // that is zero up to rounding, hence the tolerance.
  auto t = SinCosBuffer::GetSinCosTable(8);
  ASSERT_EQ(t->Angles.size(), 9u);
  EXPECT_DOUBLE_EQ(t->Cos[8], 1);
  EXPECT_NEAR(t->Sin[8], 0, 1e-15);
  EXPECT_EQ(SinCosBuffer::GetSinCosTable(8).get(), t.get()) << "one table per step count";
}

TEST(ArcTables, QuarterCircleHasExactEndsAndOnlyTheTableVerticesBetween) {
  // Radius 1000: 100 steps, so pi/2 is table entry 25.
  auto points = DrawTestRecordArc(DrawTestArc({500, -200}, 1000, 0, 90, true), 7);
  // A step is 3.6 degrees, so 90 degrees falls exactly on entry 25. That entry coincides with the
  // arc's end and must not appear twice: 1 + 24 + 1 = 26.
  ASSERT_EQ(points.size(), 26u) << "start, entries 1..24, end";
  EXPECT_NEAR(points.front()[0], 1500, 1e-3);
  EXPECT_NEAR(points.front()[1], -200, 1e-3);
  EXPECT_NEAR(points.back()[0], 500, 1e-3);
  EXPECT_NEAR(points.back()[1], 800, 1e-3);
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    // The arc starts at angle 0, so the point index equals the table index here; an arc starting
    // elsewhere would need an offset.
    double a = 2 * kDrawTestPi * static_cast<double>(i) / 100;
    EXPECT_NEAR(points[i][0], 500 + 1000 * std::cos(a), 1e-3) << i;
    EXPECT_NEAR(points[i][1], -200 + 1000 * std::sin(a), 1e-3) << i;
    EXPECT_FLOAT_EQ(points[i][2], 7);
  }
}

TEST(ArcTables, ClockwiseArcDrawsTheCounterClockwiseArcWithSwappedEnds) {
  // The two radii use different tables, 100 steps for 250 and 200 steps for 150000. The tolerance
  // grows with the radius because recorded vertices are floats, whose spacing widens with their
  // size.
  for (double radius : {250.0, 150000.0}) {
    auto cw = DrawTestRecordArc(DrawTestArc({10, 20}, radius, 130, 20, false));
    auto ccw = DrawTestRecordArc(DrawTestArc({10, 20}, radius, 20, 130, true));
    ASSERT_EQ(cw.size(), ccw.size()) << radius;
    // More than two points, so that table vertices are compared and not just the ends.
    ASSERT_GT(cw.size(), 2u);
    for (std::size_t i = 0; i < cw.size(); ++i) {
      EXPECT_NEAR(cw[i][0], ccw[i][0], 1e-6 * radius) << i;
      EXPECT_NEAR(cw[i][1], ccw[i][1], 1e-6 * radius) << i;
    }
  }
}

TEST(ArcTables, ArcWithinOneStepIsItsTwoEndsAndLargeArcsSpanTheWrap) {
  // The neighbouring table angles are 28.8 and 32.4 degrees, so no entry falls between 30 and 31.
  EXPECT_EQ(DrawTestRecordArc(DrawTestArc({0, 0}, 1000, 30, 31, true)).size(), 2u);
  // From 350 to 10 degrees counter-clockwise crosses the table's start.
  auto wrap = DrawTestRecordArc(DrawTestArc({0, 0}, 1000, 350, 10, true));
  // The entries at 352.8, 356.4, 0, 3.6 and 7.2 degrees lie inside the arc, next to its two ends.
  ASSERT_GE(wrap.size(), 6u);
  // The smallest x belongs to the ends, 1000 * cos(10 degrees) = 984.8. Going round the long way
  // would reach x = -1000.
  for (const auto& p : wrap) EXPECT_GT(p[0], 980) << "every vertex on the short side";
}

TEST(ArcTables, InvalidArcDrawsNothingAndCurvesDrawLinesOrArcs) {
  TGLCanvas canvas;
  canvas.BeginRecord();
  GLDrawFuncLib::DrawArc(canvas, geom::THVNArc2d(), 0);
  GLDrawFuncLib::DrawCurve(canvas, geom::THVNLine2d({0, 0}, {5, 5}), 3);
  GLDrawFuncLib::DrawCurve(canvas, DrawTestArc({0, 0}, 10, 0, 90, true), 3);
  TGLRecording rec = canvas.EndRecord();
  // Three draws give two primitives, since the default-constructed arc is invalid and adds none.
  // The indices below therefore start at the line.
  ASSERT_EQ(rec.Primitives.size(), 2u);
  EXPECT_EQ(rec.Primitives[0].Issued, TGLPrimitive::Lines);
  EXPECT_EQ(rec.Primitives[1].Issued, TGLPrimitive::LineStrip);
  EXPECT_FLOAT_EQ(rec.Vertex(1)[2], 3);
}

TEST(ArcTables, CircleOfRadiusThirteenIsAnOctagon) {
  TGLCanvas canvas;
  canvas.BeginRecord();
  GLDrawFuncLib::DrawCircle(canvas, 100, 200, 13);
  TGLRecording rec = canvas.EndRecord();
  auto points = rec.IssuedPoints(0);
  // Eight corners plus a closing point that repeats the first. The circle does not take its count
  // from ArcSteps, which gives 100 for this radius.
  ASSERT_EQ(points.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(points[i][0], 100 + 13 * std::cos(i * kDrawTestPi / 4), 1e-4);
    EXPECT_NEAR(points[i][1], 200 + 13 * std::sin(i * kDrawTestPi / 4), 1e-4);
  }
}

// Recording follows the capture rules the grouped rendering relies on.
TEST(CanvasRecording, StripsBecomeSegmentsNormalsGoWithTheNextVertexAndMatricesApply) {
  TGLCanvas canvas;
  canvas.BeginRecord();
  canvas.Translate(10, 20, 30);
  canvas.PushName(7);
  canvas.Color(1, 0, 0);
  canvas.Begin(TGLPrimitive::LineStrip);
  canvas.Vertex(0, 0, 0);
  canvas.Vertex(1, 0, 0);
  // Set between the second and third vertex of the strip, so it belongs to the third. In the
  // stored segments that is vertex 3, not the repeated vertex 2.
  canvas.Normal(0, 0, 1);
  canvas.Vertex(1, 1, 0);
  canvas.End();
  canvas.PopName();
  canvas.Begin(TGLPrimitive::Triangles);
  for (int i = 0; i < 3; ++i) canvas.Vertex(i, 0, 0);
  canvas.End();
  TGLRecording rec = canvas.EndRecord();
  EXPECT_TRUE(canvas.ModelView().IsIdentity()) << "the matrix before is restored";
  EXPECT_EQ(canvas.ModelViewDepth(), 1);
  // The strip's three vertices become two segments with four stored vertices, and the triangle
  // adds three.
  ASSERT_EQ(rec.VertexTotal(), 7);
  // Vertices are counted under the kind they are stored as, Lines, while primitives are counted
  // under the kind that was issued, LineStrip.
  EXPECT_EQ(rec.VertexCount[static_cast<int>(TGLPrimitive::Lines)], 4);
  EXPECT_EQ(rec.PrimitiveCount[static_cast<int>(TGLPrimitive::LineStrip)], 1);
  EXPECT_EQ(rec.PrimitiveCount[static_cast<int>(TGLPrimitive::Triangles)], 1);
  // The translation is already applied to stored vertices, and the middle point of the strip
  // occurs twice, as the end of one segment and the start of the next.
  float expected[4][3] = {{10, 20, 30}, {11, 20, 30}, {11, 20, 30}, {11, 21, 30}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(rec.Vertex(i)[k], expected[i][k]) << i;
  ASSERT_EQ(rec.Normals.size(), 1u);
  EXPECT_EQ(rec.Normals[0].Vertex, 3);
  EXPECT_EQ(rec.Primitives[0].Name, 7);
  // The name was popped before the triangles began; -1 means no name.
  EXPECT_EQ(rec.Primitives[1].Name, -1);
  EXPECT_FLOAT_EQ(rec.Colors[0], 1);
  EXPECT_FLOAT_EQ(rec.Colors[1], 0);
}

// Every bracket leaves the canvas as it found it.
TEST(CanvasBrackets, RestoreTheirMatricesAndAttributes) {
  TGLCanvas canvas;
  canvas.BeginRecord();
  // Unusual values on purpose: a bracket that reset the state to defaults instead of restoring it
  // would fail.
  canvas.Translate(5, 6, 7);
  canvas.Color(0.2, 0.3, 0.4, 1);
  canvas.LineWidth(3);
  canvas.Enable(TGLCap::Lighting);
  canvas.Enable(TGLCap::DepthTest);
  const TGLMatrix modelView = canvas.ModelView();
  const TGLMatrix projection = canvas.Projection();
  const TGLAttributes attributes = canvas.Attributes();
  auto unchanged = [&](const char* what) {
    EXPECT_EQ(canvas.ModelView().M, modelView.M) << what;
    EXPECT_EQ(canvas.Projection().M, projection.M) << what;
    // One level above the depth of 1 seen after EndRecord, because recording is still open while
    // this runs.
    EXPECT_EQ(canvas.ModelViewDepth(), 2) << what;
    EXPECT_EQ(canvas.ProjectionDepth(), 1) << what;
    EXPECT_EQ(canvas.AttribDepth(), 0) << what;
    EXPECT_EQ(canvas.CurrentMatrixMode(), TGLMatrixMode::ModelView) << what;
    EXPECT_EQ(canvas.Attributes().Color, attributes.Color) << what;
    EXPECT_EQ(canvas.Attributes().LineWidth, attributes.LineWidth) << what;
    EXPECT_EQ(canvas.Attributes().Enabled, attributes.Enabled) << what;
    EXPECT_EQ(canvas.Attributes().BlendSource, attributes.BlendSource) << what;
  };
  TGLOrth2DDrawGRD::BeginOrtho2D(canvas, 640, 480);
  EXPECT_FALSE(canvas.IsEnabled(TGLCap::Lighting));
  EXPECT_FALSE(canvas.IsEnabled(TGLCap::DepthTest));
  EXPECT_TRUE(canvas.ModelView().IsIdentity());
  // The right edge of the 640 wide area lands on clip coordinate 1, so units inside the bracket
  // are pixels.
  EXPECT_NEAR(canvas.Projection().Apply(640, 480, 0)[0], 1, 1e-12);
  // Changes an attribute inside the bracket, so that EndOrtho2D has something to undo.
  canvas.Color(1, 0, 0);
  TGLOrth2DDrawGRD::EndOrtho2D(canvas);
  unchanged("ortho 2D");
  GLDrawFuncLib::BeginInvertBlend(canvas);
  EXPECT_TRUE(canvas.IsEnabled(TGLCap::Blend));
  EXPECT_EQ(canvas.Attributes().BlendSource, TGLBlendFactor::OneMinusDstColor);
  EXPECT_EQ(canvas.Attributes().BlendDest, TGLBlendFactor::OneMinusSrcAlpha);
  GLDrawFuncLib::EndInvertBlend(canvas);
  unchanged("invert blend");
  // Has no separate end call and must restore the state itself; the quarter turn and the red
  // colour both differ from what was set above.
  GLDrawFuncLib::DrawTextLine(canvas, 2, 0, 0x0000FF, 1, 300, 40, kDrawTestPi / 2);
  unchanged("text line");
  GLBillboard::BeginBillboard(canvas, {1, 2, 3});
  GLBillboard::EndBillboard(canvas);
  unchanged("billboard");
  canvas.EndRecord();
}

TEST(CanvasBrackets, TextLineRunsAlongTheAlignedText) {
  struct TCase {
    std::uint8_t HAlign, VAlign;
    float X1, Y1, X2, Y2;
  } cases[] = {{0, 0, 0, -20, 400, -20}, {1, 1, -400, 20, 0, 20}, {2, 2, -200, 0, 200, 0}};
  // Each line is 400 long. The horizontal code shifts it by nothing, its whole length or half of
  // it; the vertical code moves it by minus or plus half of the 40, or leaves it at 0.
  for (const TCase& c : cases) {
    TGLCanvas canvas;
    canvas.BeginRecord();
    GLDrawFuncLib::DrawTextLine(canvas, c.HAlign, c.VAlign, 0x0000FF, 1, 300, 40, 0);
    TGLRecording rec = canvas.EndRecord();
    ASSERT_EQ(rec.VertexTotal(), 2);
    EXPECT_FLOAT_EQ(rec.Vertex(0)[0], c.X1);
    EXPECT_FLOAT_EQ(rec.Vertex(0)[1], c.Y1);
    EXPECT_FLOAT_EQ(rec.Vertex(1)[0], c.X2);
    EXPECT_FLOAT_EQ(rec.Vertex(1)[1], c.Y2);
    EXPECT_FLOAT_EQ(rec.Colors[0], 1) << "red from the low byte";
    EXPECT_FLOAT_EQ(rec.Primitives[0].LineWidth, 2);
  }
}

// A look-at model-view: eye, centre, up (as a camera sets it).
TGLMatrix DrawTestLookAt(geom::THVNPoint3d eye, geom::THVNPoint3d centre, geom::THVNPoint3d up) {
  auto unit = [](geom::THVNPoint3d v) {
    double l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    return geom::THVNPoint3d{v.X / l, v.Y / l, v.Z / l};
  };
  auto cross = [](geom::THVNPoint3d a, geom::THVNPoint3d b) {
    return geom::THVNPoint3d{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  };
  geom::THVNPoint3d f = unit(centre - eye);
  geom::THVNPoint3d s = unit(cross(f, up));
  // Needs no normalising: s and f are unit vectors at right angles to each other.
  geom::THVNPoint3d u = cross(s, f);
  TGLMatrix m;
  double rows[3][3] = {{s.X, s.Y, s.Z}, {u.X, u.Y, u.Z}, {-f.X, -f.Y, -f.Z}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = rows[r][c];
  // The translation acts first and brings the eye to the origin; the rotation then turns the world
  // into the camera's axes.
  return m * TGLMatrix::Translation(-eye.X, -eye.Y, -eye.Z);
}

TEST(Billboard, LocalAxesRunRightAndUpTheScreenFromEveryCamera) {
  const geom::THVNPoint3d p{1000, -500, 300};
  struct TCamera {
    const char* Name;
    geom::THVNPoint3d Eye, Up;
  } cameras[] = {{"top", {1000, -500, 9000}, {0, 1, 0}},
                 {"front", {1000, -9000, 300}, {0, 0, 1}},
                 {"orbit", {7000, 4000, 6000}, {0, 0, 1}},
                 {"below, rolled", {-3000, -2000, -5000}, {1, 1, 0}}};
  for (const TCamera& cam : cameras) {
    TGLCanvas canvas;
    canvas.BeginRecord();
    canvas.LoadMatrix(DrawTestLookAt(cam.Eye, p, cam.Up));
    const TGLMatrix view = canvas.ModelView();
    GLBillboard::BeginBillboard(canvas, p);
    // Probing the origin and a point 100 along each local axis allows differences to be taken,
    // which drop the translation and leave direction and scale.
    auto origin = canvas.ModelView().Apply(0, 0, 0);
    auto right = canvas.ModelView().Apply(100, 0, 0);
    auto up = canvas.ModelView().Apply(0, 100, 0);
    auto towards = canvas.ModelView().Apply(0, 0, 100);
    GLBillboard::EndBillboard(canvas);
    EXPECT_EQ(canvas.ModelView().M, view.M) << cam.Name;
    auto at = view.Apply(p.X, p.Y, p.Z);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(origin[k], at[k], 1e-6) << cam.Name;
    // Eye coordinates: x right, y up, z towards the viewer.
    EXPECT_NEAR(right[0] - origin[0], 100, 1e-6) << cam.Name;
    EXPECT_NEAR(right[1] - origin[1], 0, 1e-6) << cam.Name;
    EXPECT_NEAR(up[0] - origin[0], 0, 1e-6) << cam.Name;
    EXPECT_NEAR(up[1] - origin[1], 100, 1e-6) << cam.Name;
    EXPECT_NEAR(towards[2] - origin[2], 100, 1e-6) << cam.Name;
    canvas.EndRecord();
  }
}

TEST(Billboard, DegenerateFramesStillFaceTheScreen) {
  struct TCase {
    const char* Name;
    TGLMatrix View;
    geom::THVNPoint3d P;
  } cases[] = {{"camera at the point", TGLMatrix::Translation(-5, -5, -5), {5, 5, 5}},
               {"point straight above the camera on screen",
                DrawTestLookAt({0, 0, 100}, {0, 0, 0}, {0, 1, 0}),
                {0, 50, 100}}};
  for (const TCase& c : cases) {
    TGLCanvas canvas;
    canvas.BeginRecord();
    canvas.LoadMatrix(c.View);
    GLBillboard::BeginBillboard(canvas, c.P);
    auto origin = canvas.ModelView().Apply(0, 0, 0);
    auto right = canvas.ModelView().Apply(1, 0, 0);
    // Normalising a zero vector would show up here as a NaN or an infinity.
    for (double v : right) EXPECT_TRUE(std::isfinite(v)) << c.Name;
    EXPECT_NEAR(right[0] - origin[0], 1, 1e-9) << c.Name;
    GLBillboard::EndBillboard(canvas);
    canvas.EndRecord();
  }
}

}  // namespace
}  // namespace view::gl
