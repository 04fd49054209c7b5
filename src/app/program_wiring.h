#pragma once

// What the program hands the shell before start-up: the comparison project class, the report
// page and its services, the result page with its run, the set-up forms and the run's hooks.
// main() calls it once; tests that start the shell as the program does call it too.

namespace app {

void InstallProgramWiring();

}  // namespace app
