#pragma once

// The program's screen cursors, registered once at start-up and chosen elsewhere by id. Each
// is loaded from <support folder>Cursors/<NAME>.png when that file exists (hot spot in the
// centre), else a standard cursor of similar meaning stands in.

#include <QCursor>
#include <string>
#include <vector>

namespace orva::ORVACursors {

// Registers ids 1 to 8, 10 and 11 (9 is not used) in their fixed order.
void RegisterCursors();
// The registered cursor of id; the arrow when id is not registered.
QCursor Cursor(int id);
bool IsRegistered(int id);
// The ids in registration order.
std::vector<int> RegisteredIds();
void Clear();

}  // namespace orva::ORVACursors
