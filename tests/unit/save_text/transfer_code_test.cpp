// The transfer code: every 60-bit value makes a distinct code that reads back, what a player may
// type around it, and what is refused.
#include <set>

#include <gtest/gtest.h>

#include "game/save_text/transfer_code.hpp"

namespace {

using save_text::FormatTransferCode;
using save_text::ParseTransferCode;
using save_text::TransferCodeFromBits;

// Five bits a symbol, most significant first: a code is its 60 bits in base 32.
std::uint64_t BitsOf(const std::string& code) {
    std::uint64_t v = 0;
    for (char c : code)
        v = v * 32 + static_cast<std::uint64_t>(std::string(save_text::kTransferAlphabet).find(c));
    return v;
}

TEST(TransferCode, TheAlphabetHasThirtyTwoSymbolsAndNoLookAlikes) {
    const std::string a = save_text::kTransferAlphabet;
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(std::set<char>(a.begin(), a.end()).size(), 32u);
    for (char c : std::string("ILOU")) EXPECT_EQ(a.find(c), std::string::npos) << c;
}

TEST(TransferCode, EveryBitCountsAndReadsBack) {
    const std::uint64_t values[] = {0,
                                    1,
                                    31,
                                    32,
                                    0x0123456789ABCDEull,
                                    (1ull << 60) - 1,
                                    0xFEDCBA9876543210ull};  // bits above the 60th are dropped
    std::set<std::string> seen;
    for (std::uint64_t v : values) {
        const std::string code = TransferCodeFromBits(v);
        ASSERT_EQ(code.size(), 12u);
        EXPECT_EQ(BitsOf(code), v & ((1ull << 60) - 1));
        EXPECT_EQ(ParseTransferCode(code), code);
        EXPECT_EQ(ParseTransferCode(FormatTransferCode(code)), code);
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), std::size(values));
    // Each single bit changes the code: no bit is lost on the way.
    for (int bit = 0; bit < 60; ++bit)
        EXPECT_NE(TransferCodeFromBits(1ull << bit), TransferCodeFromBits(0)) << bit;
    EXPECT_EQ(TransferCodeFromBits(0xFEDCBA9876543210ull), TransferCodeFromBits(0x0EDCBA9876543210ull));
}

TEST(TransferCode, ShownInGroupsOfFour) {
    EXPECT_EQ(FormatTransferCode("K7QM3FXD92WP"), "K7QM-3FXD-92WP");
    EXPECT_EQ(FormatTransferCode("K7QM"), "K7QM");  // not a code: unchanged
}

TEST(TransferCode, TypedFormsAndRefusals) {
    struct Case {
        const char* typed;
        const char* plain;  // nullptr: refused
    } cases[] = {
        {"K7QM-3FXD-92WP", "K7QM3FXD92WP"},
        {"k7qm3fxd92wp", "K7QM3FXD92WP"},
        {"  K7QM 3FXD 92WP \t", "K7QM3FXD92WP"},
        {"k7qm--3fxd - 92wp", "K7QM3FXD92WP"},
        {"K7QM\xE3\x80\x80"
         "3FXD\xEF\xBC\x8D"
         "92WP",
         "K7QM3FXD92WP"},             // full-width space and dash
        {"K7QM-3FXD-92WO", nullptr},  // O looks like 0
        {"K7QM-3FXD-92WI", nullptr},  // I looks like 1
        {"K7QM-3FXD-92Wl", nullptr},  // l looks like 1
        {"K7QM-3FXD-92WU", nullptr},
        {"K7QM-3FXD-92W", nullptr},    // one short
        {"K7QM-3FXD-92WPP", nullptr},  // one too many
        {"", nullptr},
        {"K7QM_3FXD_92WP", nullptr},
        {"K7QM.3FXD.92WP", nullptr},
        {"K7QM-3FXD-92W\xC3\xA9", nullptr},  // é
        {"\xE3\x80", nullptr},               // a cut UTF-8 sequence
    };
    for (const Case& c : cases) {
        const auto got = ParseTransferCode(c.typed);
        if (c.plain)
            EXPECT_EQ(got, std::string(c.plain)) << c.typed;
        else
            EXPECT_FALSE(got) << c.typed;
    }
    EXPECT_FALSE(ParseTransferCode(std::string("K7QM3FXD92W\0P", 13)));
}

}  // namespace
