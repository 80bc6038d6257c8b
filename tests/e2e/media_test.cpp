// The serial scanner on a file that holds every constant of the KASUMI, A5/1, WAKE, AACS,
// CSS, Cryptomeria and Mersenne Twister families.
#include <gtest/gtest.h>

#include "tests/detectors/media_tables.h"

namespace tabscout::testing {
namespace media_test {

// Packs one value through le_words at a width of 4 bytes, the width of the A5/1 masks and the
// 32-bit Mersenne Twister members placed below.
Bytes word32(std::uint64_t v) { return le_words(media::Words{v}, 4); }
// The same at 8 bytes, for the MT19937-64 members.
Bytes word64(std::uint64_t v) { return le_words(media::Words{v}, 8); }

TEST(MediaE2e, SerialScannerReportsEveryConstant) {
  const auto r = media::a51_masks();
  const auto m32 = media::mt32_members();
  const auto m64 = media::mt64_members();
  // Set members sit apart and out of order. The A5/1 masks go in as r[2], r[0], r[3], r[1], yet
  // the output has one line for the set. That line is at 0xb30, where the last of them lies, with
  // 4 x 4 = 16 bytes present. Likewise the five 8-byte MT19937-64 members, one of them inside the
  // 0x55 run, total 40 and report at 0xbc4. KASUMI S9, 1024 bytes from 0x700, ends exactly at
  // 0xb00, where the first mask starts.
  const Bytes file = Fixture(0xc00)
                         .at(0x000, media::aacs("aacs_aesg3seed"))
                         .at(0x020, media::aacs("aacs_la_pubkey_x"))
                         .at(0x040, media::aacs("aacs_la_pubkey_y"))
                         .at(0x060, media::css_tab0())
                         .at(0x100, media::css_tab1())
                         .at(0x200, media::css_tab2())
                         .at(0x300, media::css_tab3())
                         .at(0x500, media::css_tab5())
                         .at(0x600, media::cryptomeria_rc())
                         .at(0x610, media::kasumi_s7())
                         .at(0x700, media::kasumi_s9())
                         .at(0xb00, word32(r[2]))
                         .at(0xb10, word32(r[0]))
                         .at(0xb20, word32(r[3]))
                         .at(0xb30, word32(r[1]))
                         .at(0xb40, le_words(media::wake_tt(), 4))
                         .at(0xb80, word64(m64[0]))
                         // The bit-mask sets take the first 8 and then 4 bytes of this run;
                         // MT19937-64's d is the rest, at 0xb9c.
                         .at(0xb90, Bytes(24, 0x55))
                         .at(0xbb0, word64(m64[3]))
                         .at(0xbb8, word64(m64[4]))
                         .at(0xbc4, word64(m64[1]))
                         .at(0xbd0, word32(m32[3]))
                         .at(0xbd8, word32(m32[2]))
                         .at(0xbe0, word32(m32[0]))
                         .at(0xbe8, word32(m32[1]))
                         .bytes();
  // The file goes into a fresh temporary folder and is passed to the serial build as its only
  // argument.
  TempDir dir;
  const auto result = run(serial_bin, {dir.write("media.bin", file)});
  EXPECT_EQ(result.status, 0);
  // Lines come in file order. Each gives a name, a value in parentheses, the table's length and
  // its offset as eight hex digits, and set lines add the bytes of all members found. The bit-mask
  // sets that match inside the 0x55 run get no line here.
  EXPECT_EQ(result.out,
            "AACS AESg3seed    (0x7b103c5d)   16 bytes found at 0x00000000\n"
            "AACS ec160pub_x   (0x63c21dff)   20 bytes found at 0x00000020\n"
            "AACS ec160pub_y   (0x137ec638)   20 bytes found at 0x00000040\n"
            "CSS table0        (0x00000005)   44 bytes found at 0x00000060\n"
            "CSS table1        (0x33733b26)  256 bytes found at 0x00000100\n"
            "CSS table2        (0x00010203)  256 bytes found at 0x00000200\n"
            "CSS table3        (0x0024496d)  512 bytes found at 0x00000300\n"
            "CSS table5        (0xff7fbf3f)  256 bytes found at 0x00000500\n"
            "Cryptomeria/C2 rc (0x2765ca00)    4 bytes found at 0x00000600\n"
            "KASUMI S7         (0x36323e38)  128 bytes found at 0x00000610\n"
            "KASUMI S9         (0xa700ef00) 1024 bytes found at 0x00000700\n"
            "GMR-1 A5/1 R[1]   (0x00311000)    4 bytes found at 0x00000b30, total bytes present: 16\n"
            "WAKE streamcipher (0x726a8f3b)   40 bytes found at 0x00000b40\n"
            "Mersenne Twist.64 (0xb5026f5a)    8 bytes found at 0x00000bc4, total bytes present: 40\n"
            "Mersenne Twist.32 (0xffffffff)    4 bytes found at 0x00000be8, total bytes present: 16\n");
}

}  // namespace
}  // namespace tabscout::testing
