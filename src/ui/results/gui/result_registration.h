#pragma once

namespace vpq::VPQResultPage {

// The result page (project page 1) and the result modules built so far. The program calls
// this before the shell's start-up, whose own registrations then fill in what is not built
// (the first registration of an id wins); page 0 is registered first so that the pages keep
// their order.
void RegisterFactories();

}  // namespace vpq::VPQResultPage
