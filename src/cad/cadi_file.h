#pragma once

// The drawing file (".CADI"): the layers of a CAD drawing with their types and the lines and
// texts on them, in model coordinates; pictures and the culling state are not kept. Two forms,
// told apart by their first five bytes: XML (beginning "<?xml" in any letter case) and binary
// (little-endian):
//   int32 3, "1.0"                        the version
//   int32 L, L layer records              TMXTCADLayers::SaveToStream
//   int32 N, N object records             each the object's stream form, its EDO type first
// Objects come layer by layer in list order, and within a layer in its order. The XML form
// is a root "CADI" (attribute "Version" "1.0") with the children "Layers" (one "Layer" per
// layer) and "CADEDOs" (one "CE" per object, the object's record form with "EDOType").
// Layers and objects name their layers by handles that hold only within one file.
//
// Saves write the binary form unless asked for XML, always through an atomic replace: a
// drawing without objects, or one that cannot be written (a layer name over 255 GBK bytes),
// leaves the file as it was. Loads add to the drawing (layers of the same name are reused
// and keep their types); a load that fails leaves the drawing as it was before it. Every
// count and length a file gives is bounded by the bytes left.
//
// GUI thread only (the drawing is).

#include <cstdint>
#include <string>
#include <vector>

namespace base {
class TStream;
class TXmlNode;
}  // namespace base

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;

inline constexpr char kMsgCADIFileMissing[] = "文件[%s]不存在";
inline constexpr char kMsgCADIXMLInvalid[] = "XML格式非法";
// A file that cannot be read: the file (or "" for a stream) and why.
inline constexpr char kMsgCADIUnreadable[] = "CAD图文件[%s]未能读取：%s";
inline constexpr char kMsgCADIVersion[] = "版本为“%s”，只能读取1.0版本的CAD图文件";
inline constexpr char kMsgCADIUnknownType[] = "图元类型[EDOType=%s]未知";
inline constexpr char kMsgCADITooLarge[] = "文件有%d字节，超过了CAD图文件的上限%d字节";
inline constexpr char kMsgCADIBadCount[] = "图元数%d与文件长度不符";
// A drawing that could not be written: the file and why.
inline constexpr char kMsgCADINotSaved[] = "CAD图文件[%s]未能保存：%s";
inline constexpr char kCADIVersion[] = "1.0";
// The largest file a load reads (an XML document is held whole while it is read).
inline constexpr std::int64_t kCADIMaxFileBytes = std::int64_t{512} * 1024 * 1024;

// With objects: whether the list holds one. Without: whether any layer holds an object.
bool HasCADContent(const TMXTCADEdoContainer& container,
                   const std::vector<TMXTCADElementDrawObj*>* objects = nullptr);

class TMXTCADIOperator {
 public:
  // Reads the file at its stored size (scale is not applied: the file holds model
  // coordinates). A missing file raises EMXTException kMsgCADIFileMissing (error number -1);
  // a file that cannot be read shows kMsgCADIUnreadable with the file in the error box and
  // answers false.
  static bool LoadFromFile(const std::string& fileName, TMXTCADEdoContainer& container,
                           double scale);
  // Reads the form the five bytes at the position announce. Fewer than five bytes raise the
  // stream's read error. Other failures show their message (sourceName names the file in it)
  // and answer false.
  static bool LoadFromStream(base::TStream& stream, TMXTCADEdoContainer& container,
                             const std::string& sourceName = {});
  // False, the file untouched, when the drawing holds no object; false after a message in
  // the error box, the old file kept, when it cannot be written.
  static bool SaveToFile(const std::string& fileName, bool asXML, TMXTCADEdoContainer& container);
  // Writes the form; false after a message when it cannot be written (nothing is written then
  // when a layer name is too long).
  static bool SaveToStream(base::TStream& stream, bool asXML, TMXTCADEdoContainer& container);

  // The four form handlers; they raise on failure.
  static void SaveToBinary(base::TStream& stream, TMXTCADEdoContainer& container);
  static void SaveToXML(base::TXmlNode& root, TMXTCADEdoContainer& container);
  // Another version than "1.0" raises (kMsgCADIVersion) before anything is read.
  static void LoadBinary(base::TStream& stream, TMXTCADEdoContainer& container);
  // A "Version" attribute other than "1.0" raises; a root without "CADEDOs" brings layers only.
  static void LoadXML(const base::TXmlNode& root, TMXTCADEdoContainer& container);
};

}  // namespace mxt
