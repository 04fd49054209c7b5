// Whether a takeoff project's members hold the quantity files its saving build wrote.

#pragma once

#include <string>

namespace orva {
class TORVAProjectFileMgr;
}

namespace mxt {

// Why the quantities of a project saved by softwareVersion cannot be read from its members, in
// words that name the member ("" when they can be): the reader for that build must find its
// file (builds before 1858: "ProjData.Qty"; later: at least one part "ProjData_ n.Qty"), and a
// quantity file that is there must not be empty. A project holding the files of another build
// would otherwise read as one without quantities and compare as empty.
std::string QtyFilesProblem(const orva::TORVAProjectFileMgr& fileMgr,
                            const std::string& softwareVersion);

}  // namespace mxt
