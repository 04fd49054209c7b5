// Enciphered data-file container:
//
//   offset  size        field
//   0       4           marker 00 00 00 01
//   4       16          random bytes (0..254), fresh on every save, ignored on reading
//   20      8 x (n+1)   ciphertext
//
// Plaintext of the ciphertext: the zlib stream (RFC 1950, default level) of the XML text,
// cut into n = floor(L / 8) full blocks plus one final block that always exists: the last
// L mod 8 bytes, zeros, and the count L mod 8 in its last byte. Each 8-byte block is
// enciphered on its own (ECB) with two-key triple DES: E(K1), D(K2), E(K1), where K1 is
// key bytes 0-7 and K2 key bytes 8-15.

#include "platform/cipher_file.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/registry.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "base/zlib_stream.h"

namespace zeb {

// Turns XML documents into enciphered container files and back, and also reads plain XML text.
// Saving runs document text through compression, block enciphering and a header before it reaches
// the stream; loading reads the whole stream, decides from its first bytes whether it is plain or
// enciphered, and undoes the same steps. CipherText pairs zlib with CipherStream, which drives the
// DES classes a block at a time. The key is shared, mutex-guarded state, taken from the settings
// on first need and kept until it is replaced or reset. Damage found while deciphering is raised
// as this exception.
ECipherException::ECipherException() : EZEBException("数据文件已损坏，无法解密", -1) {}

namespace ZEBEncrypt {

namespace {

constexpr std::uint8_t kMarker[4] = {0x00, 0x00, 0x00, 0x01};
// The marker's 4 bytes plus 16 random ones; the ciphertext starts right after.
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kBlock = 8;
// Settings files are small; a damaged or hostile file must not inflate without bound.
constexpr std::size_t kMaxTextSize = 64u << 20;

// ---- DES (FIPS 46-3); bit 1 is the most significant bit of the first byte ----

constexpr std::uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of kIP: kIP moves bit 58 to place 1, and entry 58 here is 1, which moves it back.
// The two tables must change together or not at all.
constexpr std::uint8_t kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                  38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                  36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                  34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48 by using the edge bits of each group of four twice, so neighbouring S-boxes
// share input bits.
constexpr std::uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Bits 8, 16, 24 and so on up to 64 do not appear, so the lowest bit of each key byte has no
// effect on the subkeys.
constexpr std::uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the width of each key half, so after round 16 both halves are back
// where they began.
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is 4 rows of 16 stored flat, and Feistel indexes it as row * 16 + col.
constexpr std::uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Builds the result from the top bit down, one table entry per output bit. Entries count from 1 at
// the most significant of the inBits bits, so inBits must match the width the table was made for:
// entry 58 with inBits 64 shifts by 6, while entry 32 with inBits 32 shifts by 0.
std::uint64_t Permute(std::uint64_t in, const std::uint8_t* table, int count, int inBits) {
  std::uint64_t out = 0;
  for (int i = 0; i < count; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
  return out;
}

// Single DES under one 8-byte key. The subkeys are computed once in the constructor and only read
// afterwards, so one object can serve any number of blocks in both directions.
class TDes {
 public:
  explicit TDes(const std::uint8_t* key) {
    std::uint64_t k = 0;
    for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
    const std::uint64_t cd = Permute(k, kPC1, 56, 64);
    // The 56 selected key bits are split into two 28-bit halves held in 32-bit words, hence the
    // mask after each operation that could leave bits above the 28th.
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & 0x0FFFFFFF;
    std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
      for (int s = 0; s < kShifts[round]; ++s) {
        // A 28-bit rotation: the bit that leaves at the top comes back at the bottom through c >>
        // 27. The halves carry over from round to round, so the shifts accumulate.
        c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
        d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
      }
      FSubKeys[round] = Permute((std::uint64_t{c} << 28) | d, kPC2, 48, 56);
    }
  }

  std::uint64_t Crypt(std::uint64_t block, bool encipher) const {
    const std::uint64_t ip = Permute(block, kIP, 64, 64);
    std::uint32_t l = static_cast<std::uint32_t>(ip >> 32);
    std::uint32_t r = static_cast<std::uint32_t>(ip);
    for (int round = 0; round < 16; ++round) {
      // Deciphering is the same network with the subkeys taken in reverse order.
      const std::uint64_t key = FSubKeys[encipher ? round : 15 - round];
      const std::uint32_t next = l ^ Feistel(r, key);
      l = r;
      r = next;
    }
    // The halves are joined with r first, undoing the swap of the last round. Without this,
    // running the rounds with reversed subkeys would not restore the block.
    return Permute((std::uint64_t{r} << 32) | l, kFP, 64, 64);
  }

 private:
  static std::uint32_t Feistel(std::uint32_t r, std::uint64_t key) {
    const std::uint64_t x = Permute(r, kE, 48, 32) ^ key;
    std::uint32_t s = 0;
    for (int box = 0; box < 8; ++box) {
      // Box 0 takes the top six of the 48 bits (shift 42) and box 7 the lowest six (shift 0).
      const auto six = static_cast<unsigned>((x >> (42 - 6 * box)) & 0x3F);
      // The outer two bits choose the row and the inner four the column. For 101101, row is 3 and
      // col is 6, giving index 54.
      const unsigned row = ((six >> 4) & 2u) | (six & 1u);
      const unsigned col = (six >> 1) & 0xFu;
      s = (s << 4) | kSBox[box][row * 16 + col];
    }
    return static_cast<std::uint32_t>(Permute(s, kP, 32, 32));
  }

  std::uint64_t FSubKeys[16];
};

// Two-key triple DES on one block: E(K1) D(K2) E(K1), deciphering the reverse.
class TTripleDes {
 public:
  // The first 8 key bytes make K1 and the next 8 make K2; K1 serves both outer steps.
  explicit TTripleDes(const TCipherKey& key) : FK1(key.data()), FK2(key.data() + 8) {}
  void Crypt(std::uint8_t* block, bool encipher) const {
    std::uint64_t b = 0;
    // Bytes are loaded most significant first, as the DES tables expect, whatever the byte order
    // of the machine. The loop below stores them back the same way, over the caller's 8 bytes.
    for (int i = 0; i < 8; ++i) b = (b << 8) | block[i];
    if (encipher) {
      b = FK1.Crypt(FK2.Crypt(FK1.Crypt(b, true), false), true);
    } else {
      // Undoes the three steps from the outermost inwards, each with the opposite direction.
      b = FK1.Crypt(FK2.Crypt(FK1.Crypt(b, false), true), false);
    }
    for (int i = 7; i >= 0; --i) {
      block[i] = static_cast<std::uint8_t>(b & 0xFF);
      b >>= 8;
    }
  }

 private:
  TDes FK1;
  TDes FK2;
};

// A function-local static is built on first use, so the lock is ready even when a key is asked for
// during static initialisation elsewhere.
std::mutex& KeyLock() {
  static std::mutex lock;
  return lock;
}

// Empty means that no key has been set or read yet. Callers must hold KeyLock while they use the
// reference.
std::optional<TCipherKey>& KeyStore() {
  static std::optional<TCipherKey> key;
  return key;
}

// A missing settings key or a blank value selects the default key, but a value that is present and
// malformed raises, so a mistyped setting does not quietly fall back to another key.
TCipherKey KeyFromSettings() {
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(kCipherKeySettingsKey)) return kDefaultCipherKey;
  const std::string text = base::Trim(registry.ReadString(kCipherKeyValueName));
  if (text.empty()) return kDefaultCipherKey;
  TCipherKey key{};
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Two hex digits per key byte, so 32 characters. The loop stops at the first bad digit; "1F"
  // becomes 1 * 16 + 15 = 31.
  bool valid = text.size() == 2 * key.size();
  for (std::size_t i = 0; valid && i < key.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    valid = high >= 0 && low >= 0;
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  if (!valid) {
    throw EZEBException(base::Format("数据文件密钥设置[%s\\%s]无效：应为32位十六进制数字",
                                     {std::string(kCipherKeySettingsKey), kCipherKeyValueName}),
                        -1);
  }
  return key;
}

// Reads exactly count bytes or raises the cipher error.
void ReadBlock(base::TStream& input, std::uint8_t* block, std::size_t count) {
  if (input.Read(block, count) != count) throw ECipherException();
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// Takes precedence over the settings until ResetCipherKey is called.
void SetCipherKey(const TCipherKey& key) {
  std::lock_guard<std::mutex> lock(KeyLock());
  KeyStore() = key;
}

// Returns a copy, so the caller uses it without the lock. If reading the settings raises, the
// store stays empty and the next call tries again; once a key is stored, later changes to the
// settings go unseen until ResetCipherKey.
TCipherKey CipherKey() {
  std::lock_guard<std::mutex> lock(KeyLock());
  if (!KeyStore()) KeyStore() = KeyFromSettings();
  return *KeyStore();
}

void ResetCipherKey() {
  std::lock_guard<std::mutex> lock(KeyLock());
  KeyStore().reset();
}

// Works from the input's current position to its end and writes as it goes, so output may already
// hold some blocks when an error is raised. Enciphering 20 bytes gives two full blocks and a final
// one with count 4, 24 bytes in all; 16 bytes also give 24, the final block then having count 0.
void CipherStream(base::TStream& input, base::TStream& output, const TCipherKey& key,
                  bool encipher) {
  const TTripleDes cipher(key);
  const std::int64_t size = input.Remaining();
  if (size < 0) throw ECipherException();
  std::uint8_t block[kBlock];
  const auto full = static_cast<std::size_t>(size) / kBlock;
  const auto rest = static_cast<std::size_t>(size) % kBlock;
  if (encipher) {
    for (std::size_t i = 0; i < full; ++i) {
      ReadBlock(input, block, kBlock);
      cipher.Crypt(block, true);
      output.WriteBuffer(block, kBlock);
    }
    // Crypt works in place, so block still holds the previous ciphertext; clearing it makes the
    // padding zeros. rest is at most 7, which leaves the last byte free for the count.
    std::memset(block, 0, kBlock);
    ReadBlock(input, block, rest);
    block[kBlock - 1] = static_cast<std::uint8_t>(rest);
    cipher.Crypt(block, true);
    output.WriteBuffer(block, kBlock);
    return;
  }
  // Only whole blocks, at least the final one.
  if (full == 0 || rest != 0) throw ECipherException();
  // Stops one block short, because the last block carries the count and must not be written whole.
  // The check above ensures full is at least 1.
  for (std::size_t i = 0; i + 1 < full; ++i) {
    ReadBlock(input, block, kBlock);
    cipher.Crypt(block, false);
    output.WriteBuffer(block, kBlock);
  }
  ReadBlock(input, block, kBlock);
  cipher.Crypt(block, false);
  const std::uint8_t count = block[kBlock - 1];
  // The final block holds at most 7 data bytes, so a larger count means damaged data or the wrong
  // key.
  if (count > 7) throw ECipherException();
  output.WriteBuffer(block, count);
}

// Replaces text by its result. Compression has to come before enciphering, since ciphertext hardly
// compresses. When deciphering, text is moved from at the start, so its content cannot be relied
// on if an error is raised.
void CipherText(std::string& text, bool encipher) {
  if (encipher) {
    base::TMemoryStream input(base::ZCompress(text));
    base::TMemoryStream output;
    CipherStream(input, output, CipherKey(), true);
    text = output.TakeString();
    return;
  }
  base::TMemoryStream input(std::move(text));
  base::TMemoryStream output;
  CipherStream(input, output, CipherKey(), false);
  text = base::ZDecompress(output.ToString(), kMaxTextSize);
}

// Reads from the start whatever the stream's position was. Plain XML comes back unchanged, and
// content that is neither plain nor marked gives an empty string rather than an error; only marked
// content can raise the cipher error.
std::string LoadStreamText(base::TStream& stream) {
  stream.SetPosition(0);
  std::string all;
  char chunk[65536];
  for (std::size_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) all.append(chunk, n);
  if (base::IsXMLStream(all) || StartsWith(all, "<ZEBCluster") || StartsWith(all, "<ZEBModel ")) {
    return all;
  }
  // The size is tested first so that memcmp does not read past a shorter string.
  if (all.size() < sizeof kMarker || std::memcmp(all.data(), kMarker, sizeof kMarker) != 0) {
    return {};
  }
  // The marker is there but the header is cut short, which counts as damage. With exactly 20 bytes
  // the ciphertext is empty, and CipherStream refuses it for lacking the final block.
  if (all.size() < kHeaderSize) throw ECipherException();
  std::string text = all.substr(kHeaderSize);
  CipherText(text, false);
  return text;
}

std::string LoadFileText(const std::string& fileName) {
  base::TFileStream stream(fileName, base::TFileMode::OpenRead);
  return LoadStreamText(stream);
}

void LoadXMLFile(const std::string& fileName, base::TXmlDocument& document) {
  document.LoadFromString(LoadFileText(fileName));
}

void SaveXMLToStream(const base::TXmlDocument& document, base::TStream& stream) {
  std::string text = document.SaveToString();
  // Done before the stream is touched, so a failure to get the key or to encipher leaves the
  // stream as it was.
  CipherText(text, true);
  // One generator per thread, seeded on that thread's first save, so concurrent saves need no lock
  // here.
  thread_local std::mt19937 random(static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  // Draws int because the standard distribution does not support character types; both bounds are
  // included.
  std::uniform_int_distribution<int> byte(0, 254);
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kMarker, sizeof kMarker);
  for (std::size_t i = sizeof kMarker; i < kHeaderSize; ++i) {
    header[i] = static_cast<std::uint8_t>(byte(random));
  }
  // Sets the exact length, so that no tail of longer earlier content remains after the new
  // ciphertext.
  stream.SetSize(static_cast<std::int64_t>(kHeaderSize + text.size()));
  stream.SetPosition(0);
  stream.WriteBuffer(header, kHeaderSize);
  stream.WriteBuffer(text.data(), text.size());
}

// The whole container is built in memory first, so an error while enciphering comes before the
// file on disk is touched.
void SaveXMLFile(const base::TXmlDocument& document, const std::string& fileName) {
  base::TMemoryStream stream;
  SaveXMLToStream(document, stream);
  base::AtomicWriteFile(fileName, stream.ToString());
}

}  // namespace ZEBEncrypt
}  // namespace zeb
