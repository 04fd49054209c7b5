/*
 * Runs a command and prompts the message of a std::exception; other thrown types pass through.
 */
#include "ui/results/result_table_support.h"

#include <exception>

#include "base/dialogs.h"

namespace vpq::VPQResultTable {

void Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
  }
}

}  // namespace vpq::VPQResultTable
