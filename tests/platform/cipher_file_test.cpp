/*
 * Checks the cipher layer from the bottom up: raw blocks against known ciphertext, text enciphered
 * in place, the container around a compressed XML document, and the key setting. A container is a
 * 4-byte marker, 16 random bytes and then the enciphered zlib stream, so its ciphertext starts at
 * byte 20. The key is state shared by the whole process, so the test that changes it uses a
 * settings folder of its own and resets the key before and after.
 */
#include "platform/cipher_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/registry.h"
#include "base/stream.h"
#include "base/xml.h"
#include "base/zlib_stream.h"

namespace zeb::ZEBEncrypt {
namespace {

std::string CipherHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte such as 0xFA held in a signed char would shift to a negative
  // index.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Cipher(const std::string& in, const TCipherKey& key, bool encipher) {
  base::TMemoryStream input(in);
  base::TMemoryStream output;
  CipherStream(input, output, key, encipher);
  return output.ToString();
}

std::unique_ptr<base::TXmlDocument> SampleDocument() {
  auto doc = std::make_unique<base::TXmlDocument>();
  base::TXmlNode root = doc->CreateRoot("GridSetting");
  for (int i = 0; i < 20; ++i) {
    base::TXmlNode column = root.AddChild("Column");
    column.SetAttribute("Name", "列" + std::to_string(i));
    column.SetAttributeInt("Width", 60 + i);
  }
  return doc;
}

// Expected blocks come from an independent two-key triple DES (ECB) over the padded text.
// Points the settings store at a folder of its own for the length of a test.
class TConfigFolder {
 public:
  TConfigFolder() {
    // The process id keeps test programs that run at the same time out of each other's folder.
    FPath =
        (std::filesystem::temp_directory_path() / ("cipher_config_" + std::to_string(::getpid())))
            .string() +
        "/";
    std::filesystem::create_directories(FPath);
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TAVELORIX_CONFIG_DIR")) FOld = old;
    ::setenv("TAVELORIX_CONFIG_DIR", FPath.c_str(), 1);
  }
  ~TConfigFolder() {
    if (FOld) {
      ::setenv("TAVELORIX_CONFIG_DIR", FOld->c_str(), 1);
    } else {
      ::unsetenv("TAVELORIX_CONFIG_DIR");
    }
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }

 private:
  std::string FPath;
  // Empty when the variable was not set at all, which the destructor restores with unsetenv rather
  // than with an empty value.
  std::optional<std::string> FOld;
};

TEST(CipherFileTest, BlocksMatchIndependentlyComputedCiphertext) {
  struct TCase {
    std::string Plain;
    TCipherKey Key;
    std::string Expected;
  };
  const TCipherKey desVectorKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1,
                                   0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const std::vector<TCase> cases = {
      // 7 bytes: one block "ABCDEFG" + count 7
      {"ABCDEFG", kDefaultCipherKey, "fa7b3d6b24949087"},
      // 16 bytes: two blocks and a final block holding only the count 0
      {"0123456789ABCDEF", kDefaultCipherKey, "df8378091690c7b23f8cfeb9e4e040b3cd384ecefa376b67"},
      // K1 = K2 is single DES: the classic known-answer pair, then the padding block
      {std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8), desVectorKey, "85e813540f0ab405"},
  };
  for (const TCase& c : cases) {
    const std::string out = Cipher(c.Plain, c.Key, true);
    // Padding adds at least the count byte, so whole blocks grow by one more: 7 bytes give 8, 8
    // give 16 and 16 give 24.
    EXPECT_EQ(out.size(), 8 * (c.Plain.size() / 8 + 1)) << c.Plain;
    // Only as much as Expected holds is compared. The single DES case lists 8 of its 16 bytes, so
    // its padding block is checked by the round trip alone.
    EXPECT_EQ(CipherHex(out).substr(0, c.Expected.size()), c.Expected) << c.Plain;
    EXPECT_EQ(Cipher(out, c.Key, false), c.Plain);
  }
}

TEST(CipherFileTest, TextsOfEveryLengthRoundTrip) {
  std::mt19937 rng(3);
  // Lengths 0 to 69 pass through each remainder modulo 8 several times, the empty text included.
  for (std::size_t n = 0; n < 70; ++n) {
    std::string text(n, '\0');
    for (char& ch : text) ch = static_cast<char>(rng());
    std::string work = text;
    CipherText(work, true);
    EXPECT_EQ(work.size() % 8, 0u);
    CipherText(work, false);
    EXPECT_EQ(work, text) << n;
  }
}

TEST(CipherFileTest, SavedContainerLoadsBackAndSavesDifferOnlyInTheRandomBytes) {
  const auto sample = SampleDocument();
  const base::TXmlDocument& doc = *sample;
  base::TMemoryStream first;
  base::TMemoryStream second;
  SaveXMLToStream(doc, first);
  SaveXMLToStream(doc, second);
  const std::string a = first.ToString();
  const std::string b = second.ToString();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.substr(0, 4), std::string("\0\0\0\x01", 4));
  // The 16 bytes after the marker are drawn anew for each save; the ciphertext from byte 20 on
  // does not depend on them.
  EXPECT_NE(a.substr(4, 16), b.substr(4, 16));
  EXPECT_EQ(a.substr(20), b.substr(20));
  for (std::size_t i = 4; i < 20; ++i) EXPECT_NE(static_cast<unsigned char>(a[i]), 255u);
  // The ciphertext is the padded zlib stream of the document's own text.
  std::string plain = doc.SaveToString();
  const std::string compressed = base::ZCompress(plain);
  EXPECT_EQ(a.size(), 20 + 8 * (compressed.size() / 8 + 1));
  EXPECT_EQ(a.substr(20), Cipher(compressed, kDefaultCipherKey, true));
  // The stream is not rewound after saving, yet the load must see the container from its marker
  // on.
  EXPECT_EQ(LoadStreamText(first), plain);

  const std::string path = ::testing::TempDir() + "cipher_file_settings.xml";
  SaveXMLFile(doc, path);
  base::TXmlDocument loaded;
  LoadXMLFile(path, loaded);
  EXPECT_EQ(loaded.SaveToString(), plain);
}

// Text that is recognised as plain comes back byte for byte, with its byte order mark and without
// being parsed: two of the samples are unclosed tags.
TEST(CipherFileTest, PlainAndModelTextsAreTakenAsTheyStand) {
  for (const std::string& text :
       {std::string("<?xml version=\"1.0\"?><a/>"), std::string("\xEF\xBB\xBF<Root x=\"1\"/>"),
        std::string("<ZEBModel Version=\"2.3.8\">"), std::string("<ZEBCluster>")}) {
    base::TMemoryStream stream(text);
    EXPECT_EQ(LoadStreamText(stream), text);
  }
  // The length 21 takes in the literal's closing zero, so the input is longer than the 20-byte
  // header. Without the marker it gives an empty text and no exception.
  base::TMemoryStream foreign(std::string("\x01\x02\x03\x04 not a container", 21));
  EXPECT_EQ(LoadStreamText(foreign), "");
}

TEST(CipherFileTest, DamagedContainersAreRefused) {
  base::TMemoryStream saved;
  SaveXMLToStream(*SampleDocument(), saved);
  const std::string good = saved.ToString();
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool CipherError;  // else the zlib stream fails
  };
  std::string lastBlockCount = good;
  {
    // A final block that deciphers to a count above 7.
    std::string block(8, '\0');
    // The last byte of the final block counts the data bytes in it, so only 0 to 7 can occur.
    block[7] = 9;
    // Cipher pads these 8 bytes to 16; the first block is the wanted one. ECB enciphers blocks
    // independently, so it can replace the last block of any ciphertext under the same key.
    lastBlockCount.replace(lastBlockCount.size() - 8, 8,
                           Cipher(block, kDefaultCipherKey, true).substr(0, 8));
  }
  std::string flipped = good;
  // Byte 40 lies in the third cipher block (bytes 36 to 43). Deciphering garbles that block only
  // and leaves the final count intact, so the damage shows up in zlib.
  flipped[40] = static_cast<char>(flipped[40] ^ 0x20);
  const std::vector<TCase> cases = {
      {"header only", good.substr(0, 20), true},
      {"cut inside the header", good.substr(0, 12), true},
      {"not whole blocks", good.substr(0, good.size() - 3), true},
      {"bad final count", lastBlockCount, true},
      {"a changed byte", flipped, false},
      {"a block missing", good.substr(0, good.size() - 8), false},
  };
  for (const TCase& c : cases) {
    base::TMemoryStream stream(c.Bytes);
    if (c.CipherError) {
      EXPECT_THROW(LoadStreamText(stream), ECipherException) << c.Name;
    } else {
      EXPECT_THROW(LoadStreamText(stream), base::Exception) << c.Name;
    }
  }
}

TEST(CipherFileTest, TheKeyIsASettingWithTheFixedDefault) {
  // Must come before the first reset, so that the key is then read from the empty folder and not
  // from the machine's own settings.
  TConfigFolder config;
  ResetCipherKey();
  EXPECT_EQ(CipherKey(), kDefaultCipherKey);
  base::TMemoryStream saved;
  TCipherKey other = kDefaultCipherKey;
  other[15] ^= 0x80;  // not the parity bit, which DES ignores
  SetCipherKey(other);
  SaveXMLToStream(*SampleDocument(), saved);
  SetCipherKey(kDefaultCipherKey);
  EXPECT_THROW(LoadStreamText(saved), base::Exception);
  SetCipherKey(other);
  EXPECT_EQ(LoadStreamText(saved), SampleDocument()->SaveToString());
  // Back to the default, so that the key found below can only have come from the setting.
  SetCipherKey(kDefaultCipherKey);

  // The same key written into the machine settings.
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kCipherKeySettingsKey, true));
  registry.WriteString(kCipherKeyValueName, "5ec3a19b07d24f6688c1e02b9a7d3f94");
  // The key is kept once read; without a reset the value just written would not be seen.
  ResetCipherKey();
  EXPECT_EQ(CipherKey(), other);
  EXPECT_EQ(LoadStreamText(saved), SampleDocument()->SaveToString());
  // The first has 30 hex digits instead of 32; the second has 32 characters but ends in a G.
  for (const char* bad : {"5EC3A19B07D24F6688C1E02B9A7D3F", "5EC3A19B07D24F6688C1E02B9A7D3F1G"}) {
    registry.WriteString(kCipherKeyValueName, bad);
    ResetCipherKey();
    try {
      CipherKey();
      ADD_FAILURE() << bad << " was taken as a key";
    } catch (const EZEBException& e) {
      EXPECT_NE(e.Message().find("CipherKey]无效"), std::string::npos) << e.Message();
    }
  }
  registry.WriteString(kCipherKeyValueName, "");
  ResetCipherKey();
  EXPECT_EQ(CipherKey(), kDefaultCipherKey) << "an empty setting is the default";
  // Drops the key read from this folder, so that a later test reads its own settings.
  ResetCipherKey();
}

}  // namespace
}  // namespace zeb::ZEBEncrypt
