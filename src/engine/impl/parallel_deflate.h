#pragma once

// A write-only stream that deflates what is written into one zlib stream (RFC 1950) appended
// to out, with the pieces compressed on several threads. Deflating is most of a model save,
// and the user waits for it.
//
// The input is cut into pieces; each piece is deflated on its own with the 32 KiB before it
// as its dictionary (so matches reach back across the cut as in one stream) and ends on a
// byte boundary (a sync flush; the last piece ends the deflate data). The pieces' outputs
// follow each other behind the two-byte header, and the Adler-32 of the whole input closes
// the stream: any zlib reader reads it as one stream.
//
// With independent pieces the output is instead a row of complete raw deflate streams
// (RFC 1951), one per piece, each deflated without the window before it, and nothing else:
// a reader that knows the pieces' sizes (Pieces) inflates them side by side, each straight
// into its place.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "base/stream.h"

namespace zeb::detail {

class TParallelDeflateStream : public base::TStream {
 public:
  // level: zlib's 1 (fastest) to 9; threads: at most this many pieces at once (0: one per
  // processor, at most 8).
  // independent: pieces as complete raw deflate streams that need nothing before them.
  TParallelDeflateStream(std::string& out, int level, unsigned threads = 0,
                         std::size_t pieceSize = kDefaultPieceSize, bool independent = false);
  ~TParallelDeflateStream() override;
  TParallelDeflateStream(const TParallelDeflateStream&) = delete;
  TParallelDeflateStream& operator=(const TParallelDeflateStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, base::TSeekOrigin origin) override;
  std::int64_t Position() const override { return FTotal; }
  std::int64_t Size() const override { return FTotal; }
  void SetSize(std::int64_t size) override;
  // Ends the zlib stream; without it out holds no complete stream.
  void Finish();
  // Independent pieces, after Finish: each piece's deflated and inflated size, in order (an
  // empty input gives one empty piece).
  const std::vector<std::pair<std::size_t, std::size_t>>& Pieces() const { return FPieces; }

  static constexpr std::size_t kDefaultPieceSize = 512 * 1024;

 private:
  struct TPiece {
    std::string Output;
    std::uint32_t Adler = 1;
    std::size_t Size = 0;
  };

  void Submit(bool last);
  void CollectOldest();

  std::string& FOut;
  int FLevel;
  bool FIndependent;
  unsigned FThreads;
  std::size_t FPieceSize;
  std::string FDictionary;  // the last 32 KiB before the pending piece
  std::string FPending;
  std::deque<std::future<TPiece>> FRunning;
  std::vector<std::pair<std::size_t, std::size_t>> FPieces;
  std::uint32_t FAdler = 1;
  std::int64_t FTotal = 0;
  bool FFinished = false;
};

}  // namespace zeb::detail
