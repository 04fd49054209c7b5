#pragma once

// The comparison run of a whole comparison, as "对比计算" starts it over every floor pair:
// the result tests on the generated sample read what it leaves in the compare data pool.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"

namespace vpq::test {

inline void RunComparison(TVPQProject& project) {
  std::vector<std::string> floors;
  for (int i = 0; i < project.GetFloorContainer()->Count(); ++i)
    floors.push_back(project.GetFloorContainer()->GetItem(i)->GetCaption());
  VPQCommon::PrepareRecompute(project, floors);
  std::string message;
  ASSERT_TRUE(VPQCollectCalc::RunCollectCalc(project, nullptr, true, floors, message)) << message;
}

}  // namespace vpq::test
