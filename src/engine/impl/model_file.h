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

// How many first bytes of a model file its header takes.
inline constexpr std::size_t kModelFileHeadSize = 32;

// Raises EZEBException when a model file of fileSize bytes beginning with head (its first
// kModelFileHeadSize bytes, or all of a shorter file) cannot be sound whatever follows:
// the magic, the format, the stored size against the file size and the inflated size the
// header claims.
void CheckModelFileHead(std::string_view head, std::uint64_t fileSize,
                        const std::string& fileName);

// The bytes of a model file holding model.
std::string BuildModelFileBytes(IZEBModel& model);

// Clears model and fills it from the bytes of a model file; fileName only names the file in
// messages. Anything but a sound model file raises EZEBException and leaves the model empty
// in design state; on success the model is in load state.
void ParseModelFileBytes(std::string_view bytes, IZEBModel& model,
                         const std::string& fileName = {});

}  // namespace zeb
