// The polygon file reader on arbitrary bytes: it answers or refuses with a message, and raises
// nothing but the held-file error.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "polygon/pgn_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz_polygon_file_" + std::to_string(::getpid()) + ".PGN";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vde::TMXTPolyData polygon;
  std::string message;
  try {
    if (vde::ReadPGNFile(path, polygon, message)) {
      vde::TMXTPolygonDraw draw(true, {0, 0, 400, 300});
      draw.LoadFromPolyData(polygon);
      draw.CheckPolygon();
    }
  } catch (const vde::EPolyFileError&) {
  }
  return 0;
}
