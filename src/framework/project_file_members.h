#pragma once

// The members a kind of container holds, and the guards put on unpacking them.
//
// A container is a zip archive that anybody can make, so unpacking trusts it no further
// than its kind allows:
// - only the members the kind knows are unpacked (matched by their name inside the archive,
//   without regard to case); any other entry stays packed and is never listed, so it is not
//   saved back either;
// - the first bytes of each member are checked against what its content must begin with
//   (a model file's header, a quantity file's magic, a zip archive's signature) before the
//   rest of it is unpacked;
// - a member larger than kRatioFloor may unpack to at most kMaxMemberRatio times its
//   stored size: real members stay far below, a run of zeros deflates about 1:1000 (a
//   model file's own stream is bounded likewise when its header is checked);
// - the temporary folder must have room for what the members state they unpack to.
// Every refusal names the container and the member.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/zip_file.h"

namespace orva {

// What a member's first bytes must show.
enum class EORVAMemberContent {
  Any,       // texts, logs, the notepad's documents
  Model,     // a model file (.ZEB): its header
  QtyStore,  // a paged quantity file: its magic
  Archive,   // a zip archive (a takeoff project kept as a backup): its signature
};

struct TORVAMemberKind {
  std::string Name;  // the member's name inside the archive
  EORVAMemberContent Content;
};

using TORVAMemberKinds = std::vector<TORVAMemberKind>;

namespace ORVAProjectMembers {

// The largest ratio of unpacked to stored size a member may show, and the size up to which
// a member may show any ratio. A quantity file is padded with zeros to a whole MiB, so a
// nearly empty one shrinks about 1:250 (and the comparison's own about 1:600), but only up to
// 1 MiB; filled ones (3 MiB each in the large samples) shrink about 1:18; model files are
// deflated already (1:1 to 1:2). A run of zeros reaches about 1:1000.
inline constexpr std::uint64_t kMaxMemberRatio = 200;
inline constexpr std::uint64_t kRatioFloor = std::uint64_t{4} << 20;

// The model "ProjData.ZEB" and the notepad's three files: what every container project holds.
TORVAMemberKinds BaseMembers();
// What a takeoff project container (.MXT9) holds: the model, the quantity files, the
// pricing interface model, the increment and version logs and the notepad's files.
const TORVAMemberKinds& TakeoffMembers();

// The kind of the entry named entryName; nullptr when the kinds do not know it.
const TORVAMemberKind* Find(const TORVAMemberKinds& kinds, std::string_view entryName);

// Whether the entry is unpacked: kinds know it, or kinds are empty (every entry).
bool Wanted(const TORVAMemberKinds& kinds, const base::TZipEntry& entry);

// Puts the ratio bound and the check of the first bytes (by kinds) on zip; containerName
// names the archive in messages.
void Guard(base::TZipFile& zip, const TORVAMemberKinds& kinds, const std::string& containerName);

// Opens the archive at containerName into zip, guarded; raises as RaiseRefused does.
void OpenGuarded(base::TZipFile& zip, const TORVAMemberKinds& kinds,
                 const std::string& containerName);

// Extracts the wanted members of the opened, guarded zip into folder and answers their
// names (keepExisting: only those whose file folder lacks). Every entry's name is checked first:
// one that would leave the folder refuses the whole container. Nothing is left in folder after a
// refusal. Without keepExisting, the members inMemory accepts are unpacked into memory images,
// put in images, instead of files (they are answered all the same).
std::vector<std::string> ExtractKnown(base::TZipFile& zip, const TORVAMemberKinds& kinds,
                                      const std::string& folder, const std::string& containerName,
                                      bool keepExisting = false,
                                      const base::TZipFile::TEntryFilter& inMemory = {},
                                      base::TZipFile::TEntryImages* images = nullptr);

// Raises the user's message for a refusal of the zip layer: EORVAFileBadFormatException
// naming the container and the member and what is wrong with it, or EORVAAppException when
// the temporary folder lacks room.
[[noreturn]] void RaiseRefused(const base::EZipError& error, const std::string& containerName);

}  // namespace ORVAProjectMembers

}  // namespace orva
