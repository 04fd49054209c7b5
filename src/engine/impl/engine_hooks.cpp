// Fallbacks for the model-file and record-block entry points (file_hooks.h). They are weak:
// the real definitions, linked into this library from their own files, take their place.

#include "engine/impl/file_hooks.h"
#include "platform/zeb_exception.h"

namespace zeb {

namespace {

[[noreturn]] void Unavailable() {
  throw EZEBException("模型文件功能不可用", -1);
}

}  // namespace

__attribute__((weak)) void WriteTableRecords(base::TStream&, IZEBTable&) {
  Unavailable();
}
__attribute__((weak)) void ReadTableRecords(base::TStream&, IZEBTable&) {
  Unavailable();
}
__attribute__((weak)) void LoadModelFile(const std::string&, IZEBModel&) {
  Unavailable();
}
__attribute__((weak)) void SaveModelFile(const std::string&, IZEBModel&) {
  Unavailable();
}

}  // namespace zeb
