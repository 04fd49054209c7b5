#pragma once

// The element model's shared toolbox: texts in blobs and streams, rounding and number
// texts, names, lists and type sets, element type families, a few plan-geometry routines,
// folders, and queries on a project model's tables.
//
// Lengths and coordinates compare with the shared tolerance 0.0010123456789.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "geom/vector2d.h"
#include "model/core/box3d.h"
#include "model/core/element_types.h"

namespace base {
class TStream;
class TMemoryStream;
}  // namespace base

namespace geom {
class THVNArc2d;
class THVNCustomLine2d;
class THVNMultiPolygon2d;
}  // namespace geom

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

// A section reference: a name, an optional point, and two further parts.
struct TMXTPolyData {
  std::string Name;
  std::optional<geom::THVNVector2d> Point;
  std::string Part2;
  std::string Part3;
};

// One line of an id list: the text and, for "id:name" lines, the id (0 otherwise).
struct TMXTIdListItem {
  std::string Text;
  std::int32_t Id = 0;
};

struct TMXTSectionInfo {
  std::string Name;
  std::int32_t Id = -1;
  std::string Part3;
  std::string Part4;
};

namespace MXTCommonUtils {

// ---- Texts in blobs and streams ----
// A length-prefixed string: the byte count in width bytes (1, 2 or 4, unsigned,
// little-endian) and the text's bytes in GBK, no terminator. Any other width writes (and
// reads) nothing. A text longer than the width can count raises EMXTException.
void WriteLengthPrefixedString(base::TStream& stream, std::string_view text, int width);
// Reads from the current position of a non-empty stream. A stream too short for what the
// length promises raises EMXTException "错误的流格式(字符串长度+字符串内容)" (-1) when
// raiseOnError, else answers "".
std::string ReadLengthPrefixedString(base::TStream& stream, int width, bool raiseOnError);
// A null blob empties the stream; otherwise the stream holds exactly the blob's bytes, at
// position 0.
void BlobToStream(const base::Variant& blob, base::TMemoryStream& stream);
// The stream's bytes from position 0 as a blob; an empty stream gives null.
base::Variant StreamToBlob(base::TStream& stream);
base::Variant TextToBlob(std::string_view text, int width);
std::string BlobToTextEx(const base::Variant& blob, int width, bool raiseOnError);
base::Variant TextToBlobDefault(std::string_view text);
std::string BlobToText(const base::Variant& blob);
// Three doubles, then (withPolygon and a polygon given) a multipolygon in the geometry
// stream layout and one more double into extra.
void ReadPointBlob(const base::Variant& blob, std::array<double, 3>& values,
                   geom::THVNMultiPolygon2d* polygon, double& extra, bool withPolygon);

// ---- Numbers ----
// Truncates |x| + 0.5 + 0.0001 and gives it the sign of x.
std::int64_t RoundHalfAway(double x);
double RoundTo(int digits, double x);
// FormatFloat with the mask "0." and digits '#'.
std::string FormatFloatDigits(int digits, double x);
// a * 1000 + b of "a.b..." (a part that is no integer counts 0).
std::int32_t VersionToInt(std::string_view text);
std::uint64_t GetTickCount();

// ---- Names, lists and type sets ----
bool IsValidProjectName(std::string_view name, std::string& message);
std::vector<TMXTIdListItem> ParseIdList(std::string_view text, bool withIds);
std::string RemoveLineBreaks(std::string_view text);
// Name + "+" + Part2 + "+" + Part3 + "+", then "x,y" with six decimals when the point is
// given; "" for an empty name.
std::string PolyDataToText(const TMXTPolyData& data);
// Splits at '+': with at least three parts, Name, Part2, Part3 and the point from a
// non-empty fourth part "x,y"; fewer parts change nothing.
void ParsePlusList(std::string_view text, TMXTPolyData& data);
TMXTSectionInfo ParseSectionInfo(std::string_view text);
std::string GetSubStringEx(std::string_view text, char delimiter, int index, bool whole,
                           char subDelimiter, int subIndex);
std::string TypeSetToText(const TMXTElementTypeSet& set);
// Every ","-separated integer in 0..255; a part that is no integer raises
// base::EConvertError.
TMXTElementTypeSet TextToTypeSet(std::string_view text);
// Full-width letters, digits and signs become ASCII; full-width spaces and punctuation
// (GBK lead byte 0xA1) are dropped; everything else is kept.
std::string FullWidthToHalfWidth(std::string_view text);
bool IsAllAlpha(std::string_view text);
std::string GetTextAfterLastDot(std::string_view text);
bool IsElevationFieldName(std::string_view name);
// False for the view and query commands, true for every other command name.
bool IsModelChangingCommand(std::string_view name);
// Description, with "[Postfix]" when the record's table has a non-null Postfix.
std::string GetElementDisplayName(const zeb::IZEBRecord& elementRecord);
void SortIntegers(std::vector<std::int32_t>& values);

// ---- Element types ----
TMXTElementTypeSet GetTypeFamilySet(int typeId);
bool TypeSetHasFlagged(const TMXTElementTypeSet& set);
int GetParamPolyKind(int typeId);
// Element types whose elements are built from units: 1, 43, 44, 45, 51, 52, 53 and 80.
bool IsUnitBuiltElementType(std::int32_t typeId);
// Composite element types whose parts are elements of their own: 10, 11, 29 and 66.
bool IsCompositeElementType(std::int32_t typeId);
// The nine parametric column-base types 273..281 and the ten column-cap types 263..272.
int ColumnBaseTypeOfIndex(int index);
int IndexOfColumnBaseType(int typeId);
int ColumnCapTypeOfIndex(int index);
int IndexOfColumnCapType(int typeId);

// ---- Geometry ----
std::unique_ptr<geom::THVNArc2d> ArcFromPoints(const geom::THVNVector2d& first,
                                               const geom::THVNVector2d& middle,
                                               const geom::THVNVector2d& last);
std::unique_ptr<geom::THVNArc2d> ArcFromPointsEx(const geom::THVNVector2d& start,
                                                 const geom::THVNVector2d& center,
                                                 const geom::THVNVector2d& end, bool reverse);
// One polygon from ";"-separated vertices "x,y,p,k" (arc parameter p, arc flag k).
std::unique_ptr<geom::THVNMultiPolygon2d> PolygonFromText(std::string_view text);
bool PointOnLine(const geom::THVNVector2d& point, const geom::THVNCustomLine2d& line, double tol);
bool SameBox2d(const geom::THVNBox2d& a, const geom::THVNBox2d& b);
bool SameBox3d(const TMXTBox3d& a, const TMXTBox3d& b);
bool BoxesTouch(const TMXTBox3d& a, const TMXTBox3d& b, double tol);
bool ZRangesTouch(const TMXTBox3d& a, const TMXTBox3d& b, double tol);
bool RangesOverlap(double a1, double a2, double b1, double b2);
// Elevations offset by a thickness measured across a slope.
void OffsetSlopedElevationsDown(double& low1, double& low2, double offset, double length, double b,
                                double a);
void OffsetSlopedElevationsUp(double& high1, double& high2, double offset, double length, double b,
                              double a);
std::array<int, 4> RectOfPoints(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2);
geom::THVNBox2d Box2dOf3dBox(const TMXTBox3d& box);
inline void CopyVector2d(const geom::THVNVector2d& source, geom::THVNVector2d& dest) {
  dest = source;
}
void SetBoxUnboundedZ(TMXTBox3d& box);

// ---- Folders ----
std::string GetExePath();
std::string GetSupportPath();
std::string GetHelpPath();
// DB.Options.BackupFilePath of the system model when set; otherwise projectsPath +
// "Backup", which is then written into that field.
std::string GetBackupFolder(zeb::IZEBModel* sysInfo, std::string_view projectsPath);
// The product's common data folder and projects folder (trailing separator), as the
// application information answers them.
std::string GetCommonDataPath();
std::string GetProjectsPath();
// Writes the cached system model SysInfo.ZEB back to the common data folder (its read-only
// mark cleared first); nothing when it was never loaded.
void SaveSysInfo();
// The file cannot be opened for reading (also when it does not exist).
bool IsFileLocked(const std::string& fileName);
// Copies a file, or a folder with everything below it, into targetFolder (made when
// missing), replacing files of the same names; false when anything could not be copied.
bool CopyFiles(const std::string& source, const std::string& targetFolder);
// Office is never installed here.
bool IsOfficeAppInstalled(std::string_view appName);
// "9.0.0.0", or the value "Version" of the installed modelling program's settings key.
std::string GetInstalledVersion();

// ---- Model queries ----
int GetQtyTableKind(std::string_view tableName);
bool GetWorkMode(const zeb::IZEBModel& model);
std::int32_t GetBidMode(const zeb::IZEBModel& model);
std::int32_t GetLastWriteDBVersion(const zeb::IZEBModel& model);
bool HasRegionElements(const zeb::IZEBModel& model);
std::shared_ptr<zeb::IZEBRecord> FindCalcRuleRecord(const zeb::IZEBTable& table, std::int32_t dbID,
                                                    std::int32_t calcRuleID, std::int32_t dbType);
bool IsUnitElement(const zeb::IZEBRecord& elementRecord);
bool HasParamParent(const zeb::IZEBRecord& elementRecord);
std::int32_t GetElementThickness(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);
bool IsBQMeasureItem(const zeb::IZEBRecord& item, bool direct);
bool IsNormMeasureItem(const zeb::IZEBRecord& item, bool direct);
std::string GetBQItemUnit(const zeb::IZEBRecord& item, int direct);
std::string GetNormItemUnit(const zeb::IZEBRecord& item, bool direct);

}  // namespace MXTCommonUtils

}  // namespace mxt
