/*
 * Helper functions that keep no model state of their own; the one thing kept between calls, apart
 * from constant tables, is a command-name lookup built on first use. Text storage works in layers:
 * the blob functions go through a memory stream, and the stream functions put a byte count before
 * GBK text, so a blob must be read with the width it was written with. Parsers and writers for
 * '+', ',' and ';' lists come in pairs where both directions exist. The box and range tests rest
 * on one signed gap between intervals. The model queries read the first row of a table or follow a
 * record's reference, and mostly answer 0, false, "" or null when the data is absent.
 */
#include "model/core/common_utils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/math_utils.h"
#include "base/registry.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/app_file_utils.h"
#include "framework/app_info.h"
#include "framework/sys_model_manager.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"

namespace mxt::MXTCommonUtils {

namespace {

// Used by the box comparisons, RangesOverlap, the slope offsets and ArcFromPointsEx. PointOnLine,
// BoxesTouch and ZRangesTouch take their tolerance from the caller instead.
constexpr double kUtilTol = base::kGeomTolerance;
constexpr const char* kBadStreamFormat = "错误的流格式(字符串长度+字符串内容)";

// The writer and the reader both ask this first, so a prefix they use is exactly one of the three
// integer sizes handled below.
bool ValidWidth(int width) {
  return width == 1 || width == 2 || width == 4;
}

// Null and empty blobs both become an empty string, so AsBytes is not called on either.
std::string BlobBytes(const base::Variant& blob) {
  if (blob.IsNullOrEmpty()) return {};
  return blob.AsBytes();
}

}  // namespace

// ---- texts in blobs and streams ----

void WriteLengthPrefixedString(base::TStream& stream, std::string_view text, int width) {
  if (!ValidWidth(width)) return;
  // Converted before measuring, because the prefix counts GBK bytes: a Chinese character of three
  // UTF-8 bytes counts as two here.
  const std::string bytes = base::Utf8ToGbk(text);
  // Largest count the prefix can hold: 255 for width 1, 65535 for width 2.
  const std::uint64_t limit = width == 4 ? 0xFFFFFFFFull : (1ull << (8 * width)) - 1;
  // Checked before the writer touches the stream, so a text that is too long leaves no partial
  // record behind.
  if (bytes.size() > limit)
    MXTException::RaiseMXTErrorFmt("字符串过长 (%d 字节)",
                                   {static_cast<std::int64_t>(bytes.size())}, -1);
  base::TBinaryWriter writer(stream);
  if (width == 1) writer.WriteUInt8(static_cast<std::uint8_t>(bytes.size()));
  if (width == 2) writer.WriteUInt16(static_cast<std::uint16_t>(bytes.size()));
  if (width == 4) writer.WriteUInt32(static_cast<std::uint32_t>(bytes.size()));
  writer.WriteBytes(bytes);
}

// An empty stream or an unsupported width gives "" even when raiseOnError is set; the flag matters
// only once reading has begun. The stream is left after the bytes read, so consecutive strings can
// be read by repeated calls.
std::string ReadLengthPrefixedString(base::TStream& stream, int width, bool raiseOnError) {
  if (stream.Size() == 0 || !ValidWidth(width)) return {};
  try {
    base::TBinaryReader reader(stream);
    std::uint64_t length = 0;
    if (width == 1) length = reader.ReadUInt8();
    if (width == 2) length = reader.ReadUInt16();
    if (width == 4) length = reader.ReadUInt32();
    const std::int64_t remaining = stream.Remaining();
    // Compared before the bytes are requested, so a damaged four-byte prefix cannot ask for a
    // buffer of up to 4 GB. A negative Remaining skips the comparison.
    if (remaining >= 0 && length > static_cast<std::uint64_t>(remaining))
      throw base::EReadError(kBadStreamFormat);
    return base::GbkToUtf8(reader.ReadBytes(static_cast<std::size_t>(length)));
  } catch (const base::EStreamError&) {
    // Stream errors of every kind end in the same message for the caller; exceptions outside the
    // EStreamError family pass through unchanged.
    if (raiseOnError) MXTException::RaiseMXTError(kBadStreamFormat, -1);
    return {};
  }
}

void BlobToStream(const base::Variant& blob, base::TMemoryStream& stream) {
  stream.Clear();
  const std::string bytes = BlobBytes(blob);
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), bytes.size());
  // Writing leaves the position at the end, and the readers start from the current position, so
  // without this rewind they would find nothing.
  stream.SetPosition(0);
}

base::Variant StreamToBlob(base::TStream& stream) {
  const std::int64_t size = stream.Size();
  // Mirrors BlobToStream: null becomes an empty stream there, and an empty stream becomes null
  // here.
  if (size <= 0) return base::Variant::Null();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // The whole stream is copied whatever the current position, which is then put back so that the
  // caller can go on where it was.
  const std::int64_t position = stream.Position();
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), bytes.size());
  stream.SetPosition(position);
  return base::Variant::FromBytes(std::move(bytes));
}

// An empty text still gives a non-null blob holding just the zero count, two bytes for width 2. An
// unsupported width writes nothing and therefore gives null.
base::Variant TextToBlob(std::string_view text, int width) {
  base::TMemoryStream stream;
  WriteLengthPrefixedString(stream, text, width);
  return StreamToBlob(stream);
}

// A null blob reaches the reader as an empty stream and so gives "" without raising, even with
// raiseOnError. A blob whose count exceeds its bytes does raise.
std::string BlobToTextEx(const base::Variant& blob, int width, bool raiseOnError) {
  base::TMemoryStream stream;
  BlobToStream(blob, stream);
  return ReadLengthPrefixedString(stream, width, raiseOnError);
}

// BlobToText is the matching reader; both fix the width at 2, which limits the text to 65535 GBK
// bytes. Changing one without the other makes stored blobs unreadable.
base::Variant TextToBlobDefault(std::string_view text) {
  return TextToBlob(text, 2);
}

std::string BlobToText(const base::Variant& blob) {
  return BlobToTextEx(blob, 2, true);
}

// The reader and the polygon advance the same stream, so the order is fixed: three doubles, the
// polygon from where they end, then the last double. Unless a polygon is read, extra keeps the
// value the caller gave it.
void ReadPointBlob(const base::Variant& blob, std::array<double, 3>& values,
                   geom::THVNMultiPolygon2d* polygon, double& extra, bool withPolygon) {
  base::TMemoryStream stream;
  BlobToStream(blob, stream);
  base::TBinaryReader reader(stream);
  for (double& value : values) value = reader.ReadDouble();
  if (withPolygon && polygon) {
    polygon->LoadFromStream(stream);
    extra = reader.ReadDouble();
  }
}

// ---- numbers ----

std::int64_t RoundHalfAway(double x) {
  // The added 0.0001 lifts values just below a half: 2.49995 gives 3, while 2.4998 gives 2.
  // Working on the magnitude makes negatives mirror positives, so -2.5 gives -3.
  const double magnitude = std::trunc(std::fabs(x) + 0.5 + 0.0001);
  return static_cast<std::int64_t>(x < 0 ? -magnitude : magnitude);
}

// Scales, rounds to a whole number and scales back: 1.005 with two digits becomes about 100.5,
// then 101, then 1.01. The small bias of RoundHalfAway thus applies to the scaled value. Zero or
// negative digits round to a whole number; digits must not exceed 18, or the power no longer fits
// 64 bits.
double RoundTo(int digits, double x) {
  std::int64_t power = 1;
  for (int i = 0; i < digits; ++i) power *= 10;
  return static_cast<double>(RoundHalfAway(x * static_cast<double>(power))) /
         static_cast<double>(power);
}

// Two digits give the mask "0.##"; a negative count is treated as zero.
std::string FormatFloatDigits(int digits, double x) {
  return base::FormatFloat("0." + std::string(std::max(digits, 0), '#'), x);
}

// "9.12.3" gives 9012; parts after the second are ignored. The results sort like the versions only
// while the second part stays below 1000, since "9.1000" and "10.0" both give 10000.
std::int32_t VersionToInt(std::string_view text) {
  const int a = base::StrToIntDef(base::GetSubString(text, '.', 1), 0);
  const int b = base::StrToIntDef(base::GetSubString(text, '.', 2), 0);
  return a * 1000 + b;
}

std::uint64_t GetTickCount() {
  using namespace std::chrono;
  // Milliseconds on a monotonic clock with an arbitrary start: subtract two results to get a
  // duration, but don't read one as a time of day.
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- names, lists and type sets ----

bool IsValidProjectName(std::string_view name, std::string& message) {
  // Cleared first, so after a true result the caller holds an empty message and not one from an
  // earlier check.
  message.clear();
  if (name.empty()) {
    message = "工程名称不能为空";
    return false;
  }
  constexpr std::string_view kForbidden = "\\/:*?\"<>|";
  const bool clean = name.find_first_of(kForbidden) == std::string_view::npos;
  // The length is what base::WordCount answers, not the byte size of the UTF-8 text; 255 is the
  // largest count that passes.
  if (base::WordCount(name) < 256 && clean) return true;
  message = "工程名称长度不能超过255个字符\r\n且不能包含如下字符之一:\r\n\\ / : * ? \" < > |";
  return false;
}

std::vector<TMXTIdListItem> ParseIdList(std::string_view text, bool withIds) {
  std::vector<TMXTIdListItem> items;
  // Pairs are collapsed before lone '\r' characters are replaced; the other way round each "\r\n"
  // would become two breaks and add a blank line.
  std::string normalized = base::StringReplace(text, "\r\n", "\n", true, false);
  std::replace(normalized.begin(), normalized.end(), '\r', '\n');
  // Just one final break is removed, the one that ends the last line.
  if (!normalized.empty() && normalized.back() == '\n') normalized.pop_back();
  if (normalized.empty()) return items;
  for (auto& line : base::SplitString(normalized, '\n')) {
    TMXTIdListItem item{line, 0};
    const std::size_t colon = line.find(':');
    int id = 0;
    // With ids, "12: Wall" gives id 12 and text "Wall", and "12:a:b" keeps "a:b" because only the
    // first colon splits. When the part before the colon is no integer, as in "A:3", the whole
    // line stays as the text, untrimmed, with id 0.
    if (withIds && colon != std::string::npos &&
        base::TryStrToInt(base::Trim(line.substr(0, colon)), id)) {
      item.Text = base::Trim(line.substr(colon + 1));
      item.Id = id;
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string result;
  for (char c : text)
    if (c != '\r' && c != '\n') result += c;
  return result;
}

// Writes what ParsePlusList reads: "W+a+b+" without a point, "W+a+b+1.000000,2.500000" with one.
// The three text parts must not contain '+', or the parts after it shift when read back.
std::string PolyDataToText(const TMXTPolyData& data) {
  if (data.Name.empty()) return {};
  std::string text = data.Name + "+" + data.Part2 + "+" + data.Part3 + "+";
  if (data.Point)
    text += base::Format(
        "%s,%s", {base::Format("%.6f", {data.Point->X}), base::Format("%.6f", {data.Point->Y})});
  return text;
}

void ParsePlusList(std::string_view text, TMXTPolyData& data) {
  const auto parts = base::SplitString(text, '+');
  if (parts.size() < 3) return;
  data.Name = parts[0];
  data.Part2 = parts[1];
  data.Part3 = parts[2];
  // Cleared as soon as the text is accepted, so a missing or unreadable point doesn't leave the
  // previous one beside the new name.
  data.Point.reset();
  if (parts.size() > 3 && !parts[3].empty()) {
    const auto xy = base::SplitString(parts[3], ',');
    double x = 0, y = 0;
    // Both coordinates must parse, otherwise there is no point at all; values after the second are
    // ignored.
    if (xy.size() >= 2 && base::TryStrToFloat(xy[0], x) && base::TryStrToFloat(xy[1], y))
      data.Point = geom::THVNVector2d(x, y);
  }
}

// The id tells two failures apart: text with fewer than three parts returns the defaults with id
// -1, while a second part that is no integer gives 0.
TMXTSectionInfo ParseSectionInfo(std::string_view text) {
  TMXTSectionInfo info;
  const auto parts = base::SplitString(text, '+');
  if (parts.size() <= 2) return info;
  info.Name = parts[0];
  info.Id = base::StrToIntDef(parts[1], 0);
  info.Part3 = parts[2];
  if (parts.size() > 3) info.Part4 = parts[3];
  return info;
}

// Takes one part of the text, then one item within it. Index counts from 1, subIndex from 0. For
// "a|b, c d" with '|', index 2, ',' and subIndex 1, the part is "b, c d", its items are b, c and
// d, and the result is "c".
std::string GetSubStringEx(std::string_view text, char delimiter, int index, bool whole,
                           char subDelimiter, int subIndex) {
  std::string part = base::GetSubString(text, delimiter, index);
  if (whole || subDelimiter == '\0') return part;
  std::vector<std::string> items;
  std::string current;
  for (char c : part) {
    // A space separates items as well as the given delimiter, and runs of separators yield no
    // empty items.
    if (c == subDelimiter || c == ' ') {
      if (!current.empty()) items.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) items.push_back(current);
  // A subIndex out of range falls back to the first item, so "" means that the part had no items.
  if (subIndex >= 0 && subIndex < static_cast<int>(items.size())) return items[subIndex];
  return items.empty() ? std::string() : items.front();
}

// TextToTypeSet reads the result back; an empty set is written as "" and read as an empty set
// again.
std::string TypeSetToText(const TMXTElementTypeSet& set) {
  std::string text;
  for (int id : set.Members()) {
    if (!text.empty()) text += ',';
    text += base::IntToStr(id);
  }
  return text;
}

TMXTElementTypeSet TextToTypeSet(std::string_view text) {
  TMXTElementTypeSet set;
  // Handled apart so that "" means an empty set and never reaches StrToInt, which raises on a part
  // that is no integer.
  if (text.empty()) return set;
  for (const auto& part : base::SplitString(text, ',')) {
    const int id = base::StrToInt(base::Trim(part));
    // Numbers out of range are skipped silently: "15, 300" gives a set with 15 alone.
    if (id >= 0 && id <= 255) set.Include(id);
  }
  return set;
}

std::string FullWidthToHalfWidth(std::string_view text) {
  // Done on GBK bytes because the full-width forms of the ASCII signs share one lead byte there,
  // which makes the conversion a subtraction.
  const std::string gbk = base::Utf8ToGbk(text);
  std::string out;
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto lead = static_cast<unsigned char>(gbk[i]);
    // Single-byte characters are copied as they are. So is a lead byte that ends the text, which
    // keeps the read of the second byte within bounds.
    if (lead < 0x81 || i + 1 >= gbk.size()) {
      out += gbk[i++];
      continue;
    }
    const auto trail = static_cast<unsigned char>(gbk[i + 1]);
    // Four-byte sequences (characters beyond GBK) have a digit as second byte.
    const std::size_t width = (trail >= 0x30 && trail <= 0x39 && i + 3 < gbk.size()) ? 4 : 2;
    // In this row the second byte is the ASCII code plus 128: full-width 'A' is A3 C1, and 0xC1 -
    // 128 is 0x41.
    if (width == 2 && lead == 0xA3) {
      out += static_cast<char>(trail - 128);
    } else if (width == 2 && lead == 0xA1) {
      // full-width space and punctuation are dropped
    } else {
      // Copied as a unit, so that a second byte is never taken for the lead byte of the next
      // character.
      out.append(gbk, i, width);
    }
    i += width;
  }
  return base::GbkToUtf8(out);
}

// Only the 52 ASCII letters count, whatever the locale; an empty text is not alphabetic.
bool IsAllAlpha(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Without a dot the whole text comes back; with a dot at the end the result is empty.
std::string GetTextAfterLastDot(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  return std::string(dot == std::string_view::npos ? text : text.substr(dot + 1));
}

bool IsElevationFieldName(std::string_view name) {
  // Whole names are compared, not endings, which is why "TopElev" and "StartPtTopElev" both have
  // to be listed.
  for (std::string_view n : {"StartPtTopElev", "StartPtBottomElev", "EndPtTopElev",
                             "EndPtBottomElev", "TopElev", "BottomElev", "SlabTopElev"})
    if (base::SameText(n, name)) return true;
  return false;
}

// Works by exclusion: a name missing from the table counts as changing the model. A new command
// that only views or measures must therefore be added here, or callers will treat it as a change.
bool IsModelChangingCommand(std::string_view name) {
  // Built once, on the first call, and never deleted; later calls only look names up. The language
  // guarantees that simultaneous first calls run the initializer once.
  static const auto* viewCommands = [] {
    // Keys ignore case, so "zoomall" is found too. The stored 0 has no meaning; only the presence
    // of a key is asked for.
    auto* hash = new base::TStrKeyHash<int>(257, false, base::TKeyCase::Insensitive);
    for (const char* n : {"CancelSelEDOCommand",
                          "SaveProjectProcess",
                          "ShowEDOPropMsgCommand",
                          "ShowEDOCoordMsgCommand",
                          "ShowEDOInvalidMsgCommand",
                          "ModelShowEDOQty",
                          "ShowEDOQuantityExpr",
                          "ShowClassifiedEntQty",
                          "ZoomRunTime",
                          "ZoomAll",
                          "ZoomWin",
                          "ZoomIn",
                          "ZoomOut",
                          "PanRunTime",
                          "PanPoint",
                          "PanCenter",
                          "PanLeft",
                          "PanRight",
                          "PanUp",
                          "PanDown",
                          "StdTopView",
                          "StdBottomView",
                          "StdLeftView",
                          "StdRightView",
                          "StdFrontView",
                          "StdBackView",
                          "StdSWIsometricView",
                          "StdSEIsometricView",
                          "StdNWIsometricView",
                          "StdNEIsometricView",
                          "Show3DView",
                          "TwoPointLength",
                          "TwoPointArcLength",
                          "LineEDOLength",
                          "ArcLineEDOLength",
                          "SearchEDO",
                          "CalcRegionAreaCommand"})
      hash->Add(n, 0);
    // The view commands exist a second time under a prefix, as in "ShowEDODeduct3dZoomAll"; a new
    // view command with such a twin belongs in both lists.
    for (const char* n : {"ZoomAll",
                          "ZoomWin",
                          "ZoomOut",
                          "ZoomIn",
                          "ZoomRunTime",
                          "PanRunTime",
                          "PanPoint",
                          "PanCenter",
                          "PanLeft",
                          "PanRight",
                          "PanUp",
                          "PanDown",
                          "StdTopView",
                          "StdBottomView",
                          "StdLeftView",
                          "StdRightView",
                          "StdFrontView",
                          "StdBackView",
                          "StdSWIsometricView",
                          "StdSEIsometricView",
                          "StdNEIsometricView",
                          "StdNWIsometricView",
                          "Show3DView"})
      hash->Add(std::string("ShowEDODeduct3d") + n, 0);
    return hash;
  }();
  return viewCommands->FindNode(name) == nullptr;
}

std::string GetElementDisplayName(const zeb::IZEBRecord& elementRecord) {
  std::string name = elementRecord.GetAsString("Description");
  // The field's existence is tested before its value because not every record passed in need have
  // it. "Wall" with postfix "2" gives "Wall[2]".
  if (elementRecord.HasField("Postfix") && !elementRecord.IsNull("Postfix"))
    name = base::Format("%s[%s]", {name, elementRecord.GetAsString("Postfix")});
  return name;
}

void SortIntegers(std::vector<std::int32_t>& values) {
  std::sort(values.begin(), values.end());
}

// ---- element types ----

TMXTElementTypeSet GetTypeFamilySet(int typeId) {
  // No id occurs in two families, so the search order doesn't matter and each member gives the
  // same answer: 0, 1 and 86 all return {0, 1, 86}. Keep new families disjoint, since the first
  // match wins.
  static const std::vector<TMXTElementTypeSet> kFamilies = {
      {0, 1, 86}, {15, 17, 18, 47}, {19, 20, 21}, {25, 26}, {43, 87}, {44, 88},
      {45, 89},   {51, 81},         {52, 82},     {53, 83}, {80, 84},
  };
  for (const auto& family : kFamilies)
    if (family.Contains(typeId)) return family;
  // Base set for types 90 to 98 and 100; for 93 the result is 93, 150, 151 and 153 plus 0, 1 and
  // 86. This relation runs one way: asking for type 0 returns its family without 93.
  TMXTElementTypeSet flagged{150, 151, 153, typeId};
  switch (typeId) {
    case 90:
      return flagged;
    case 91:
      return flagged | TMXTElementTypeSet{74, 75, 250};
    case 92:
    case 100:
      return flagged | TMXTElementTypeSet{25, 26};
    case 93:
      return flagged | TMXTElementTypeSet{0, 1, 86};
    case 94:
      return flagged | TMXTElementTypeSet{4, 5, 6, 7};
    case 95:
      return flagged | TMXTElementTypeSet{15, 17, 47};
    case 96:
      return flagged | TMXTElementTypeSet{52, 82};
    case 97:
      return flagged | TMXTElementTypeSet{53, 83};
    case 98:
      return flagged | TMXTElementTypeSet{54};
    default:
      // A type without relatives is its own family, so the result contains typeId in every case.
      return TMXTElementTypeSet{typeId};
  }
}

bool TypeSetHasFlagged(const TMXTElementTypeSet& set) {
  for (int id = 90; id <= 98; ++id)
    if (set.Contains(id)) return true;
  return false;
}

// Family members of these types don't qualify with them: 1 does, while 0 and 86 from the same
// family don't.
bool IsUnitBuiltElementType(std::int32_t typeId) {
  switch (typeId) {
    case 1:
    case 43:
    case 44:
    case 45:
    case 51:
    case 52:
    case 53:
    case 80:
      return true;
    default:
      return false;
  }
}

bool IsCompositeElementType(std::int32_t typeId) {
  return typeId == 10 || typeId == 11 || typeId == 29 || typeId == 66;
}

// Related types share a kind: 25, 26, 92 and 100 all give 0. The value 7 is not used, and -1 means
// that the type has no kind, so test for it before using the result as an index.
int GetParamPolyKind(int typeId) {
  switch (typeId) {
    case 25:
    case 26:
    case 92:
    case 100:
      return 0;
    case 4:
    case 5:
    case 94:
      return 1;
    case 51:
    case 81:
      return 2;
    case 52:
    case 82:
    case 96:
      return 3;
    case 54:
    case 98:
      return 4;
    case 53:
    case 83:
    case 97:
      return 5;
    case 15:
    case 16:
    case 17:
    case 18:
    case 47:
    case 95:
      return 6;
    case 11:
      return 8;
    case 10:
      return 9;
    case 56:
      return 10;
    default:
      return -1;
  }
}

// Index 3 gives type 276, and IndexOfColumnBaseType turns 276 back into 3. Both directions answer
// -1 outside their range.
int ColumnBaseTypeOfIndex(int index) {
  return index >= 0 && index <= 8 ? 273 + index : -1;
}

int IndexOfColumnBaseType(int typeId) {
  return typeId >= 273 && typeId <= 281 ? typeId - 273 : -1;
}

// The upper bound matters: index 9 gives 272, and one more would land on 273, the first
// column-base type.
int ColumnCapTypeOfIndex(int index) {
  return index >= 0 && index <= 9 ? 263 + index : -1;
}

int IndexOfColumnCapType(int typeId) {
  return typeId >= 263 && typeId <= 272 ? typeId - 263 : -1;
}

// ---- geometry ----

std::unique_ptr<geom::THVNArc2d> ArcFromPoints(const geom::THVNVector2d& first,
                                               const geom::THVNVector2d& middle,
                                               const geom::THVNVector2d& last) {
  // Both vectors start at the middle point, so the sign of their cross product tells on which side
  // the path turns, and half its size is the triangle's area.
  const geom::THVNVector2d u = first - middle;
  const geom::THVNVector2d v = last - middle;
  const double cross = u.CrossProduct(v);
  const double area = std::fabs(cross) / 2;
  const double a = u.Length(), b = v.Length(), c = (last - first).Length();
  // Circumradius of the triangle: sides times each other over four times the area. Points (1,0),
  // (0,1), (-1,0) have area 1 and sides √2, √2 and 2, which gives radius 1. The test on area
  // avoids dividing by zero.
  const double radius = area > 0 ? a * b * c / (4 * area) : 0;
  // Points nearly in line, or a circle of enormous radius, become a straight piece from first to
  // last. Passing this test also means that a and b are not zero in the division below.
  if (std::fabs(area) <= 0.001 || radius > 1e7)
    return std::make_unique<geom::THVNArc2d>(first, 0.0, geom::THVNArcType::None, last);
  // Law of cosines for the angle at the middle point.
  double cosine = (a * a + b * b - c * c) / (2 * a * b);
  // Rounding can push the quotient slightly past 1 or -1, where acos would give NaN.
  cosine = std::clamp(cosine, -1.0, 1.0);
  // An angle of 60 degrees at the middle point faces an arc of 120 degrees, so the arc through
  // that point covers the other 240 and is the major one. Exactly 90 degrees, a half circle,
  // counts as major.
  const bool major = std::acos(cosine) <= geom::kPi / 2;
  geom::THVNArcType kind;
  if (cross <= 0) {
    kind = major ? geom::THVNArcType::CCWMajor : geom::THVNArcType::CCW;
  } else {
    kind = major ? geom::THVNArcType::CWMajor : geom::THVNArcType::CW;
  }
  return std::make_unique<geom::THVNArc2d>(first, radius, kind, last);
}

// The radius comes from start alone; end supplies only a direction. With start (2,0), center (0,0)
// and end (0,5) the arc ends at (0,2).
std::unique_ptr<geom::THVNArc2d> ArcFromPointsEx(const geom::THVNVector2d& start,
                                                 const geom::THVNVector2d& center,
                                                 const geom::THVNVector2d& end, bool reverse) {
  const double radius = (start - center).Length();
  // These values stand when start or end coincides with the center and no direction can be taken:
  // the arc then ends where it starts.
  geom::THVNVector2d arcEnd = start;
  geom::THVNArcType kind = geom::THVNArcType::CCW;
  const double endRadius = (end - center).Length();
  if (radius > kUtilTol && endRadius > kUtilTol) {
    arcEnd = center + (end - center).Normal() * radius;
    const double sweep = (start - center).AngleTo(end - center);
    // A half circle, within the tolerance, counts as major.
    kind = sweep < geom::kPi - kUtilTol ? geom::THVNArcType::CCW : geom::THVNArcType::CCWMajor;
  }
  // Going the other way between the same ends covers the rest of the circle, so minor and major
  // swap along with the direction: a 90 degree counter-clockwise arc becomes a clockwise one of
  // 270.
  if (reverse)
    kind = kind == geom::THVNArcType::CCW ? geom::THVNArcType::CWMajor : geom::THVNArcType::CW;
  return std::make_unique<geom::THVNArc2d>(start, radius, kind, arcEnd);
}

std::unique_ptr<geom::THVNMultiPolygon2d> PolygonFromText(std::string_view text) {
  auto polygon = std::make_unique<geom::THVNPolygon2d>();
  for (const auto& vertex : base::SplitString(text, ';')) {
    // Without this a ';' at the end of the text would add a vertex at (0,0), because missing
    // numbers read as 0.
    if (base::IsEmpty(vertex)) continue;
    const auto parts = base::SplitString(vertex, ',');
    auto number = [&](std::size_t i) {
      return i < parts.size() ? base::StrToFloatDef(base::Trim(parts[i]), 0) : 0.0;
    };
    const int flag = parts.size() > 3 ? base::StrToIntDef(base::Trim(parts[3]), 0) : 0;
    const geom::THVNVector2d p(number(0), number(1));
    // Only flags 1 to 4 are cast to an arc type; anything else, including a missing or unreadable
    // flag, makes a plain vertex and its third number is ignored.
    if (flag >= 1 && flag <= 4) {
      polygon->AddArcPoint(p, static_cast<geom::THVNArcType>(flag), number(2));
    } else {
      polygon->AddLinePoint(p);
    }
  }
  // Run after the last vertex is in, and before the polygon is moved into the result.
  polygon->SetStandardOrientation();
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  result->Add(std::move(polygon));
  return result;
}

bool PointOnLine(const geom::THVNVector2d& point, const geom::THVNCustomLine2d& line, double tol) {
  return geom::THVNPositionFunc2d::DistanceTo(point, line) <= tol;
}

bool SameBox2d(const geom::THVNBox2d& a, const geom::THVNBox2d& b) {
  return base::SameValue(a.X1, b.X1, kUtilTol) && base::SameValue(a.Y1, b.Y1, kUtilTol) &&
         base::SameValue(a.X2, b.X2, kUtilTol) && base::SameValue(a.Y2, b.Y2, kUtilTol);
}

bool SameBox3d(const TMXTBox3d& a, const TMXTBox3d& b) {
  return base::SameValue(a.MinX, b.MinX, kUtilTol) && base::SameValue(a.MinY, b.MinY, kUtilTol) &&
         base::SameValue(a.MinZ, b.MinZ, kUtilTol) && base::SameValue(a.MaxX, b.MaxX, kUtilTol) &&
         base::SameValue(a.MaxY, b.MaxY, kUtilTol) && base::SameValue(a.MaxZ, b.MaxZ, kUtilTol);
}

namespace {
// Positive: the ranges lie apart by that much; negative: they overlap by that much.
double Gap(double aMin, double aMax, double bMin, double bMax) {
  // Ranges 0..5 and 8..10 give 8 - 5 = 3; 0..5 and 3..10 give 3 - 5 = -2. Each minimum must not
  // exceed its maximum.
  return std::max(aMin, bMin) - std::min(aMax, bMax);
}
}  // namespace

// True for boxes that meet at a face, edge or corner, not for boxes that run into each other. With
// tol 1, gaps of 0, -5 and -5 touch; -5 on all three axes is a solid overlap and gives false, and
// so does a gap of 3 on any axis.
bool BoxesTouch(const TMXTBox3d& a, const TMXTBox3d& b, double tol) {
  const double gaps[3] = {Gap(a.MinX, a.MaxX, b.MinX, b.MaxX), Gap(a.MinY, a.MaxY, b.MinY, b.MaxY),
                          Gap(a.MinZ, a.MaxZ, b.MinZ, b.MaxZ)};
  bool near = true, overlapEverywhere = true;
  for (double g : gaps) {
    near = near && g <= tol;
    overlapEverywhere = overlapEverywhere && g < -tol;
  }
  return near && !overlapEverywhere;
}

// The absolute value rejects deep overlaps as well as distance: 0..10 touches 10..20 but not
// 5..15. X and Y are not looked at.
bool ZRangesTouch(const TMXTBox3d& a, const TMXTBox3d& b, double tol) {
  return std::fabs(Gap(a.MinZ, a.MaxZ, b.MinZ, b.MaxZ)) <= tol;
}

// The ends of each range may come in either order. Ranges that merely meet don't overlap, since
// the shared length must exceed the tolerance: (5,0) and (4,9) share 1 and give true.
bool RangesOverlap(double a1, double a2, double b1, double b2) {
  return -Gap(std::min(a1, a2), std::max(a1, a2), std::min(b1, b2), std::max(b1, b2)) > kUtilTol;
}

namespace {
// Turns a thickness measured square to the slope into a vertical distance, by the ratio of sloped
// to level length. For length 4 and a rise of 3 the slope is 5 long, so an offset of 100 becomes
// 125. Level edges, and lengths of 1 or less, keep the offset as it is.
double AcrossSlope(double offset, double length, double b, double a) {
  if (!base::SameValue(a, b, kUtilTol) && length > 1)
    return std::sqrt(length * length + (a - b) * (a - b)) / length * offset;
  return offset;
}
}  // namespace

// Mind the argument order: b belongs to low1 and a to low2, and both results are pure outputs.
// With offset 100, length 4, b = 3 and a = 0 they become -122 and -125.
void OffsetSlopedElevationsDown(double& low1, double& low2, double offset, double length, double b,
                                double a) {
  offset = AcrossSlope(offset, length, b, a);
  low1 = b - offset;
  low2 = a - offset;
}

// Counterpart of OffsetSlopedElevationsDown with the same pairing: b gives high1, a gives high2.
void OffsetSlopedElevationsUp(double& high1, double& high2, double offset, double length, double b,
                              double a) {
  offset = AcrossSlope(offset, length, b, a);
  high1 = b + offset;
  high2 = a + offset;
}

// The points may be any two opposite corners; the result is smallest x, smallest y, largest x,
// largest y, each rounded to an integer.
std::array<int, 4> RectOfPoints(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2) {
  auto r = [](double v) { return static_cast<int>(base::Round(v)); };
  return {r(std::min(p1.X, p2.X)), r(std::min(p1.Y, p2.Y)), r(std::max(p1.X, p2.X)),
          r(std::max(p1.Y, p2.Y))};
}

geom::THVNBox2d Box2dOf3dBox(const TMXTBox3d& box) {
  return {box.MinX, box.MinY, box.MaxX, box.MaxY};
}

// Makes height irrelevant in the box tests: two such boxes have a Z gap of -2e10, so X and Y
// decide in BoxesTouch. The bounds stay finite, which keeps the subtractions in Gap well defined.
void SetBoxUnboundedZ(TMXTBox3d& box) {
  box.MinZ = -1e10;
  box.MaxZ = 1e10;
}

// ---- folders ----

std::string GetExePath() {
  return base::GetExePath();
}

// Appended directly, so GetExePath has to end with a separator; the ".." stays in the returned
// path.
std::string GetSupportPath() {
  return GetExePath() + "../Support/";
}

std::string GetHelpPath() {
  return GetExePath() + "../Help/";
}

std::string GetBackupFolder(zeb::IZEBModel* sysInfo, std::string_view projectsPath) {
  // A null model, a missing table and an empty table all lead to the default folder, which is then
  // returned without being stored.
  auto options = sysInfo ? sysInfo->FindTable("DB", "Options") : nullptr;
  auto row = options && options->Count() > 0 ? options->Item(0) : nullptr;
  if (row && row->HasField("BackupFilePath")) {
    const std::string path = row->GetAsString("BackupFilePath");
    if (!path.empty()) return path;
  }
  // projectsPath must bring its own separator: "D:/P/" gives "D:/P/Backup".
  std::string path = std::string(projectsPath) + "Backup";
  // Changes only the row in memory, so that the next call finds the path; nothing here writes the
  // model to disk.
  if (row && row->HasField("BackupFilePath")) row->SetAsString("BackupFilePath", path);
  return path;
}

bool IsOfficeAppInstalled(std::string_view /*appName*/) {
  return false;
}

std::string GetInstalledVersion() {
  // Returned only when the key cannot be opened; otherwise the value read replaces it.
  std::string version = "9.0.0.0";
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  if (registry.OpenKeyReadOnly("\\SOFTWARE\\Tavelorix\\MXT\\9.0")) {
    version = registry.ReadString("Version");
  }
  return version;
}

// ---- model queries ----

namespace {

// Null stands for a missing table as well as an empty one, so callers need a single test.
std::shared_ptr<zeb::IZEBRecord> ProjInfoRow(const zeb::IZEBModel& model) {
  auto table = model.FindTable("Business", "ProjInfo");
  return table && table->Count() > 0 ? table->Item(0) : nullptr;
}

bool IsTable(const zeb::IZEBRecord& record, std::string_view name) {
  auto table = record.Table();
  return table && base::SameText(table->Name(), name);
}

}  // namespace

// The position in the list is the result, "FloorQty" being 2, so names must not be reordered and
// new ones go at the end with the loop bound raised. An unknown name gives 255.
int GetQtyTableKind(std::string_view tableName) {
  static constexpr std::string_view kNames[] = {"ResultFilter", "ProjectQty",      "FloorQty",
                                                "ModelQty",     "EntTypeGroupQty", "SumInfoQty",
                                                "ElementQty",   "EDOQty"};
  for (int i = 0; i < 8; ++i)
    if (base::SameText(kNames[i], tableName)) return i;
  return 255;
}

// Looks in the model's first database, whatever its name, unlike ProjInfoRow, which asks for
// "Business". The count is tested before that database is fetched.
bool GetWorkMode(const zeb::IZEBModel& model) {
  if (model.DatabaseCount() == 0) return false;
  auto table = model.Database(0)->TableByName("ProjInfo");
  if (!table || table->Count() == 0) return false;
  return table->Item(0)->GetAsInteger("WorkMode") == 1;
}

// A result of 0 can mean a stored 0 or a project without an info row.
std::int32_t GetBidMode(const zeb::IZEBModel& model) {
  auto row = ProjInfoRow(model);
  return row ? row->GetAsInteger("BidMode") : 0;
}

std::int32_t GetLastWriteDBVersion(const zeb::IZEBModel& model) {
  auto row = ProjInfoRow(model);
  // A project whose table lacks this field answers 0, which is below any real version; compare
  // other results with VersionToInt values, "9.2" being 9002.
  if (!row || !row->HasField("LastWriteDBVersion")) return 0;
  return VersionToInt(row->GetAsString("LastWriteDBVersion"));
}

bool HasRegionElements(const zeb::IZEBModel& model) {
  auto table = model.FindTable("Business", "Element");
  if (!table) return false;
  return table
             ->Select([](zeb::IZEBRecord& row) {
               // A row with ID 0 is not counted as an element.
               return row.GetAsInteger("ElementTypeID") == ett::Region && row.ID() != 0;
             })
             ->Count() > 0;
}

// calcRuleID only settles ties. A single row with the right DBID and DBType is returned even if
// its CalcRuleID differs; among several, the first with that CalcRuleID wins, and null means that
// none fits.
std::shared_ptr<zeb::IZEBRecord> FindCalcRuleRecord(const zeb::IZEBTable& table, std::int32_t dbID,
                                                    std::int32_t calcRuleID, std::int32_t dbType) {
  auto rows = table.Select([&](zeb::IZEBRecord& row) {
    return row.GetAsInteger("DBID") == dbID && row.GetAsInteger("DBType") == dbType;
  });
  if (rows->Count() == 1) return rows->Item(0);
  for (int i = 0; i < rows->Count(); ++i)
    if (rows->Item(i)->GetAsInteger("CalcRuleID") == calcRuleID) return rows->Item(i);
  return nullptr;
}

// UnitFlag is read only when the element has a parent; without one the answer is false whatever
// the flag says.
bool IsUnitElement(const zeb::IZEBRecord& elementRecord) {
  return !elementRecord.IsNull("ElementPID") && elementRecord.GetAsBoolean("UnitFlag");
}

bool HasParamParent(const zeb::IZEBRecord& elementRecord) {
  return !elementRecord.IsNull("ElementParamPID");
}

// Zero counts as not set: the search goes on through the property records, in the order they are
// delivered, to the first other value. Thus 0 means that no record gave a thickness.
std::int32_t GetElementThickness(const std::shared_ptr<zeb::IZEBRecord>& elementRecord) {
  for (const auto& record : MXTModelDBUtils::GetElementPropRecords(elementRecord)) {
    if (!record || !record->HasField("Thickness")) continue;
    const std::int32_t value = record->GetAsInteger("Thickness");
    if (value != 0) return value;
  }
  return 0;
}

// The flag sits in one of two places: on the item itself as "MeasureItem", when direct is set or
// the item is in the element table, or else on the referenced master item as "IsMeasureItem".
// Without a master the answer is false.
bool IsBQMeasureItem(const zeb::IZEBRecord& item, bool direct) {
  if (direct || IsTable(item, "NMElementBQWorkQtyItem")) return item.GetAsBoolean("MeasureItem");
  auto master = item.Ref("~BQWorkQtyItemID");
  return master && master->GetAsBoolean("IsMeasureItem");
}

// Same choice as IsBQMeasureItem, with the norm table and the norm reference.
bool IsNormMeasureItem(const zeb::IZEBRecord& item, bool direct) {
  if (direct || IsTable(item, "NMElementNormWorkQtyItem")) return item.GetAsBoolean("MeasureItem");
  auto master = item.Ref("~NormWorkQtyItemID");
  return master && master->GetAsBoolean("IsMeasureItem");
}

// DBUnit comes first, but only if it has no '/': "m3" is returned, while "m2/m3" is passed over
// for the unit of the item or its master. The value 1 for direct adds a check that gives measure
// items their own Unit; other non-zero values skip that check but still read Unit from the item.
std::string GetBQItemUnit(const zeb::IZEBRecord& item, int direct) {
  if (!item.IsNull("DBUnit")) {
    const std::string unit = item.GetAsString("DBUnit");
    if (unit.find('/') == std::string::npos) {
      if (direct == 1 && item.HasField("MeasureItem") && item.GetAsBoolean("MeasureItem"))
        return item.GetAsString("Unit");
      return unit;
    }
  }
  if (direct != 0 || IsTable(item, "NMElementBQWorkQtyItem")) return item.GetAsString("Unit");
  auto master = item.Ref("~BQWorkQtyItemID");
  return master ? master->GetAsString("Unit") : std::string();
}

// Unlike GetBQItemUnit, a DBUnit that is not null is returned as it is, even with a '/' in it.
std::string GetNormItemUnit(const zeb::IZEBRecord& item, bool direct) {
  if (!item.IsNull("DBUnit")) return item.GetAsString("DBUnit");
  if (direct || IsTable(item, "NMElementNormWorkQtyItem")) return item.GetAsString("Unit");
  auto master = item.Ref("~NormWorkQtyItemID");
  return master ? master->GetAsString("Unit") : std::string();
}

std::string GetCommonDataPath() {
  return orva::ORVAAppInfo::Current()->GetCommonDataPath();
}

std::string GetProjectsPath() {
  return orva::ORVAAppInfo::Current()->GetProjectsPath();
}

void SaveSysInfo() {
  orva::TORVASysModelManager::Instance().SaveSysModel(orva::kSysInfoFile);
}

bool IsFileLocked(const std::string& fileName) {
  return orva::ORVAFileUtils::IsFileLocked(fileName);
}

bool CopyFiles(const std::string& source, const std::string& targetFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path from(source);
  if (source.empty() || targetFolder.empty() || !fs::exists(from, error)) return false;
  // A folder keeps its own name under the target: copying "/a/src" into "/b" fills "/b/src".
  const fs::path to = fs::path(targetFolder) / from.filename();
  // Must come before the copy: with no such folder, a single file would be written as a file named
  // like the target folder.
  fs::create_directories(targetFolder, error);
  if (error) return false;
  // A file is copied to the existing folder and takes its own name there. The options bring
  // subfolders along and replace files that already exist, which would otherwise be an error.
  fs::copy(from, fs::is_directory(from) ? to : fs::path(targetFolder),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace mxt::MXTCommonUtils
