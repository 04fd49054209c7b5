/*
 * Reads and writes one polygon as an ini file whose bytes are GBK while the program works in
 * UTF-8. Reading decodes the whole file, gathers the keys in a local record, converts an older
 * vertex list and test-loads the polygon, and only then hands the record to the caller. Writing
 * opens the same ini object first, so a held file stops it with the same exception, then sets the
 * keys and writes the text back.
 */
#include "polygon/pgn_file.h"

#include <cmath>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "geom/curve.h"

namespace vde {

namespace {

std::string TrimPgn(std::string_view text) {
  const std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const std::size_t e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

// The n-th (from 1) comma field of an item.
std::string_view FieldPgn(std::string_view item, int n) {
  // Each round cuts one field off the front: "0,0,5,2" with n = 4 loses three fields and leaves
  // "2". An item with too few commas gives an empty view.
  for (int i = 1; i < n; ++i) {
    const std::size_t comma = item.find(',');
    if (comma == std::string_view::npos) return {};
    item.remove_prefix(comma + 1);
  }
  return item.substr(0, item.find(','));
}

}  // namespace

// The base class is not given the path, because the bytes must be decoded before they are parsed.
// A missing file is no error: the ini just starts without keys, as WritePGNFile needs for a new
// file.
TMXTIniFile::TMXTIniFile(const std::string& fileName) : base::TIniFile(std::string()) {
  if (base::FileExists(fileName)) {
    if (base::IsFileLocked(fileName)) throw EPolyFileError(kMsgFileHeld);
    std::string bytes;
    // The lock test does not cover a file that fails to read for another reason, so a read error
    // ends in the same message.
    try {
      bytes = base::ReadFileBytes(fileName);
    } catch (const std::exception&) {
      throw EPolyFileError(kMsgFileHeld);
    }
    LoadFromString(base::GbkToUtf8(bytes));
  }
  FGbkFileName = fileName;
}

void TMXTIniFile::UpdateGbkFile() const {
  base::TAtomicFileWriter writer(FGbkFileName);
  writer.Write(base::Utf8ToGbk(SaveToString()));
  writer.Commit();
}

std::string ConvertOldPolyData(std::string_view text, std::string_view separator,
                               std::string_view format, char delimiter) {
  std::string result;
  bool first = true;
  std::size_t start = 0;
  // An item that reaches the end sets start to size + 1 and ends the loop. After a trailing
  // delimiter start equals size, and the empty item found there is skipped.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != delimiter && text[end] != ' ') ++end;
    const std::string_view item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const std::string typeText(FieldPgn(item, 4));
    int type = 0;
    // The range test guards the cast below. ReadPGNFile catches this exception and reports a bad
    // format.
    if (!base::TryStrToInt(typeText, type) || type < 0 || type > 4)
      throw base::EConvertError("'" + typeText + "' is not a valid arc type");
    // Cutting one character relies on the item ending in its one-digit type: "0,0,5,2" becomes
    // "0,0,5," and the type's name is added.
    std::string body(item.substr(0, item.size() - 1));
    body += geom::ArcTypeToString(static_cast<geom::THVNArcType>(type));
    std::string formatted(format);
    const std::size_t slot = formatted.find("%s");
    if (slot != std::string::npos) formatted.replace(slot, 2, body);
    if (!first) result += separator;
    result += formatted;
    first = false;
  }
  return result;
}

void WritePGNFile(const std::string& path, const TMXTPolyData& data) {
  TMXTIniFile ini(path);
  const std::string name = data.Name.empty() ? base::ExtractFileNameOnly(path) : data.Name;
  const geom::THVNVector2d insert = data.InsertPoint.value_or(geom::THVNVector2d{0, 0});
  ini.WriteString(kPGNSection, "Name", name);
  ini.WriteString(kPGNSection, "Define", data.PolyData);
  ini.WriteFloat(kPGNSection, "InsPtX", insert.X);
  ini.WriteFloat(kPGNSection, "InsPtY", insert.Y);
  ini.WriteString(kPGNSection, "HorzSpace", data.HorzSpace);
  ini.WriteString(kPGNSection, "VertSpace", data.VertSpace);
  ini.UpdateGbkFile();
}

bool ReadPGNFile(const std::string& path, TMXTPolyData& data, std::string& message) {
  message.clear();
  if (!base::FileExists(path)) {
    message = kMsgPGNMissing;
    return false;
  }
  TMXTIniFile ini(path);
  // Filled apart from data, so the caller's polygon keeps its content whenever this returns false.
  TMXTPolyData read;
  read.Name = TrimPgn(ini.ReadString(kPGNSection, "Name", ""));
  if (read.Name.empty()) read.Name = base::ExtractFileNameOnly(path);
  read.PolyData = TrimPgn(ini.ReadString(kPGNSection, "Define", ""));
  const double x = ini.ReadFloat(kPGNSection, "InsPtX", 0);
  const double y = ini.ReadFloat(kPGNSection, "InsPtY", 0);
  // A coordinate that is infinite or not a number is replaced by 0; it does not make the file
  // invalid.
  read.InsertPoint = geom::THVNVector2d{std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0};
  read.HorzSpace = TrimPgn(ini.ReadString(kPGNSection, "HorzSpace", ""));
  read.VertSpace = TrimPgn(ini.ReadString(kPGNSection, "VertSpace", ""));
  try {
    // A semicolon marks the older form. The conversion must come before the test load, which
    // expects today's form.
    if (read.PolyData.find(';') != std::string::npos)
      read.PolyData = ConvertOldPolyData(read.PolyData);
    // A polygon text the editor could not load is refused here, not when it is opened.
    geom::THVNPolygon2d check;
    check.LoadFromString(read.PolyData);
  } catch (const std::exception&) {
    message = kMsgPGNBadFormat;
    return false;
  }
  if (read.Name.empty() || read.PolyData.empty() || read.HorzSpace.empty() ||
      read.VertSpace.empty()) {
    message = kMsgPGNBadFormat;
    return false;
  }
  data = std::move(read);
  return true;
}

}  // namespace vde
