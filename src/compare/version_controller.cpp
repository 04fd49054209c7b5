/*
 * Decides from version texts whether two projects may be compared, answering an empty string for
 * yes and a ready message for no. CheckVersions keeps a fixed order: the two builds must agree
 * first, and only then does the virtual CompareWithAllowed weigh side A against the allowed
 * version. The two subclasses differ in that step alone, one asking for the same data version and
 * the other tolerating older data; the factory picks between them.
 */
#include "compare/version_controller.h"

#include "base/format.h"
#include "base/str_utils.h"

namespace vpq {

namespace {

// Part `number` (from 1) of a dotted text, empty when it has fewer parts.
std::string DottedPart(std::string_view text, std::size_t number) {
  const auto parts = base::SplitString(std::string(text), '.');
  return number >= 1 && number <= parts.size() ? parts[number - 1] : std::string();
}

}  // namespace

long long TVPQBaseVersionController::VersionValue(std::string_view text) {
  return static_cast<long long>(base::StrToIntDef(DottedPart(text, 1), 0)) * 1000000 +
         base::StrToIntDef(DottedPart(text, 2), 0);
}

int TVPQBaseVersionController::CompareVersions(std::string_view a, std::string_view b) {
  const long long va = VersionValue(a);
  const long long vb = VersionValue(b);
  // The order is numeric and ends at the second part: 1.9 is below 1.10 (1000009 against 1000010),
  // and 1.2.3 equals 1.2.9.
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

bool TVPQBaseVersionController::SameBuild(std::string_view productA, std::string_view productB) {
  // Parts 1 and 2 play no role here, and two texts that both lack a part agree on it.
  return base::SameText(DottedPart(productA, 3), DottedPart(productB, 3)) &&
         base::SameText(DottedPart(productA, 4), DottedPart(productB, 4));
}

std::string TVPQBaseVersionController::CompareWithAllowed(const TVersionInfo&, const TVersionInfo&,
                                                          const TVersionInfo&) const {
  return {};
}

std::string TVPQBaseVersionController::CheckVersions(const TVersionInfo& infoA,
                                                     const TVersionInfo& infoB,
                                                     const TVersionInfo& allowed) const {
  if (!SameBuild(infoA.SoftwareVersion, infoB.SoftwareVersion))
    return base::Format(kMsgBuildsDiffer, {infoA.SoftwareVersion, infoB.SoftwareVersion});
  return CompareWithAllowed(infoA, infoB, allowed);
}

std::string TVPQBaseVersionController::CheckVersions(const zeb::IZEBModel& modelA,
                                                     const zeb::IZEBModel& modelB,
                                                     const TVersionInfo& allowed) const {
  return CheckVersions(mxt::MXT2008Project::ReadVersionInfo(modelA),
                       mxt::MXT2008Project::ReadVersionInfo(modelB), allowed);
}

bool TVPQBaseVersionController::IsOlderThanAllowed(const zeb::IZEBModel& model,
                                                   const TVersionInfo& allowed) {
  return CompareVersions(mxt::MXT2008Project::ReadVersionInfo(model).LastWriteDBVersion,
                         allowed.LastWriteDBVersion) == -1;
}

std::string TVPQSameVersionController::CompareWithAllowed(const TVersionInfo& infoA,
                                                          const TVersionInfo& infoB,
                                                          const TVersionInfo& allowed) const {
  // Equality is on the text, so 1.2 and 1.02 differ here although VersionValue rates them equal.
  if (base::SameText(infoA.LastWriteDBVersion, allowed.LastWriteDBVersion)) return {};
  return base::Format(kMsgNotAllowedVersion,
                      {infoA.SoftwareVersion, infoB.SoftwareVersion, allowed.SoftwareVersion});
}

std::string TVPQCompatibleVersionController::CompareWithAllowed(
    const TVersionInfo& infoA, const TVersionInfo& infoB, const TVersionInfo& allowed) const {
  std::string message;
  if (CompareVersions(infoA.LastWriteDBVersion, allowed.LastWriteDBVersion) == 1)
    message = base::Format(kMsgNewerThanAllowed,
                           {infoA.SoftwareVersion, infoB.SoftwareVersion, allowed.SoftwareVersion});
  // This test comes last and replaces a message from the first, so a pair failing both reports the
  // old build. Build 1527 is refused and 1528 passes; a missing or non-numeric fourth part reads
  // as 0 and is refused.
  if (base::StrToIntDef(DottedPart(infoA.SoftwareVersion, 4), 0) < 1528)
    message = base::Format(kMsgBuildTooOld, {infoA.SoftwareVersion, infoB.SoftwareVersion});
  return message;
}

std::unique_ptr<TVPQBaseVersionController> TVPQVersionControllerFactory::CreateController(
    bool compatible) {
  if (compatible) return std::make_unique<TVPQCompatibleVersionController>();
  return std::make_unique<TVPQSameVersionController>();
}

}  // namespace vpq
