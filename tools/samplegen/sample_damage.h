#pragma once

// Damaged takeoff containers for trying the detection of broken projects: side B's folder
// and container rewritten with one kind of damage.

#include <string>
#include <vector>

namespace zeb {
class IZEBEngine;
}

namespace samplegen {

// "notzip", "cut", "nomodel", "badmodel", "dangling", "shape".
const std::vector<std::string>& DamageKinds();
// Rewrites the container fileName made from folder with that damage; raises on an unknown
// kind. Only files of the folder and the container itself are written or removed.
void DamageContainer(zeb::IZEBEngine& engine, const std::string& kind, const std::string& folder,
                     const std::string& fileName);

}  // namespace samplegen
