#pragma once

// The polygon file ".PGN": one custom polygon as an ini file in the ANSI (GBK) code page,
// section "PolyDefine" with the keys Name, Define, InsPtX, InsPtY, HorzSpace and VertSpace.
// An older Define lists the vertices "x,y,r,t;..." with a one-digit arc type; it is read into
// today's "(x,y,r,ArcType),..." form.

#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/registry.h"
#include "polygon/polygon_draw.h"

namespace vde {

// A polygon file that cannot be used; the message is the user's.
class EPolyFileError : public base::Exception {
 public:
  using Exception::Exception;
};

inline constexpr char kPGNSection[] = "PolyDefine";
inline constexpr char kPGNFilter[] = "多边形文件(*.PGN)|*.PGN|所有文件(*.*)|*.*";
inline constexpr char kMsgPGNMissing[] = "多边形文件不存在";
inline constexpr char kMsgPGNBadFormat[] = "多边形文件格式错误，无法导入";
inline constexpr char kMsgFileHeld[] = "文件已被独占打开";

// An ini file in the GBK code page. Opening a file that exists but cannot be read (held by
// another program, or without read permission: Linux has no share modes) raises
// EPolyFileError "文件已被独占打开".
class TMXTIniFile : public base::TIniFile {
 public:
  explicit TMXTIniFile(const std::string& fileName);
  // Writes the GBK text atomically.
  void UpdateGbkFile() const;

 private:
  std::string FGbkFileName;
};

// The older Define: items at the delimiter (a blank ends an item too); each item without its
// last character, followed by the arc-type name of its fourth field, put into format ("%s"
// stands for it) and joined with separator. A fourth field that is no integer raises
// base::EConvertError.
std::string ConvertOldPolyData(std::string_view text, std::string_view separator = ",",
                               std::string_view format = "(%s)", char delimiter = ';');

// Writes the six keys in their order; an empty name takes the file's name without folder and
// extension.
void WritePGNFile(const std::string& path, const TMXTPolyData& data);
// Reads a polygon file. False with "多边形文件不存在" for a missing file and with
// "多边形文件格式错误，无法导入" when the name, the polygon text or a spacing text is empty or
// the polygon text cannot be read; raises EPolyFileError for a held file.
bool ReadPGNFile(const std::string& path, TMXTPolyData& data, std::string& message);

}  // namespace vde
