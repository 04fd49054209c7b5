#pragma once

// Model files (.ZEB): the model binary stream, deflated, behind a small header that lets a
// damaged or truncated file be refused before any of it is read as data. The layout is at
// the top of model_file.cpp. LoadModelFile and SaveModelFile (engine/impl/file_hooks.h) are
// the engine's loader and saver; the functions here are their byte-level halves, also the
// entry point for fuzzing the reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine_types.h"

namespace base {
class TMemoryStream;
}

namespace zeb {

// The model file format this engine writes: the model stream deflated in pieces that inflate
// each on its own.
inline constexpr std::uint32_t kModelFileFormat = 2;
// The format of earlier saves, still read: the model stream as one zlib stream.
inline constexpr std::uint32_t kModelFileFormatOneStream = 1;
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

// ParseModelFileBytes for a reader that needs the records of a few tables only (database and
// table name each): the file's checks up to the CRC as for a whole load, then the stream is
// inflated and read only as far as those tables' record blocks reach
// (TZEBModelStreamBuilder::ReadFromStreamUpTo). The CRC covers the whole stored body, so a
// file damaged anywhere is still refused; a stream that runs out before the tables is
// refused as damaged, never read as a shorter table.
void ParseModelFileTables(std::string_view bytes, IZEBModel& model,
                          const std::vector<std::pair<std::string, std::string>>& tables,
                          const std::string& fileName = {});

// LoadModelFile (engine/impl/file_hooks.h) with the partial read above.
void LoadModelFileTables(const std::string& path, IZEBModel& model,
                         const std::vector<std::pair<std::string, std::string>>& tables);

namespace detail {

// A data part smaller than this is read in turn: threads would cost more than they save.
inline constexpr std::size_t kAsideMinBytes = std::size_t{2} << 20;

// Reads the data part of a model stream (every table's record block, database by database)
// into model, which is in load state with its design read, as TZEBModelStreamBuilder::ReadData
// does, with the same rows and the same failure. From asideMin bytes on, and where nobody
// hears the tables being filled, the blocks are read side by side, a table to a task: one
// quick pass over the cells finds where each block lies, then each is read by the reader that
// would read it in turn. Blocks start where the one before was read to, so the first failure
// in the stream's order is the one reading in turn meets, and it is the one raised. Answers
// how many tables (of the model's own, not nested ones) were read side by side, or
// kReadAgainInTurn should a block's reading end elsewhere than the pass found: the model is
// then part read, and the caller reads the whole stream again in turn.
inline constexpr std::size_t kReadAgainInTurn = ~std::size_t{0};
std::size_t ReadModelData(base::TMemoryStream& stream, IZEBModel& model,
                          std::size_t asideMin = kAsideMinBytes);

// Within one table's block, a long run of plain rows (from kSideBySideMinRows on) is read by
// one thread walking the rows and several filling their cells (TTable::LoadRowsSideBySide).
// The rows so read since the process started, for tests.
inline constexpr std::uint32_t kSideBySideMinRows = 16384;
std::uint64_t RowsFilledSideBySide();

}  // namespace detail

}  // namespace zeb
