/*
 * Answers the path that ZEB_FIXTURES_DIR held at build time.
 */
#include "shared/fixtures_dir.h"

std::string ZebFixturesDir() { return ZEB_FIXTURES_DIR; }
