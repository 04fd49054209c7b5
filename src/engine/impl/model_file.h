#pragma once

// Model files (.ZEB): the model binary stream, deflated, behind a small header that lets a
// damaged or truncated file be refused before any of it is read as data. The layout is at
// the top of model_file.cpp. LoadModelFile and SaveModelFile (engine/impl/file_hooks.h) are
// the engine's loader and saver; the functions here are their byte-level halves, also the
// entry point for fuzzing the reader.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_types.h"

namespace zeb {

// The model file format this engine writes (and the only one it reads).
inline constexpr std::uint32_t kModelFileFormat = 1;
// The largest model stream a file may inflate to (1 GiB); larger claims are refused unread.
inline constexpr std::uint64_t kMaxModelStreamSize = std::uint64_t{1} << 30;

// The bytes of a model file holding model.
std::string BuildModelFileBytes(IZEBModel& model);

// Clears model and fills it from the bytes of a model file; fileName only names the file in
// messages. Anything but a sound model file raises EZEBException and leaves the model empty
// in design state; on success the model is in load state.
void ParseModelFileBytes(std::string_view bytes, IZEBModel& model,
                         const std::string& fileName = {});

}  // namespace zeb
