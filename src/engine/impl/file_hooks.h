#pragma once

// Entry points of the model-file and record-block code, which lives in its own files of
// this library. The engine calls them through these declarations; the definitions in
// engine_hooks.cpp are weak fallbacks that raise, replaced at link time by the real ones.

#include <string>

#include "engine/engine_types.h"

namespace zeb {

// A record block that stops short: the table, the record (from 1), the field and the cause.
inline constexpr char kMsgRecordFieldUnreadable[] = "数据表[%s]第%d条记录的字段[%s]无法读出：%s";

// A table's record block (IZEBCommandStream of a table). Reading needs load state. A damaged
// block raises base::EReadError naming where it stopped (kMsgRecordFieldUnreadable).
void WriteTableRecords(base::TStream& stream, IZEBTable& table);
void ReadTableRecords(base::TStream& stream, IZEBTable& table);

// Model files: Load leaves the model in load state; Save replaces the file atomically.
void LoadModelFile(const std::string& path, IZEBModel& model);
void SaveModelFile(const std::string& path, IZEBModel& model);

}  // namespace zeb
