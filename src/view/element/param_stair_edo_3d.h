#pragma once

// The railing of a parametric stair. A parametric stair has no railing element: its railing
// is drawn in the 3D view from the stair's parameters after the stair's solid, a handrail
// bar along each flight and landing edge that has one and round balusters under it. The
// railing line runs LGJB from the edge it follows; the layout frame is the stair's own
// (x, y in plan, z from the level the current model-view matrix puts the stair at).

namespace mxt {
class TMXTElementDrawObj;
class TParamPolyInfo;
}  // namespace mxt

namespace view {

namespace gl {
class TGLCanvas;
}
namespace scene {
struct TGLRenderContext;
}

// Draws the railing of a stair of types 255 and 257 to 262 through the context's canvas;
// other types draw nothing. A parameter the stair's text lacks stops the railing after the
// runs drawn so far (false then); the canvas's matrix stack is left as it was found.
bool DrawParamStair(const mxt::TMXTElementDrawObj& stair, scene::TGLRenderContext& ctx);
// The same from the stair's parameters (its type and values).
bool DrawStairRailing(const mxt::TParamPolyInfo& info, gl::TGLCanvas& canvas);

}  // namespace view
