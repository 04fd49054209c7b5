#pragma once

// Grid settings files (".GSF"): the XML form of a database grid layout, plain or in the
// enciphered data-file container. The reader still takes every older layout of the format;
// each read keeps the file's version to itself, so reads do not disturb one another. The
// writer always writes the newest layout, and omits a value only where the reader gives the
// same value back, so a written setting reads back equal.

#include <string>

namespace base {
class TXmlDocument;
class TXmlNode;
}  // namespace base

namespace grids {

class TZEBDBGridLayout;
class TZEBRecordGridSetting;
class TZEBGridSetting;

// The version the writer puts in every file.
inline constexpr const char* kGridSettingFileVersion = "2.2.4";

// A version text "a.b.c" as one number a·65536 + b·256 + c, where missing parts on the right
// count as 0 ("2.2" is 2.2.0) and an empty text is the oldest version, 0. A text that is not
// at most three parts of 0..255 raises the platform's version error.
int GridSettingFileVersion(const std::string& text);

class TZEBDBGridSettingXMLReader {
 public:
  TZEBDBGridSettingXMLReader() = delete;
  // Raises "文件%s不存在", or "网格设置文件[%s]过大" beyond 64 MiB, before the setting is
  // touched; loads plain or enciphered XML.
  static void LoadFromFile(const std::string& fileName, TZEBDBGridLayout& setting);
  // The document element is the setting, or a "c:GridSettings" whose first child is.
  static void ReadDocument(const base::TXmlDocument& document, TZEBDBGridLayout& setting);
  static void ReadGridSetting(const base::TXmlNode& node, TZEBDBGridLayout& setting);
};

class TZEBDBGridSettingXMLWriter {
 public:
  TZEBDBGridSettingXMLWriter() = delete;
  // Replaces the file atomically; enciphered writes the data-file container.
  static void SaveToFile(const std::string& fileName, const TZEBDBGridLayout& setting,
                         bool enciphered);
  // Makes "o:GridSetting" the document element when the document has none.
  static void WriteDocument(base::TXmlDocument& document, const TZEBDBGridLayout& setting);
  static void WriteGridSetting(base::TXmlNode& node, const TZEBDBGridLayout& setting);
};

// The same files read into a bound grid's setting: the root's Name is the setting's Name (its
// Description is not read), and the column, title-row and filter-row lists take the names of
// their reference table from "a:RefDatabaseName" and "a:RefTableName" under the collection.
class TZEBGridSettingXMLReader {
 public:
  TZEBGridSettingXMLReader() = delete;
  static void LoadFromFile(const std::string& fileName, TZEBGridSetting& setting);
  static void ReadDocument(const base::TXmlDocument& document, TZEBGridSetting& setting);
  static void ReadGridSetting(const base::TXmlNode& node, TZEBGridSetting& setting);
};

// Record-grid settings files (".RGF"): a property-sheet layout in the same XML conventions,
// plain or enciphered. Each read keeps its version to itself; a file without one is read as
// the oldest layout. Sizes beyond what a sheet has, cell indexes outside the matrix and
// unknown rule types are refused.
class TZEBRecordGridSettingXMLReader {
 public:
  TZEBRecordGridSettingXMLReader() = delete;
  static void LoadFromFile(const std::string& fileName, TZEBRecordGridSetting& setting);
  // The document element is the setting, or a "c:RecordGridSettings" whose first child is.
  static void ReadDocument(const base::TXmlDocument& document, TZEBRecordGridSetting& setting);
  static void ReadRecordGridSetting(const base::TXmlNode& node, TZEBRecordGridSetting& setting);
};

// The path of a settings file named in a stored setting ("Config\CompareSetting\X.GSF"):
// "\" becomes "/", each part is matched in folder without regard to letter case (a part not
// found is kept as written), and the result lies under folder. An empty name, an absolute
// path, a drive letter or a ".." part raises "网格设置文件名[%s]非法".
std::string ResolveGridSettingFileName(const std::string& name, const std::string& folder);

}  // namespace grids
