#pragma once

// Damaged takeoff containers for trying the detection of broken projects: side B's folder
// and container rewritten with one kind of damage.

#include <string>
#include <vector>

namespace zeb {
class IZEBEngine;
}

namespace samplegen {

// "notzip", "cut", "nomodel", "badmodel", "dangling", "shape", "childshape",
// "compositeshape" (a balcony with a slab and a parapet as its parts, added to side B for this
// damage only, whose own shape does not decode, nor does the slab's), "sameid" (a drawn
// element's Element, _GEO and _MXT rows written a second time under the same ElementID).
const std::vector<std::string>& DamageKinds();
// Rewrites the container fileName made from folder with that damage; raises on an unknown
// kind. Only files of the folder and the container itself are written or removed.
void DamageContainer(zeb::IZEBEngine& engine, const std::string& kind, const std::string& folder,
                     const std::string& fileName);

}  // namespace samplegen
