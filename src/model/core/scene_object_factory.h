#pragma once

// Who makes an element's object in the 3D scene. The element classes live below the view and
// cannot make view objects themselves: the view registers at start-up a maker per element
// type and a default maker for every other type. An element whose own class supplies an
// object (CreateSceneObject) keeps that one. Without a registered maker no object is made.
//
// Registration happens once at start-up on the GUI thread; the first maker registered for a
// type wins (a later one for the same type is ignored), the default is replaced by each call.

#include <cstdint>
#include <functional>
#include <memory>

namespace mxt {

class IMXTSceneObject;
class TMXTElementDrawObj;

using TMXTSceneObjectMaker = std::function<std::unique_ptr<IMXTSceneObject>(TMXTElementDrawObj&)>;

namespace MXTSceneObjects {

void RegisterMaker(std::int32_t elementTypeID, TMXTSceneObjectMaker maker);
void SetDefaultMaker(TMXTSceneObjectMaker maker);
// The element's class's own object, else the maker of its type, else the default's; nil
// when none is registered.
std::unique_ptr<IMXTSceneObject> Make(TMXTElementDrawObj& edo);
// How the view marks an element's object selected; selection sets without a view of their
// own mark through it. Nil (the default) marks nothing.
using TMXTSceneSelectMarker = std::function<void(TMXTElementDrawObj& edo, bool on)>;
void SetSelectMarker(TMXTSceneSelectMarker marker);
void MarkSelected(TMXTElementDrawObj& edo, bool on);
// Forgets every maker and the select marker (tests).
void ClearMakers();

}  // namespace MXTSceneObjects

}  // namespace mxt
