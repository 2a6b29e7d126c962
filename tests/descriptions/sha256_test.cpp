// SHA-256 against the FIPS 180-4 examples, and fed in pieces that cross its 64-byte blocks.
#include "descriptions/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace d = descriptions;

namespace {

// Checks the hash functions against the standard's digests and against piecewise feeding. The
// parameterized suite hashes each vector's input in one call through Sha256Of, turns the digest
// into hex text with Sha256Hex, and compares it with the expected string. The second test feeds
// the incremental Sha256 object slices of every length from 1 to 130 bytes, which cross block
// boundaries at many offsets, and expects finish() to equal the one-shot digest.
struct Vector {
    const char* name;
    std::string input;
    const char* hex;
};

// Lets gtest name a parameter by its short name instead of printing the million-byte input of the
// last vector.
void PrintTo(const Vector& v, std::ostream* os) {
    *os << v.name;
}

class Sha256Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Sha256Vectors, GivesTheStandardsDigest) {
    EXPECT_EQ(d::Sha256Hex(d::Sha256Of(GetParam().input)), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    ::testing::Values(
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const ::testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

TEST(Sha256, PiecesOfEveryLengthGiveTheDigestOfTheWhole) {
    std::string text;
    // Each byte is i*7+3 cast to char, so the text holds many different byte values rather than
    // one repeated letter.
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7 + 3));
    const d::Sha256Digest whole = d::Sha256Of(text);
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        d::Sha256 s;
        // substr clips the last slice at the end of the text; for example, pieces of 130 bytes
        // give slices of 130, 130 and 40.
        for (std::size_t at = 0; at < text.size(); at += piece)
            s.update(std::string_view(text).substr(at, piece));
        EXPECT_EQ(s.finish(), whole) << "pieces of " << piece << " bytes";
    }
}

}  // namespace
