#pragma once

// The program's work folders in the temporary folder, and the proof that one is the
// program's own and no longer in use.
//
// A work folder "<temp>/{GUID}/" gets an owner record beside it, "<temp>/{GUID}.owner",
// written before the folder is made and held under an advisory lock for as long as a
// process uses the folder. The record names the folder and the containers beside which the
// folder's user leaves its marker and the temporaries of its saves. A record nobody holds
// belongs to a run that ended without cleaning up (killed, crashed): its folder is stale.
// Nothing without a record of ours is ever removed by the sweep here.
//
// ORVAFileUtils::SafeDeleteTree lets go of a folder's claim once the folder is gone, so
// every path that removes a work folder also drops its record.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::ORVAWorkFolders {

// Whether name has the form of the program's work folders: "{8-4-4-4-12 hex digits}".
bool IsGuidName(std::string_view name);
// The canonical temporary folder with its trailing '/'.
std::string TempRoot();
// Creates a new claimed work folder (private to the user) and returns it with '/'. Raises
// EORVAAppException ("获取GUID失败", "创建临时目录失败") when it cannot.
std::string Create();
// Takes over a folder another run left: true when its record is held by nobody (or there is
// none: every user of a folder holds its record) and this process now holds it.
bool TakeOver(const std::string& folder);
// Whether this process holds the folder's claim.
bool IsHeld(const std::string& folder);
// Notes in the folder's record a container beside which the folder's user writes.
void AddContainer(const std::string& folder, const std::string& container);
// Called once the folder has been deleted (or its deletion failed): a folder that is gone
// loses its record; one that stayed keeps it, unheld, for the next sweep.
void Release(const std::string& folder);
// Lets go of the claim and keeps the record, as a run that ended would leave it.
void Abandon(const std::string& folder);

// Every stale record of the temporary folder: its folder is removed, then containerStep
// runs for each container the record names (while the record is still held), then the
// record goes. Answers the number of folders removed.
int RemoveStale(const std::function<void(const std::string& folder, const std::string& container)>&
                    containerStep);

}  // namespace orva::ORVAWorkFolders
