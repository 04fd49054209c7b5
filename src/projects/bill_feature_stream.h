#pragma once

// Bill-spec streams: a bill row's "BQSpecInfo" holds the row's item features as the records of
// a small table "BQSpec" written by the table stream builder. Three layouts exist in stored
// projects: the older one (short texts, no "ManualInputFlag"), the older one with the flag
// added by an upgrade, and the newer one (long texts, with the flag). The routines here read
// any of them and rewrite rows into the newer ones; a row that does not read keeps its value.

#include <memory>
#include <string>

namespace base {
class TMemoryStream;
}
namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

// The older layout: "Description" and "BQSpecValID" short texts; "ManualInputFlag" (default
// false) only when withManualInput. The model ends in its ready state.
std::shared_ptr<zeb::IZEBModel> BuildBQSpecModel(bool withManualInput);
// The newer layout: the same fields with long texts.
std::shared_ptr<zeb::IZEBModel> BuildBQSpecModel2(bool withManualInput);

// Replaces the records of the model's table "BQSpec" (first database) by the row's stream;
// an empty or null value leaves the table empty. Raises when the stream does not read in the
// model's layout (the table is then empty), and when bytes remain after the records.
void LoadBQSpecInfo(const zeb::IZEBRecord& row, zeb::IZEBModel& model);
// The same from the stored bytes.
void LoadBQSpecBytes(const std::string& bytes, zeb::IZEBModel& model);
// Whether the row reads in the older layout without the flag.
bool TryLoadBQSpecInfo(const zeb::IZEBRecord& row);

// Rewrites one row: the older layout gains "ManualInputFlag" (false in every record).
void AddManualInputFlag(zeb::IZEBRecord& row, base::TMemoryStream& stream);
// Rewrites one row from the older layout with the flag into the newer layout.
void ConvertBQSpecInfo(zeb::IZEBRecord& row, base::TMemoryStream& stream);
// Both rewrites over every row of "OwnerBQ", "ElementBQWorkQtyItem", "NMElementBQWorkQtyItem"
// and "ElementBQWorkItem" of database "Business"; nothing without that database. A row that
// does not read or rewrite keeps its value and the others go on.
void UpgradeBQSpecInfos(zeb::IZEBModel& model);
void ConvertBQSpecInfos(zeb::IZEBModel& model);

// Reads stored bytes of any of the three layouts into a model of the newer layout with the
// flag (what the two rewrites would have made of them), without touching a row. Raises when
// the bytes read in no layout.
std::shared_ptr<zeb::IZEBModel> ReadBQSpecAnyLayout(const std::string& bytes);

}  // namespace mxt
