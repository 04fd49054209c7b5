#pragma once

#include <string>

// Where the hand-made test files live in the source tree. The path is compiled into one small
// object of its own rather than into every test file, so that test objects built from two
// checkouts at different places are the same and a compiler cache serves both.
std::string ZebFixturesDir();
