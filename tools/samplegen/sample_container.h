#pragma once

// Packs a side's working folder (ProjData.ZEB, the quantity part files, PCWIntf.ZEB) into a
// takeoff container ".MXT9" through the framework's container layer. Every member is given
// one fixed modification time before packing, so the same folder gives the same bytes.

#include <string>

namespace samplegen {

void PackTakeoffContainer(const std::string& folder, const std::string& fileName);

}  // namespace samplegen
