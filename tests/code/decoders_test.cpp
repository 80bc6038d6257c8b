// The immediate decoders on short instruction sequences, assembled with Debian's cross binutils
// (the bytes are what `as` wrote; the sources are given beside each case).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code/code.h"

namespace tabscout::code {
namespace {

std::vector<std::uint8_t> hex(std::string_view s) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(s.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

struct Expect {
  std::uint64_t offset, value;
  std::uint8_t bits;
};

struct DecoderCase {
  const char* name;
  Isa isa;
  const char* bytes;
  std::vector<Expect> present;          // immediates that must be decoded
  std::vector<std::uint64_t> absent;    // values that must not be (wrong pairing)
};

void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

class Decoder : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(Decoder, BuildsTheConstantsThatTheInstructionsLoad) {
  const DecoderCase& c = GetParam();
  const auto bytes = hex(c.bytes);
  constexpr std::uint64_t base = 0x1000;  // aligned, so offsets are base + the assembler's
  std::vector<Immediate> got;
  decode_immediates(bytes, base, isa_bit(c.isa), [&](const Immediate& im) { got.push_back(im); });
  for (const Expect& e : c.present) {
    const bool found = std::any_of(got.begin(), got.end(), [&](const Immediate& im) {
      return im.offset == base + e.offset && im.value == e.value && im.bits == e.bits && im.isa == c.isa;
    });
    EXPECT_TRUE(found) << std::hex << "0x" << e.value << " (" << int{e.bits} << " bits) at +0x" << e.offset;
  }
  for (const std::uint64_t v : c.absent) {
    EXPECT_FALSE(std::any_of(got.begin(), got.end(), [&](const Immediate& im) { return im.value == v; }))
        << std::hex << "0x" << v;
  }
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                             [](const Immediate& a, const Immediate& b) { return a.offset < b.offset; }));
}

INSTANTIATE_TEST_SUITE_P(
    Isas, Decoder,
    ::testing::Values(
        // movz w1,#0x7999; nop; movk w1,#0x5a82,lsl 16; movn w2,#0x6e; movk w2,#0xca62,lsl 16;
        // movz x3,#0x2301; movk x3,#0x6745,lsl 16; movk x3,#0xab89,lsl 32; movk x3,#0xefcd,lsl 48
        DecoderCase{"aarch64", Isa::aarch64,
                    "21338f521f2003d54150ab72c20d8012424cb972236084d2a3e8acf22371d5f2a3f9fdf2",
                    {{0, 0x5a827999, 32}, {0xc, 0xca62ff91, 32}, {0x14, 0x67452301, 64},
                     {0x14, 0xab8967452301, 64}, {0x14, 0xefcdab8967452301, 64}},
                    {}},
        // movw r2,#0x7999; add r0,r0,r1; movt r2,#0x5a82; movw r3,#0x1111; movw r3,#0x2301;
        // movt r3,#0x6745
        DecoderCase{"arm32", Isa::arm32, "992907e3010080e0822a45e3113101e3013302e3453746e3",
                    {{0, 0x5a827999, 32}, {0x10, 0x67452301, 32}}, {0x67451111}},
        // movw r3,#0x7999; adds r0,r0,r1 (16 bits); movt r3,#0x5a82; movw r4,#0xc1d6;
        // add.w r0,r0,r1; movt r4,#0xca62
        DecoderCase{"thumb2", Isa::thumb2, "47f699134018c5f682234cf2d61400eb0100ccf66224",
                    {{0, 0x5a827999, 32}, {0xa, 0xca62c1d6, 32}}, {}},
        // c.nop; lui a5,0x5a828; c.mv a0,a1; addiw a5,a5,-1639; lui a4,0x67452; addi a3,a4,769
        // (the sign of the low 12 bits carries into the lui: 0x5a828000 - 1639)
        DecoderCase{"riscv", Isa::riscv, "0100b787825a2e859b8797993727456793061730",
                    {{2, 0x5a827999, 32}, {0xc, 0x67452301, 32}}, {}},
        // lui a3,0x23c6f; c.slli a3,2; addi t6,a3,-804 (an unsigned constant above 2^31 on RV64);
        // lui a1,0xc7; addiw a1,a1,-269; c.slli a1,12; addi a5,a1,1824 (built in two steps)
        DecoderCase{"riscv_shifted", Isa::riscv, "b7f6c6238a06938fc6cdb7750c009b8535efb20593870572",
                    {{0, 0x8f1bbcdc, 32}, {0xa, 0x000c6ef3, 32}, {0xa, 0xc6ef3720, 32}}, {}},
        // lui $2,0x5a82; ori $2,$2,0x7999; lui $3,0xca63; addiu $3,$3,-15914; lui $4,0x1111;
        // ori $5,$6,0x2222 (another register: no pair)
        DecoderCase{"mips", Isa::mips_be, "3c025a82344279993c03ca632463c1d63c04111134c52222",
                    {{0, 0x5a827999, 32}, {8, 0xca62c1d6, 32}}, {0x11112222}},
        // MIPS64: lui $2,0x6531; daddiu $2,$2,24811; nop; dsll $2,$2,1 (0x653160eb << 1)
        DecoderCase{"mips64el_shifted", Isa::mips_le, "3165023ceb6042640000000078100200",
                    {{0, 0x653160eb, 32}, {0, 0xca62c1d6, 32}}, {}},
        DecoderCase{"mipsel", Isa::mips_le, "825a023c9979423463ca033cd6c163241111043c2222c534",
                    {{0, 0x5a827999, 32}, {8, 0xca62c1d6, 32}}, {0x11112222}},
        // lis 9,0x5a82; ori 9,9,0x7999; lis 0,0xca62; li 5,0 (addi 5,0,0 reads zero, not r0);
        // ori 0,0,0xc1d6; lis 10,0x6ed9; addi 10,10,-5215; xoris 8,10,0x736f; xori 8,8,0x6d65
        DecoderCase{"ppc", Isa::ppc_be,
                    "3d205a82612979993c00ca6238a000006000c1d63d406ed9394aeba16d48736f69086d65",
                    {{0, 0x5a827999, 32}, {8, 0xca62c1d6, 32}, {0x14, 0x6ed8eba1, 32}, {0x1c, 0x736f6d65, 32}},
                    {0xca620000}},
        // The low part first (clang): addi 8,8,-23432; lwz 9,0(3); addis 10,8,-10389;
        // xori 9,6,0x6d65; add 3,3,4; xoris 12,9,0x736f
        DecoderCase{"ppc_low_first", Isa::ppc_be, "3908a478812300003d48d76b68c96d657c6322146d2c736f",
                    {{8, 0xd76aa478, 32}, {0x14, 0x736f6d65, 32}}, {}},
        DecoderCase{"ppc64le", Isa::ppc_le,
                    "825a203d9979296162ca003c0000a038d6c10060d96e403da1eb4a396f73486d656d0869",
                    {{0, 0x5a827999, 32}, {8, 0xca62c1d6, 32}, {0x1c, 0x736f6d65, 32}}, {0xca620000}},
        // iilf %r1,0x5a827999; afi %r2,-0x359d3e2a; larl %r3,. (an address: not reported);
        // llihf %r4,0x736f6d65; lr %r0,%r1; oilf %r4,0x70736575 (with llihf: one 64-bit value)
        DecoderCase{"s390x", Isa::s390x, "c0195a827999c229ca62c1d6c03000000000c04e736f6d651801c04d70736575",
                    {{0, 0x5a827999, 32}, {6, 0xca62c1d6, 32}, {0x12, 0x736f6d65, 32},
                     {0x12, 0x736f6d6570736575, 64}},
                    {}},
        // slfi %r1,680876935; slgfi %r2,680876936: a subtraction adds the operand's negation
        // (0xd76aa479 and 0xd76aa478), not its complement
        DecoderCase{"s390x_subtract", Isa::s390x, "c21528955b87c22428955b88",
                    {{0, 0xd76aa479, 32}, {6, 0xd76aa478, 32}}, {0x28955b87}},
        // add $0x5a827999,%eax; movabs $0xefcdab8967452301,%rax (reported where its operand is,
        // as every x86 value)
        DecoderCase{"x86", Isa::x86, "059979825a48b80123456789abcdef",
                    {{1, 0x5a827999, 32}, {7, 0xefcdab8967452301, 64}, {7, 0x67452301, 32}}, {}}),
    [](const ::testing::TestParamInfo<DecoderCase>& p) { return std::string(p.param.name); });

// The literal-pool pass: an aligned word in the ISA's byte order is a candidate, an unaligned
// one is not (code and its pools are aligned in the file).
TEST(Decoder, PoolWordsAreReadAlignedInTheIsasByteOrder) {
  const auto bytes = hex("00000000" "5a827999" "00" "5a827999" "000000");
  std::vector<Immediate> got;
  decode_immediates(bytes, 0, isa_bit(Isa::mips_be) | isa_bit(Isa::mips_le), [&](const Immediate& im) {
    if (im.bits == 32 && im.value == 0x5a827999) got.push_back(im);
  });
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].offset, 4U);
  EXPECT_EQ(got[0].isa, Isa::mips_be);
}

TEST(Decoder, NamesEachIsa) {
  EXPECT_EQ(isa_name(Isa::x86), "x86");
  EXPECT_EQ(isa_name(Isa::mips_le), "mipsel");
  EXPECT_EQ(isa_name(Isa::ppc_le), "ppc64le");
  EXPECT_EQ(isa_name(Isa::s390x), "s390x");
}

// Executable headers: ELF is covered by the fixtures; PE and Mach-O are built here.
TEST(Decoder, HeadersNameTheirInstructionSets) {
  std::vector<std::uint8_t> pe(0x100, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = 0x80;
  pe[0x80] = 'P';
  pe[0x81] = 'E';
  pe[0x84] = 0x64;
  pe[0x85] = 0xAA;  // IMAGE_FILE_MACHINE_ARM64
  EXPECT_EQ(isas_of_header(pe), isa_bit(Isa::aarch64));
  pe[0x84] = 0x64;
  pe[0x85] = 0x86;  // AMD64
  EXPECT_EQ(isas_of_header(pe), isa_bit(Isa::x86));
  pe[0x3C] = 0xF0;  // e_lfanew past the bytes at hand: no guess
  EXPECT_EQ(isas_of_header(pe), all_isas);

  const auto macho = hex("cffaedfe0c000001000000000200000000000000");  // MH_MAGIC_64, CPU_TYPE_ARM64
  EXPECT_EQ(isas_of_header(macho), isa_bit(Isa::aarch64));
  // A fat binary with x86_64 and arm64 slices.
  EXPECT_EQ(isas_of_header(hex("cafebabe00000002" "0100000700000003000010000000100000000000" "0100000c00000000000020000000100000000000")),
            isa_bit(Isa::x86) | isa_bit(Isa::aarch64));
  // A Java class file shares the magic; its version is no slice count.
  EXPECT_EQ(isas_of_header(hex("cafebabe00000034")), all_isas);
  EXPECT_EQ(isas_of_header(hex("7f454c46")), all_isas);  // too short to read e_machine
  EXPECT_EQ(isas_of_header({}), all_isas);
}

}  // namespace
}  // namespace tabscout::code
