// The enciphered data-file container: reading text from arbitrary bytes, and the cipher
// turning any bytes back into themselves.

#include "base/exception.h"
#include "base/stream.h"
#include "fuzz_support.h"
#include "platform/cipher_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  const std::string bytes(fuzz::Bytes(data, size));
  try {
    base::TMemoryStream stream(bytes);
    ZEBEncrypt::LoadStreamText(stream);
  } catch (const base::Exception&) {
  }
  // The input as the plaintext of a sound container: the inflating and the padding checks
  // behind the cipher see arbitrary bytes.
  try {
    base::TMemoryStream plain(bytes), container;
    container.WriteBuffer(std::string("\0\0\0\1", 4).data(), 4);
    container.WriteBuffer(std::string(16, '\x2A').data(), 16);
    ZEBEncrypt::CipherStream(plain, container, ZEBEncrypt::CipherKey(), true);
    container.SetPosition(0);
    ZEBEncrypt::LoadStreamText(container);
  } catch (const base::Exception&) {
  }

  base::TMemoryStream plain(bytes), sealed, opened;
  ZEBEncrypt::CipherStream(plain, sealed, ZEBEncrypt::kDefaultCipherKey, true);
  sealed.SetPosition(0);
  ZEBEncrypt::CipherStream(sealed, opened, ZEBEncrypt::kDefaultCipherKey, false);
  if (opened.ToString() != bytes) fuzz::Fail("enciphered bytes do not decipher to themselves");

  try {
    std::string damaged = bytes;
    ZEBEncrypt::CipherText(damaged, false);
  } catch (const base::Exception&) {
  }
  std::string text = bytes;
  ZEBEncrypt::CipherText(text, true);
  ZEBEncrypt::CipherText(text, false);
  if (text != bytes) fuzz::Fail("enciphered text does not decipher to itself");
  return 0;
}
