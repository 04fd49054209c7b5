#pragma once

// After an element is drawn or moved: find its host among the elements of its host types
// and link it. Each candidate is tried by linking and validating; a failed trial is undone.
// Openings choose among point hosts the one whose axis runs along them and are moved onto
// its axis; slab holes choose the face host they overlap most.

#include "model/core/edo_validation.h"

namespace mxt {

class TMXTCheckEDOErrList;
class TMXTElementDrawObj;

inline constexpr char kMsgNoParentAfterDraw[] = "%s图元绘制失败，绘制后没有父图元";

namespace MXTEDOAfterDraw {

// True when the element has a host afterwards (or needs none). Without a host a message
// goes to messages: the last trial's failure, else kMsgNoParentAfterDraw.
bool AfterDraw(TMXTElementDrawObj& edo, TMXTCheckEDOErrList* messages,
               TMXTElementDrawObj* givenHost, bool keepBox, const TMXTEDOCheckContext& context);

}  // namespace MXTEDOAfterDraw

}  // namespace mxt
