#pragma once

// Conversions of element data that older builds of the modelling product wrote in other
// layouts. Every drawn element keeps its private property values in the blob PropData of its
// row (ElementDrawObj, or CompositeElementDetail for the parts of composites), written as one
// record of its type's property layout. A build that changed a layout wrote the new one from
// then on, so an upgrade rewrites each older blob from the old layout into the new one. The
// members are named after the data version that introduced the change; the upgrade steps run
// each for projects older than that version. A few members convert other data of the same age
// (shape streams in GeoData, rows of the _GEO and _MXT tables).
//
// Layouts live in the historic layout catalogue: layout databases found by name ("V470",
// "V1254", ...), loaded from two model files of the program's data folder. A layout missing
// from the catalogue leaves the conversion that needs it undone (its data stays as it was).
//
// Streams come from outside: a blob that does not fit its layout or a shape stream that does
// not read raises base::EReadError (or the engine's error), never a partial rewrite of a row.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"

namespace zeb {
class IZEBDatabase;
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

namespace MXTEdoLayouts {
// The file names of the catalogue: "<folder>EDOPropSchema_1254.zeb", then "..._CAD.zeb".
inline constexpr char kCatalogueFile1254[] = "EDOPropSchema_1254.zeb";
inline constexpr char kCatalogueFileCAD[] = "EDOPropSchema_CAD.zeb";
// The name under which the current layouts (the element property schema) are found.
inline constexpr char kCurrentLayouts[] = "current";
// The folder the catalogue files are read from (trailing separator); default: the program's
// common data folder.
void SetFolder(const std::string& folder);
// The layout database of that name; loads the catalogue files on first need (each at most
// once). Nil when neither file has it.
std::shared_ptr<zeb::IZEBDatabase> Find(const std::string& name);
// Makes db known under its own name (a test's layouts; the loaded files use it too).
void Register(const std::shared_ptr<zeb::IZEBDatabase>& db);
void Register(const std::string& name, const std::shared_ptr<zeb::IZEBDatabase>& db);
// Forgets every layout and the folder set, and lets the files load again.
void Reset();
// A model of its own holding the current layouts (the private-property schema), read anew
// from the catalogue folder; nil when the file is missing. The private records of a side's
// drawings live in this schema's tables, so two sides read in two threads at once each need
// a copy: a shared one would be written by both.
std::shared_ptr<zeb::IZEBModel> LoadCurrentLayouts();
}  // namespace MXTEdoLayouts

using TMXTRecordPtr = std::shared_ptr<zeb::IZEBRecord>;
using TMXTRecordPtrs = std::vector<TMXTRecordPtr>;

// The values of a table's rows by field name ("ID" for the key), kept apart from the model so
// that later schema changes leave them as they were.
using TMXTRowValues = std::map<std::string, base::Variant>;
using TMXTTableSnapshot = std::vector<TMXTRowValues>;
// Every row of Business.table; empty when the table is missing.
TMXTTableSnapshot SnapshotTable(const zeb::IZEBModel& model, const std::string& table);

class TMXTEdoPropStreamUpgrader {
 public:
  // Fills the new record from the old one for one drawn-element row.
  using TConversion = std::function<void(zeb::IZEBRecord& oldRecord, zeb::IZEBRecord& newRecord,
                                         zeb::IZEBRecord& row)>;
  enum class TRows { Both, DrawObjOnly };

  // Rows of Business.table whose element type is (or with negate: is not) in types.
  static TMXTRecordPtrs SelectEdos(zeb::IZEBModel& model, const std::string& table,
                                   const std::vector<int>& types, bool negate = false);
  // Converts the PropData of every drawn element of typeID from the layout typeName of
  // oldLayouts to that of newLayouts (the same database: converted in place). No layouts, no
  // layout table: nothing. Without a conversion the fields of the same name are copied.
  // readOld false: the old stream is not read (the conversion fills the new record alone).
  static void UpgradeType(zeb::IZEBModel& model, int typeID, const std::string& typeName,
                          const std::string& oldLayouts, const std::string& newLayouts,
                          const TConversion& conversion = {}, TRows rows = TRows::Both,
                          bool readOld = true);
  // The same over the rows given.
  static void ConvertRows(const TMXTRecordPtrs& rows, zeb::IZEBRecord* oldRecord,
                          zeb::IZEBRecord& newRecord, const TConversion& conversion);
  static void ConvertEdo(zeb::IZEBRecord& row, zeb::IZEBRecord* oldRecord,
                         const TConversion& conversion, zeb::IZEBRecord& newRecord);
  // Every field of from whose schema allows copies takes over to the field of that name.
  static void CopySameFields(const zeb::IZEBRecord& from, zeb::IZEBRecord& to);
  // Copies the named fields present in both records.
  static void CopyFields(const zeb::IZEBRecord& from, zeb::IZEBRecord& to,
                         const std::vector<const char*>& names);
  // A default text without its one pair of single quotes, trimmed.
  static std::string UnquoteDefault(const std::string& text);
  // The unquoted default text of a record's field; "" when the field is absent.
  static std::string DefaultOf(const zeb::IZEBRecord& record, const std::string& field);
  // An elevation text raised by deltaMm: a number gains deltaMm / 1000; an expression has its
  // first matching reference replaced by the one that counts the beam height. An expression
  // already adjusted (it holds "加梁高") gains "+" deltaMm / 1000 instead, so that a second
  // adjustment does not name the beam height twice.
  static std::string AdjustElevText(const std::string& text, double deltaMm);
  // The blob of a row read into record (layout of the blob's writer); raises when it does not
  // fit.
  static void ReadPropData(const zeb::IZEBRecord& row, zeb::IZEBRecord& record);
  static void WritePropData(zeb::IZEBRecord& row, const zeb::IZEBRecord& record);
  // A new record of layout typeName of the named layout database; nil when missing.
  static TMXTRecordPtr LayoutRecord(const std::string& layouts, const std::string& typeName);
};

// ---- The members (each runs its conversion on a project model) ----

struct TMXTEarthThicknessUpgrader_9000 {
  static void Run(zeb::IZEBModel& model, zeb::IZEBModel& templ);
};
struct TMXTAxisGridUpgrader_9002 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTDadoStreamUpgrader_9006 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTWallFaceFinishStreamUpgrader_9006 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTLintelStreamUpgrader_9008 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFootStepStreamUpgrader_9009 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTRoomShapeStreamUpgrader_9012 {
  static void Run(zeb::IZEBModel& model);
  // The stream of one room shape with its edge entries widened; raises when it does not read.
  static std::string Convert(const std::string& bytes);
};
struct TMXTAssitAxisStreamUpgrader_9013 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTEarthBackfillStreamUpgrader_9014 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFloorIDFieldUpgrader_9016 {
  static void Run(zeb::IZEBModel&) {}
};
struct TMXTSlabPropStreamUpgrader_9023 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTSlabPropStreamUpgrader_9032 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFinishPropStreamUpgrader_9023 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFinishPropStreamUpgrader_9032 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTRoomEntRecordUpgrader_9023 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFloorAreaPropStreamUpgrader_9025 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFloorAreaCalcPropStreamUpgrader_9027 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFloorAreaPropStreamUpgrader_9031 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTSummaryTypeFieldUpgrader_9024 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTSummaryTypeFieldUpgrader_9032 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTSummaryTypeFieldUpgrader_9025 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTElementSummaryTypeFieldUpgrader_9025 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTCompositeEdoUpgrader_9025 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTRBXVersionEntRecordUpgrader_9031 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTLintelCenterAxisOffsetUpgrader_9039 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTSumpPropStreamUpgrader_9063 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTParamPropStreamUpgrader_9065 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTStripFDWaterproofFieldUpgrader_9067 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTDoorWinPropStreamUpgrader_9068 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFDBeamPropStreamUpgrader_9069 {
  // snapshot: the rows of FDBeam_GEO as they were before the upgrade (may be empty).
  static void Run(zeb::IZEBModel& model, const TMXTTableSnapshot& snapshot);
};
struct TMXTWallFaceDadoPropStreamUpgrader_9070 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTDormerBtmElevUpgrader_9077 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTFloorFinishWaterProofUpgrader_9082 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTStreamUpgrader_9084 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTAEarthWorkFaceWidthUpgrader_9085 {
  static void Run(zeb::IZEBModel& model);
  // One shape stream of an element of typeID with a face width (-1.0) added to each entry.
  static std::string Convert(const std::string& bytes, int typeID);
};
struct TMXTBeddingWidthUpgrader_9088 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTStripDitchUpgrader_9088 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTBeddingAreaUpgrader_9091 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTAloneBeamFinishQtyUpgrader_9092 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTStreamUpgrader_9093 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTStreamUpgrader_9096 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTStreamUpgrader_9101 {
  static void Run(zeb::IZEBModel& model);
  // The section text of a swing window with the parameters newer builds expect.
  static std::string ConvertSection(const std::string& text);
};
struct TMXTStreamUpgrader_9098 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTLintelTopElevUpgrader_9107 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTShortArmShearWallUpgrader_9018 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTStreamUpgrader_9109 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTUpdateWindowAboveFloorHeight_9113 {
  static void Run(zeb::IZEBModel& model);
};
struct TMXTNewCustomMaterialUpgrader_9127 {
  static void Run(zeb::IZEBModel& model);
};

}  // namespace mxt
