#pragma once

// Move, rotate, mirror and clone of an element: the plan shape changes in place, data that
// refers to the shape by index (edge attributes, vertex and edge references of the face
// elevation model, start and end properties of line elements) stays consistent, and the
// change is carried down to the sub-elements. The shape sends no change of its own while it
// is changed; the element is left box-dirty and the caller processes the change.

#include <memory>
#include <vector>

#include "geom/vector2d.h"

namespace mxt {

class TMXTElementDrawObj;

namespace MXTEDOTransform {

// Nothing for an element without shape or a vector shorter than the tolerance.
void Move(TMXTElementDrawObj& edo, const geom::THVNVector2d& vector, bool withParamMembers);
void Rotate(TMXTElementDrawObj& edo, const geom::THVNVector2d& centre, double angle);
// About the line through first and second.
void Mirror(TMXTElementDrawObj& edo, const geom::THVNVector2d& first,
            const geom::THVNVector2d& second);
// A new element of the row's registered class over copies of the property values and the
// shape. The caller owns the result and, with withSubs, the sub-element clones handed to
// subClones (no sub-element is cloned without it): the container takes them once added.
std::unique_ptr<TMXTElementDrawObj> Clone(
    TMXTElementDrawObj& edo, TMXTElementDrawObj* newParent, bool addToContainer, bool withSubs,
    bool allSubs, std::vector<std::unique_ptr<TMXTElementDrawObj>>* subClones = nullptr);
// Clones and adds the clone and its sub-element clones to the container that owns edo; the
// container then owns them. Raises when edo belongs to no container.
TMXTElementDrawObj* CloneToContainer(TMXTElementDrawObj& edo, TMXTElementDrawObj* newParent,
                                     bool withSubs, bool allSubs);
// Attached elements (ref kind 1) and parametric elements go along only with allSubs, except
// members of a parametric element. The clones are handed to keep.
void CloneSubEDOs(TMXTElementDrawObj& edo, TMXTElementDrawObj* newParent, bool addToContainer,
                  bool allSubs, std::vector<std::unique_ptr<TMXTElementDrawObj>>* keep = nullptr);

// The edge-attribute slot that slot i of n moves to when the outline is mirrored (the edge
// order reverses).
int MirroredEdgeIndex(int i, int n);

}  // namespace MXTEDOTransform

}  // namespace mxt
