#pragma once

#include "ui/results/gui/result_page.h"

namespace vpq::VPQResultPage {

// The result page (project page 1) and the result modules built so far. The program calls
// this before the shell's start-up, whose own registrations then fill in what is not built
// (the first registration of an id wins); page 0 (the set-up forms') is registered before
// this so that the pages keep their order.
void RegisterFactories();

// The page's comparison run through the program's run entry, keeping a failed run apart from
// one that did not take place (a failure must never be followed by "刷新成功!").
TVPQRunOutcome RunThroughEntry(IVPQProject& project, bool checkChanges,
                               orva::IORVAProgressBarIntf* progress);

}  // namespace vpq::VPQResultPage
