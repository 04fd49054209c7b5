#pragma once

// Reading DXF drawings (text form) for the CAD import. The file is checked before anything
// is read from it: DWG files (by extension, or a DWG version tag at the start of a ".dxf"),
// binary DXF files and files that end before their closing 0/EOF group are refused with a
// message naming the file, as are files over the size limit. The groups are then streamed
// through dxflib; a creation adapter turns its typed callbacks into entity records in world
// coordinates: block references are expanded with their transforms (nesting bounded),
// dimensions bring their blocks, entities with a mirrored extrusion are mirrored into world
// coordinates, texts become UTF-8 and colours and line types take the values of the CAD
// drawing. Records with a coordinate that is not finite are dropped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "cad/cad_converter.h"

namespace mxt {

// A drawing file the reader refuses; the message names the file.
class EMXTCADImportError : public base::Exception {
 public:
  using base::Exception::Exception;
};

struct TMXTDXFLimits {
  std::uint64_t MaxFileBytes = 512ull << 20;
  // Records delivered, block references expanded.
  std::size_t MaxEntities = 4'000'000;
  // Vertices, control points or samples of one entity.
  std::size_t MaxVertices = 1'000'000;
  // Block references inside block references.
  int MaxNesting = 16;
};

struct TMXTDXFLayer {
  std::string Name;
  std::int32_t Colour = 0;  // 0x00BBGGRR
  bool Visible = true;
};

struct TMXTDXFDrawing {
  std::vector<TMXTDXFLayer> Layers;
  std::vector<TCADEntityRecord> Entities;
  // Records dropped for a coordinate that is not finite.
  std::size_t Dropped = 0;
};

namespace MXTDXFReader {

inline constexpr char kDWGMessage[] =
    "不能读取DWG文件[%s]：请先在CAD软件中将其另存为DXF文件（文本格式）后再导入。";
inline constexpr char kBinaryDXFMessage[] =
    "[%s]是二进制DXF文件，不能读取：请另存为文本格式的DXF文件后再导入。";
inline constexpr char kIncompleteMessage[] = "CAD文件[%s]不完整，未能导入。";
inline constexpr char kTooLargeMessage[] = "CAD文件[%s]太大（超过%d MB），未能导入。";
inline constexpr char kTooManyMessage[] = "CAD文件[%s]的图元太多（超过%d个），未能导入。";
inline constexpr char kUnreadableMessage[] = "不能读取CAD文件[%s]：%s";
inline constexpr char kBadGroupMessage[] = "CAD文件[%s]第%d行不是组码，未能导入。";

// Reads the drawing; raises EMXTCADImportError when it is refused. Hatches are delivered
// only withHatches.
TMXTDXFDrawing ReadFile(const std::string& fileName, bool withHatches,
                        const TMXTDXFLimits& limits = {});
// The same for a file's bytes; fileName names it in messages and tells a DWG by extension.
TMXTDXFDrawing ReadBytes(std::string_view bytes, const std::string& fileName, bool withHatches,
                         const TMXTDXFLimits& limits = {});

// ---- texts ----
// %%c (diameter), %%d (degree), %%p (plus-minus), %%% and "\U+XXXX" turned into characters;
// %%u and %%o (underline and overline switches) dropped.
std::string DecodeSpecialCodes(std::string_view text);
// The paragraphs of a multi-line text with its formatting codes stripped.
std::vector<std::string> MTextParagraphs(std::string_view text);
// UTF-8 text of a file's 8-bit string: the code page named by $DWGCODEPAGE ("ANSI_936" and
// unknown pages as GBK).
std::string DecodeCodePage(std::string_view bytes, std::string_view codePage);

// ---- colours and line types ----
// An AutoCAD colour index (1..255) as 0x00BBGGRR; 7 (white) for anything else.
std::int32_t ACIColour(int index);
// The dash pattern code of a line type, from its pattern (dash lengths, 0 for a dot,
// negative for a gap) or, without one, from its name.
std::uint8_t LineStyleOf(const std::string& name, const std::vector<double>& pattern);

}  // namespace MXTDXFReader

namespace MXTCADConverterImpl {

// Reads the drawing file and hands its layers and entities to the converter in file order
// (BeginImport with the entity count, AddLayer for each layer, the entities, EndImport).
// A refused file shows its message in the error box; any failure answers false.
bool ImportCADFile(ICADConverter& converter, const std::string& fileName, bool importHatch);

}  // namespace MXTCADConverterImpl

}  // namespace mxt
