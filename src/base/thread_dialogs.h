#pragma once

#include <memory>

namespace base {

class IDialogService;

// Installs the service the boxes of the calling thread go through instead of the process's
// (nullptr: the process's again). Work moved onto a worker thread hands its boxes back to
// the thread that owns the windows this way, in the order the user would have seen them.
void SetThreadDialogService(std::shared_ptr<IDialogService> service);

}  // namespace base
