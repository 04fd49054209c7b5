#pragma once

// Samples of an older data level: both sides as a build of that level would have written
// them. The project information names the level and the build, the rule-library version is
// the level's, the bill-spec streams are in the layout that level stored, and the three
// change logs of an editing session are packed with the model.

#include <string>

#include <memory>

namespace zeb {
class IZEBEngine;
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace samplegen {

struct TSampleLevel {
  std::string Level;  // "a.b"
  int Build = 0;
  // a * 1000 + b; 0 when Level is not "a.b" with two numbers.
  int Number() const;
};

// Whether text is a level "a.b" of two numbers.
bool IsLevelText(const std::string& text);

// Writes the level into the model: ProjInfo's LastWriteDBVersion and LastWriteBuildVersion
// ("9.1.0.<build>"), DBInfo's Version ("<level>.0.<build>": rule content 0, older than the
// installed sample rules' 1) and MXTVersion, and every bill-spec stream
// of "OwnerBQ", "ElementBQWorkQtyItem", "NMElementBQWorkQtyItem" and "ElementBQWorkItem" in
// the layout of the level: up to 9.26 short texts without "ManualInputFlag", up to 9.109
// short texts with it, later the current one. The property streams (PropData) of every drawn
// element and composite part whose type a build of the level stored in another layout (of the
// program's catalogue files data/EDOPropSchema*.zeb: the one the upgrade of that level reads
// first) are rewritten into it; an older-only field takes the element's own property of that
// name (a wall face's material) or, for the summary type, 0. Below the current level the rule
// library is the older one of ApplyOlderLibrary.
void ApplyLevel(zeb::IZEBModel& model, const TSampleLevel& level);

// The layout the current build writes a type's property streams in, from the program's shipped
// schema data/EDOPropSchema.zeb beside the generator; nil for a type it does not list.
std::shared_ptr<zeb::IZEBTable> CurrentLayoutTable(const std::string& code);
// All of them, the private-property schema a side is read with, in a model of its own each
// call (a side's private records live in its tables: sides read in parallel share none).
std::shared_ptr<zeb::IZEBModel> LoadCurrentLayouts();

// The data level the current build writes; a lower level gets the older rule library below.
inline constexpr int kCurrentLevel = 9144;

// The rule library (taken from the current template) as a build of an older level left it,
// with a user's choices in it:
// - schema: no QtyGroupSetting; QtyDict without Unit and with Description not yet required
//   (its first row has none); TypeDict without Level; in both libraries the wall setting
//   DeductMethod a foreign key to the rule items (now an enumeration) and the slab setting
//   JointMethod with its items in another order;
// - choices, in both libraries: rule 1 set to item 7 (the library's default is 5), rule 2 set
//   to its older default 3 (kept as the default), rule 3 set to item 9 (no longer offered);
//   MXTWallCalcSettings.MinDeductArea 0.5 in the bill library and MXTBeamCalcSettings.DeductSlab
//   off in the norm library; the wall sub-types numbered 砌块墙 3 (the walls' Type with it) and
//   间壁墙 5, a sub-type 旧式隔墙 of the project's own at 7, and a material 黏土砖 the library
//   dropped.
void ApplyOlderLibrary(zeb::IZEBModel& model);

// Whether text is a comparison schema version: two or three dot-separated numbers ("1.1",
// "11.15", "0.1.7").
bool IsComparisonVersionText(const std::string& text);

// A comparison project as an older build wrote it, at schema version `version`: DBInfo.Version
// the version, a help row of that build (2.0.0.226), no summary tables (SumEntTypeRemark,
// SumEntTypeAttach, SumEntTypeMark), the remark tables EntTypeRemark and BillRemark with their
// attachment column AttachRemark, and the property conditions' Description and OrderNum
// without their defaults (the last condition has neither). Its rows: remarks (of a summary row,
// of an element type and of a bill item) carrying attachment references, marks (one without a
// colour) and an attachment.
void MakeOlderComparison(zeb::IZEBModel& model, const std::string& version);

// Copies the members of a written comparison (staging, as WriteComparisonProject left it, with
// its comparison quantity store) to olderStaging, makes its model older and packs olderFile.
void WriteOlderComparison(zeb::IZEBEngine& engine, const std::string& staging,
                          const std::string& olderStaging, const std::string& olderFile,
                          const std::string& version);

// The three change logs in folder: every drawn element added in the element log, every
// element added in the works log, an empty floor log.
void WriteChangeLogs(zeb::IZEBModel& model, const std::string& folder);

}  // namespace samplegen
