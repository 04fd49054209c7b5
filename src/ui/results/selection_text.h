#pragma once

// The summary of a side's selection in a takeoff model, shown behind the captions of module
// 104's detail tabs: "[ ]" for nothing, the count, and the total axis length when the first
// selected element is line-shaped.

#include <string>

namespace mxt {
class IMXTEDOSelSetService;
}

namespace vpq {

class TVPQProject;

std::string SelectionText(const mxt::IMXTEDOSelSetService* selection);
// Of the side's takeoff project ("[ ]" when it is not open).
std::string SelectionText(TVPQProject& project, bool sideA);

}  // namespace vpq
