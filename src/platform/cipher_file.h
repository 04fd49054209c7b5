#pragma once

// The enciphered data-file container for XML settings files: the XML text, zlib-compressed
// and enciphered with two-key triple DES (ECB), behind a 4-byte marker and 16 random bytes.
// The loader also takes plain XML and model or cluster XML texts unchanged.
//
// The format fixes one key. Here it is a setting whose default is that key, so that files
// written by the program stay readable while the key can come from configuration: the value
// "CipherKey" (32 hex digits) of the settings key kCipherKeySettingsKey in the machine
// settings (base::TRegistry, HKEY_LOCAL_MACHINE). It is read on first use.

#include <array>
#include <cstdint>
#include <string>

#include "platform/zeb_exception.h"

namespace base {
class TStream;
class TXmlDocument;
}  // namespace base

namespace zeb {

// A ciphertext that cannot be deciphered: cut short, not whole blocks, or a bad final block.
class ECipherException : public EZEBException {
 public:
  ECipherException();
};

}  // namespace zeb

namespace zeb::ZEBEncrypt {

using TCipherKey = std::array<std::uint8_t, 16>;

// 5EC3A19B07D24F6688C1E02B9A7D3F14: bytes 0-7 are K1 (also K3), bytes 8-15 K2.
inline constexpr TCipherKey kDefaultCipherKey = {0x5E, 0xC3, 0xA1, 0x9B, 0x07, 0xD2, 0x4F, 0x66,
                                                 0x88, 0xC1, 0xE0, 0x2B, 0x9A, 0x7D, 0x3F, 0x14};

inline constexpr char kCipherKeySettingsKey[] = "\\Software\\Tavelorix\\ZEBEngine";
inline constexpr char kCipherKeyValueName[] = "CipherKey";

// The key that the container routines use: one set here, else the setting, else
// kDefaultCipherKey. A setting that is not 32 hex digits raises EZEBException.
void SetCipherKey(const TCipherKey& key);
TCipherKey CipherKey();
// Forgets a key set or read before: the next use reads the setting again.
void ResetCipherKey();

// Reads the file (plain or enciphered) and loads its text into the document.
void LoadXMLFile(const std::string& fileName, base::TXmlDocument& document);
// The file's text: plain XML as it stands, a container deciphered, anything else empty.
std::string LoadFileText(const std::string& fileName);
std::string LoadStreamText(base::TStream& stream);
// Writes the document as a container, replacing the file atomically.
void SaveXMLFile(const base::TXmlDocument& document, const std::string& fileName);
// Replaces the stream's content with the document as a container.
void SaveXMLToStream(const base::TXmlDocument& document, base::TStream& stream);
// Compress and encipher, or decipher and decompress, in place (with the current key).
void CipherText(std::string& text, bool encipher);
// Enciphers from the input's position to its end into the output, padding the last block;
// deciphering drops the padding again.
void CipherStream(base::TStream& input, base::TStream& output, const TCipherKey& key,
                  bool encipher);

}  // namespace zeb::ZEBEncrypt
