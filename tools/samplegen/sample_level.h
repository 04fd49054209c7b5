#pragma once

// Samples of an older data level: both sides as a build of that level would have written
// them. The project information names the level and the build, the rule-library version is
// the level's, the bill-spec streams are in the layout that level stored, and the three
// change logs of an editing session are packed with the model.

#include <string>

namespace zeb {
class IZEBModel;
}

namespace samplegen {

struct TSampleLevel {
  std::string Level;  // "a.b"
  int Build = 0;
  // a * 1000 + b; 0 when Level is not "a.b" with two numbers.
  int Number() const;
};

// Whether text is a level "a.b" of two numbers.
bool IsLevelText(const std::string& text);

// Writes the level into the model: ProjInfo's LastWriteDBVersion and LastWriteBuildVersion
// ("9.1.0.<build>"), DBInfo's Version ("<level>.0.<build>": rule content 0, older than the
// installed sample rules' 1) and MXTVersion, and every bill-spec stream
// of "OwnerBQ", "ElementBQWorkQtyItem", "NMElementBQWorkQtyItem" and "ElementBQWorkItem" in
// the layout of the level: up to 9.26 short texts without "ManualInputFlag", up to 9.109
// short texts with it, later the current one.
void ApplyLevel(zeb::IZEBModel& model, const TSampleLevel& level);

// The three change logs in folder: every drawn element added in the element log, every
// element added in the works log, an empty floor log.
void WriteChangeLogs(zeb::IZEBModel& model, const std::string& folder);

}  // namespace samplegen
