// What each compiled reference implementation of tests/code/fixtures/ (ARCH-LEVEL-ALGORITHM.o)
// holds: the code sets the decoders find in it, and the few they cannot. Shared by the decoders'
// tests and the program's.
#pragma once

#include <map>
#include <set>
#include <string>

namespace tabscout::code::testing {

inline const std::map<std::string, std::set<std::string>>& expected_labels() {
  static const std::map<std::string, std::set<std::string>> m{
      {"chacha", {"ChaCha/Salsa20 constant words in code"}},
      {"crc", {"CRC-32 polynomial in code", "CRC-32C polynomial in code", "CRC-64 polynomial in code"}},
      {"md4", {"MD4 constants in code"}},
      {"md5", {"MD5 sines in code"}},
      {"ripemd128", {"RIPEMD-128 round constants in code"}},
      {"ripemd160", {"RIPEMD-160 round constants in code"}},
      {"sha1", {"SHA-1 round constants in code"}},
      {"sha256", {"SHA-256 round constants in code", "SHA-256/BLAKE2s starting words in code"}},
      {"sha512", {"SHA-512 round constants in code", "SHA-512/BLAKE2b starting words in code"}},
      // Tables alone, no code: the decoders read any word, tables' too (the program reports
      // these as the tables they are).
      {"sha512data", {"SHA-512 round constants in code", "SHA-512/BLAKE2b starting words in code"}},
      {"siphash", {"SipHash starting words in code"}},
      {"sm3", {"SM3 constants in code"}},
      {"tea", {"TEA/XTEA delta multiples in code"}},
      {"xxhash32", {"xxHash32 primes in code"}},
      {"xxhash64", {"xxHash64 primes in code"}},
  };
  return m;
}

// Cases the decoders cannot reach, and why.
inline const std::map<std::string, std::string>& known_misses() {
  static const std::map<std::string, std::string> m{
      {"thumb-Os-md4",
       "gcc derives three of MD4's starting words from the first with add.w/sub.w of modified "
       "immediates (0x67452301 + 0x88888888 = 0xefcdab89): one constant is left"},
      {"clang-s390x-O2-tea",
       "clang restructures the decryption loop: the sums are delta, -delta and the first multiples "
       "(afi), never 32 delta, the member that tells TEA from golden-ratio hashing"},
  };
  return m;
}

}  // namespace tabscout::code::testing
