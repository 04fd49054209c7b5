#pragma once

// Entry points of the model-file and record-block code, which lives in its own files of
// this library. The engine calls them through these declarations; the definitions in
// engine_hooks.cpp are weak fallbacks that raise, replaced at link time by the real ones.

#include <string>

#include "engine/engine_types.h"

namespace zeb {

// A table's record block (IZEBCommandStream of a table). Reading needs load state.
void WriteTableRecords(base::TStream& stream, IZEBTable& table);
void ReadTableRecords(base::TStream& stream, IZEBTable& table);

// Model files: Load leaves the model in load state; Save replaces the file atomically.
void LoadModelFile(const std::string& path, IZEBModel& model);
void SaveModelFile(const std::string& path, IZEBModel& model);

}  // namespace zeb
