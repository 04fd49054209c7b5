/*
 * Decides which entries of a project container may be unpacked and turns refusals of the zip layer
 * into messages for the user. A list of member kinds drives it: Find matches an entry's name to a
 * kind, Wanted selects entries by it, and the callback installed by Guard picks the check for an
 * entry's first bytes. OpenGuarded comes before ExtractKnown, which sets no bounds or checks
 * itself. An EZipError raised in either goes through RaiseRefused, so callers see application
 * exceptions.
 */
#include "framework/project_file_members.h"

#include <cstring>
#include <filesystem>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/zip_file.h"
#include "engine/engine.h"
#include "framework/app_exceptions.h"
#include "framework/base_project.h"
#include "framework/project_file.h"
#include "platform/engine_loader.h"

namespace orva {

namespace {

constexpr char kMsgDuplicate[] = "成员[%s]出现了不止一次";
constexpr char kMsgDamaged[] = "成员[%s]已损坏或不完整";
constexpr char kMsgNotQtyStore[] = "成员[%s]已损坏或不完整：文件头不是工程量文件的标记";
constexpr char kMsgUnsafeName[] = "成员[%s]的路径指向工作目录之外";
constexpr char kMsgEntryTooLarge[] = "成员[%s]解压后有%s字节，超过了单个成员%s字节的上限";
constexpr char kMsgTotalTooLarge[] = "成员解压后共有%s字节，超过了%s字节的上限";
constexpr char kMsgRatio[] = "成员[%s]由%s字节解压为%s字节，压缩比超过了%s倍，不是真实的工程数据";
constexpr char kMsgNoSpace[] = "临时文件夹空间不足，无法打开[%s]：解压需要%s字节，只剩%s字节";

constexpr char kQtyMagic[] = "HQB00001";
// The magic a quantity file carries while a session writes to it.
constexpr char kQtyOpenMagic[] = "HQB~0001";
// Both magics must be exactly this long: compare() sets the first 8 bytes of the head against the
// whole literal, so a literal of another length would match no file.
constexpr std::size_t kQtyMagicSize = 8;

std::string SizeText(std::uint64_t value) {
  return std::to_string(value);
}

[[noreturn]] void RaiseBadFormat(const std::string& containerName, const std::string& detail) {
  throw EORVAFileBadFormatException(containerName, detail);
}

// Refuses the member when its first bytes cannot begin what its kind holds.
void CheckHead(const TORVAMemberKind& kind, const base::TZipEntry& entry, std::string_view head,
               const std::string& containerName) {
  const auto damaged = [&] {
    RaiseBadFormat(containerName, base::Format(kMsgDamaged, {entry.Name()}));
  };
  switch (kind.Content) {
    case EORVAMemberContent::Any:
      return;
    case EORVAMemberContent::Model:
      // A base::Exception from the header check is raised again as a bad-format error, which adds
      // the container's name and keeps the loader's text as the detail.
      try {
        zeb::ZEBEngineUtils::GetEngine("")->GetLoader()->CheckHead(head, entry.Size(),
                                                                   entry.Name());
      } catch (const base::Exception& e) {
        RaiseBadFormat(containerName, e.Message());
      }
      return;
    case EORVAMemberContent::QtyStore:
      // An empty file is refused by the store itself, with its own words.
      if (entry.Size() == 0) return;
      if (head.size() < kQtyMagicSize || (head.compare(0, kQtyMagicSize, kQtyMagic) != 0 &&
                                          head.compare(0, kQtyMagicSize, kQtyOpenMagic) != 0)) {
        RaiseBadFormat(containerName, base::Format(kMsgNotQtyStore, {entry.Name()}));
      }
      return;
    case EORVAMemberContent::Archive:
      // A local file header, or the directory record of an archive without entries.
      if (head.size() < 4 || head[0] != 'P' || head[1] != 'K' ||
          !((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6))) {
        damaged();
      }
      return;
  }
}

}  // namespace

namespace ORVAProjectMembers {

TORVAMemberKinds BaseMembers() {
  return {{kProjDataFile, EORVAMemberContent::Model},
          {kNotepadTxt, EORVAMemberContent::Any},
          {kNotepadDoc, EORVAMemberContent::Any},
          {kNotepadXls, EORVAMemberContent::Any}};
}

const TORVAMemberKinds& TakeoffMembers() {
  // Built once, on the first call, and kept until the program ends, so pointers that Find returns
  // into this list stay valid.
  static const TORVAMemberKinds kinds = [] {
    TORVAMemberKinds list = BaseMembers();
    list.push_back({"PCWIntf.ZEB", EORVAMemberContent::Model});
    // The store of the oldest builds is this one file; later builds name their parts after it.
    list.push_back({"ProjData.Qty", EORVAMemberContent::QtyStore});
    for (int i = 0; i < 8; ++i) {
      list.push_back({base::Format("ProjData_%2d.Qty", {i}), EORVAMemberContent::QtyStore});
    }
    for (const char* name : {"EDOIncrementLog.txt", "WorksIncrementLog.txt",
                             "FloorIncrementLog.txt", "ProjV.Log", "NotCalculatedLog.txt"}) {
      list.push_back({name, EORVAMemberContent::Any});
    }
    return list;
  }();
  return kinds;
}

// The result points into kinds, so the list must outlive it and stay unchanged meanwhile; a
// temporary list would leave it dangling. The first matching kind wins.
const TORVAMemberKind* Find(const TORVAMemberKinds& kinds, std::string_view entryName) {
  const std::string name = base::NormalizePath(entryName);
  for (const auto& kind : kinds) {
    if (base::SameText(kind.Name, name)) return &kind;
  }
  return nullptr;
}

void Guard(base::TZipFile& zip, const TORVAMemberKinds& kinds, const std::string& containerName) {
  zip.SetRatioBound(kMaxMemberRatio, kRatioFloor);
  // The callback runs later, while members are unpacked, so it holds its own copies of kinds and
  // containerName. An entry unknown to kinds passes without a check here.
  zip.SetEntryCheck([kinds, containerName](const base::TZipEntry& entry, std::string_view head) {
    if (const TORVAMemberKind* kind = Find(kinds, entry.Name())) {
      CheckHead(*kind, entry, head, containerName);
    }
  });
}

void OpenGuarded(base::TZipFile& zip, const TORVAMemberKinds& kinds,
                 const std::string& containerName) {
  try {
    zip.Open(containerName);
  } catch (const base::EZipError& e) {
    RaiseRefused(e, containerName);
  }
  Guard(zip, kinds, containerName);
}

bool Wanted(const TORVAMemberKinds& kinds, const base::TZipEntry& entry) {
  if (kinds.empty()) return true;
  return !entry.IsFolder() && Find(kinds, entry.Name()) != nullptr;
}

std::vector<std::string> ExtractKnown(base::TZipFile& zip, const TORVAMemberKinds& kinds,
                                      const std::string& folder, const std::string& containerName,
                                      bool keepExisting,
                                      const base::TZipFile::TEntryFilter& inMemory,
                                      base::TZipFile::TEntryImages* images) {
  std::vector<std::string> names;
  try {
    // Called only for the exception a bad name raises. This pass must stay ahead of the
    // extraction, or files written before the bad name was met would remain.
    for (int i = 0; i < zip.Count(); ++i) base::SafeEntryPath(zip.Entry(i).Name());
    if (!keepExisting) {
      // Without images there is nowhere to put memory images, so an empty filter replaces inMemory
      // and the wanted members become files.
      auto held = zip.ExtractAll(
          folder, [&](const base::TZipEntry& entry) { return Wanted(kinds, entry); },
          images ? inMemory : base::TZipFile::TEntryFilter());
      if (images) *images = std::move(held);
    } else {
      for (int i = 0; i < zip.Count(); ++i) {
        const base::TZipEntry& entry = zip.Entry(i);
        // The error code selects the overload of exists that does not throw; a failed query counts
        // as missing and the member is extracted. The path is a plain concatenation, so folder
        // must end with a separator.
        std::error_code ec;
        if (Wanted(kinds, entry) && !std::filesystem::exists(folder + entry.Name(), ec))
          zip.Extract(entry.Name(), folder);
      }
    }
  } catch (const base::EZipError& e) {
    RaiseRefused(e, containerName);
  }
  // The names follow the archive's order and include wanted members held in memory and those that
  // keepExisting left untouched.
  for (int i = 0; i < zip.Count(); ++i) {
    if (Wanted(kinds, zip.Entry(i))) names.push_back(zip.Entry(i).Name());
  }
  return names;
}

void RaiseRefused(const base::EZipError& error, const std::string& containerName) {
  const std::string& member = error.EntryName();
  switch (error.Fault()) {
    case base::EZipFault::Other:
      throw EORVAFileBadFormatException(containerName);
    case base::EZipFault::Damaged:
      RaiseBadFormat(containerName, base::Format(kMsgDamaged, {member}));
    case base::EZipFault::UnsafeName:
      RaiseBadFormat(containerName, base::Format(kMsgUnsafeName, {member}));
    case base::EZipFault::Duplicate:
      RaiseBadFormat(containerName, base::Format(kMsgDuplicate, {member}));
    case base::EZipFault::EntryTooLarge:
      RaiseBadFormat(containerName, base::Format(kMsgEntryTooLarge, {member, SizeText(error.Size()),
                                                                     SizeText(error.Bound())}));
    case base::EZipFault::TotalTooLarge:
      RaiseBadFormat(containerName, base::Format(kMsgTotalTooLarge, {SizeText(error.Size()),
                                                                     SizeText(error.Bound())}));
    // Here Bound() is the stored size and Size() the unpacked one: 20000 bytes stored and 5000000
    // unpacked are 250 times, above the limit of 200, and the message shows 20000, 5000000 and
    // 200.
    case base::EZipFault::Ratio:
      RaiseBadFormat(containerName,
                     base::Format(kMsgRatio, {member, SizeText(error.Bound()),
                                              SizeText(error.Size()), SizeText(kMaxMemberRatio)}));
    // Here Bound() is the space left. A full disk says nothing about the container's format, hence
    // the other exception type.
    case base::EZipFault::NoSpace:
      throw EORVAAppException(base::Format(
          kMsgNoSpace, {containerName, SizeText(error.Size()), SizeText(error.Bound())}));
  }
  // Reached only by a fault value outside the cases above; a noreturn function must not run off
  // its end.
  throw EORVAFileBadFormatException(containerName);
}

}  // namespace ORVAProjectMembers

}  // namespace orva
