// Rich-text parsing, line breaking, alignment and the layout cache, measured with the fixed test
// font at size 10: a Chinese character is 10 wide, a Latin one 5, a line 12.5 tall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/text_layout.hpp"

using namespace engine::render;
using engine::ui::Hex;

namespace {

// Lays short strings out and compares the result with values worked out by hand from the fixed
// glyph sizes. Lines turns a layout back into text, walking each line's range of the shared glyph
// array and encoding it with Utf8, so a whole set of breaks compares as one string. Utf8 does its
// own encoding, so these checks do not lean on AppendUtf8, which is tested here too. Position
// tests read the glyph and line fields directly, and the cache tests compare the handles Get
// returns along with its hit and miss counters.
std::string Utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example 中, 0x4E2D: the top four bits give E4, the middle six B8, the last six AD.
        s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// The lines of a layout joined with '|'.
std::string Lines(const TextLayout& l) {
    std::string out;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        // The separator goes between lines only, so an empty middle line shows as "||", while no
        // lines and one empty line both give "".
        if (i) out += '|';
        for (std::size_t k = l.lines[i].first; k < l.lines[i].first + l.lines[i].count; ++k)
            out += Utf8(l.glyphs[k].codepoint);
    }
    return out;
}

// Sets only the size. The tests rely on the defaults for the rest: wrapping on, tags parsed,
// upper-left alignment.
TextStyle Style(int size = 10) {
    TextStyle s;
    s.fontSize = size;
    return s;
}

}  // namespace

TEST(TextWrap, BreaksChineseAnywhereLatinAtSpacesAndKeepsPunctuationAttached) {
    struct Case {
        const char* text;
        float width;
        // Worked by width: "需要1.23万能源" at 40 has 20 for "需要" and 30 for "1.23万", so the number
        // moves down whole and "能" then fills its line to exactly 40. In "你好，世界" at 20 the first
        // two characters fit, but the comma may not start a line, so "好" goes down with it.
        const char* lines;
    } cases[] = {
        {"能源不足无法升级", 40, "能源不足|无法升级"},
        {"能源不足无法升级", 0, "能源不足无法升级"},  // no width: no wrapping
        {"hello world", 30, "hello|world"},
        {"hello world", 60, "hello world"},
        {"hello   world", 30, "hello|world"},           // the spaces at the break vanish
        {"abcdefghij", 20, "abcd|efgh|ij"},             // a word longer than the line is split
        {"升级Lv10需要能源", 40, "升级Lv10|需要能源"},  // exactly full lines stay whole
        {"获得 100 能源", 30, "获得|100 能|源"},        // numbers are words
        {"需要1.23万能源", 40, "需要|1.23万能|源"},     // a number keeps its unit
        {"产出+12万/s", 40, "产出|+12万/s"},            // and its rate
        {"你好，世界", 20, "你|好，|世界"},             // no line starts with "，"
        {"（注意）能源", 30, "（注|意）能|源"},         // none ends with "（" or starts with "）"
        {"a\n\nb", 100, "a||b"},                        // empty lines are kept
        {"第一行\r\n第二行", 100, "第一行|第二行"},
        {"", 100, ""},
        {"字", 3, "字"},  // a glyph wider than the box still shows
    };
    FixedMetrics m;
    for (const auto& c : cases) {
        EXPECT_EQ(Lines(LayoutText(c.text, Style(), c.width, 100, m)), c.lines) << c.text << " @" << c.width;
    }
    TextStyle noWrap = Style();
    // With wrapping off only '\n' breaks a line: the first one is 85 wide and stays whole in a box
    // of 40.
    noWrap.wrap = false;
    EXPECT_EQ(Lines(LayoutText("能源不足 无法升级\n好", noWrap, 40, 100, m)), "能源不足 无法升级|好");
}

TEST(TextWrap, LineWidthIgnoresTrailingSpacesAndWidestLineIsReported) {
    FixedMetrics m;
    // Counting its three spaces the first line would be 25 wide and beat the second line's 20, so
    // the reported width would be wrong too.
    TextLayout l = LayoutText("ab   \n能源", Style(), 100, 100, m);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_FLOAT_EQ(l.lines[0].width, 10);
    EXPECT_FLOAT_EQ(l.lines[1].width, 20);
    EXPECT_FLOAT_EQ(l.width, 20);
}

TEST(TextLayoutTest, NineAlignmentsPlaceTheLineInTheBox) {
    struct Case {
        TextAnchor anchor;
        // "ab" is 10 wide and 12.5 tall in a box of 100: centred it starts at (100 - 10) / 2 = 45,
        // and its middle top is (100 - 12.5) / 2 = 43.75.
        float x, top;
    } cases[] = {
        {TextAnchor::UpperLeft, 0, 0},          {TextAnchor::UpperCenter, 45, 0},
        {TextAnchor::UpperRight, 90, 0},        {TextAnchor::MiddleLeft, 0, 43.75f},
        {TextAnchor::MiddleCenter, 45, 43.75f}, {TextAnchor::MiddleRight, 90, 43.75f},
        {TextAnchor::LowerLeft, 0, 87.5f},      {TextAnchor::LowerCenter, 45, 87.5f},
        {TextAnchor::LowerRight, 90, 87.5f},
    };
    FixedMetrics m;
    for (const auto& c : cases) {
        TextStyle s = Style();
        s.alignment = c.anchor;
        TextLayout l = LayoutText("ab", s, 100, 100, m);
        ASSERT_EQ(l.glyphs.size(), 2u);
        EXPECT_FLOAT_EQ(l.glyphs[0].x, c.x) << int(c.anchor);
        EXPECT_FLOAT_EQ(l.lines[0].top, c.top) << int(c.anchor);
        // The baseline lies one font size below the line's top.
        EXPECT_FLOAT_EQ(l.glyphs[0].baseline, c.top + 10) << int(c.anchor);
    }
}

TEST(TextLayoutTest, EachLineIsAlignedOnItsOwn) {
    FixedMetrics m;
    TextStyle s = Style();
    s.alignment = TextAnchor::UpperCenter;
    TextLayout l = LayoutText("能源\n能", s, 100, 100, m);
    EXPECT_FLOAT_EQ(l.glyphs[0].x, 40);
    // The newline makes no glyph, so index 2 is the second line's "能", centred by its own width of
    // 10 rather than the first line's 20.
    EXPECT_FLOAT_EQ(l.glyphs[2].x, 45);
}

TEST(TextLayoutTest, LineSpacingAndMixedSizesSetPreferredHeightAndBaselines) {
    FixedMetrics m;
    TextStyle s = Style();
    s.lineSpacing = 2;
    TextLayout spaced = LayoutText("a\nb", s, 100, 100, m);
    EXPECT_FLOAT_EQ(spaced.height, 50);
    // The second line starts at 25 and its baseline is 10 below that, so the extra spacing falls
    // under a line's text, not above it.
    EXPECT_FLOAT_EQ(spaced.glyphs[1].baseline, 35);

    // Three wrapped lines of 12.5.
    EXPECT_FLOAT_EQ(LayoutText("能源不足无法升级哦", Style(), 30, 0, m).height, 37.5f);

    // Tag sizes scale with the text: at twice the size a <size=20> run is 40.
    TextStyle doubled = Style(20);
    doubled.sizeScale = 2;
    TextLayout scaled = LayoutText("<size=20>大</size>小", doubled, 0, 0, m);
    EXPECT_EQ(scaled.glyphs[0].size, 40);
    // Text outside the tag keeps the style's size of 20; the scale applies to tag sizes only, or
    // this would be 40 too.
    EXPECT_EQ(scaled.glyphs[1].size, 20);

    // A big run raises its line and both glyphs sit on one baseline.
    TextLayout mixed = LayoutText("<size=20>大</size>小", Style(), 100, 100, m);
    ASSERT_EQ(mixed.lines.size(), 1u);
    // The line takes the height of its tallest run, 2 * 12.5; alone, "小" would have its baseline
    // at 10 instead of 20.
    EXPECT_FLOAT_EQ(mixed.lines[0].height, 25);
    EXPECT_FLOAT_EQ(mixed.glyphs[0].baseline, 20);
    EXPECT_FLOAT_EQ(mixed.glyphs[1].baseline, 20);
    EXPECT_FLOAT_EQ(mixed.glyphs[1].x, 20);
}

TEST(TextLayoutTest, RichTextOffShowsTagsAndBadUtf8StillLaysOut) {
    FixedMetrics m;
    TextStyle s = Style();
    s.richText = false;
    EXPECT_EQ(Lines(LayoutText("<b>粗</b>", s, 0, 0, m)), "<b>粗</b>");
    // Each undecodable byte becomes one U+FFFD. The lone C3 must not swallow the first byte of
    // "中", and the cut-off sequence at the end gives two marks, one for each byte.
    TextLayout bad = LayoutText("\xff\xc3中\xe4\xb8", Style(), 0, 0, m);
    EXPECT_EQ(Lines(bad), "\xEF\xBF\xBD\xEF\xBF\xBD中\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, DecodesValidAndRejectsOverlongAndSurrogates) {
    EXPECT_EQ(DecodeUtf8("a中𠀀"), U"a中𠀀");
    // Read naively, C0 AF yields 0x2F and the bytes below yield 0xD800; both must be refused
    // although their bit patterns look well formed.
    EXPECT_EQ(DecodeUtf8("\xc0\xaf"), U"\uFFFD\uFFFD");            // overlong '/'
    EXPECT_EQ(DecodeUtf8("\xed\xa0\x80"), U"\uFFFD\uFFFD\uFFFD");  // a surrogate
}

TEST(Utf8, EncodesEachLengthAtItsBoundaries) {
    // The last code point of each byte length and the first of the next.
    for (char32_t cp : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
        // A fresh string for each code point, as AppendUtf8 adds to what is there. An encoder that
        // used a byte too many would produce an overlong form, which DecodeUtf8 rejects, so the
        // round trip catches it.
        std::string bytes;
        AppendUtf8(bytes, cp);
        EXPECT_EQ(DecodeUtf8(bytes), std::u32string(1, cp)) << std::hex << std::uint32_t(cp);
    }
    std::string text = "a";
    AppendUtf8(text, U'中');
    EXPECT_EQ(text, "a中");
}

TEST(RichText, ParsesKnownTagsAndKeepsAnythingElseAsText) {
    struct Span {
        std::string text;
        int size;
        bool bold;
        bool coloured;
        // Compared only when coloured is true; the 0 in uncoloured spans is a filler.
        std::uint32_t rgb;
    };
    struct Case {
        const char* input;
        // Closing a tag restores the enclosing value of its own kind: after the inner </color> "c"
        // is red again, and </b> inside an open size leaves the 20 in force. Neighbours with equal
        // style merge, as in "斜体". A tag with an unusable value stays as text, and so does a
        // closing tag with nothing to close.
        std::vector<Span> spans;
    } cases[] = {
        {"<color=red>红</color>字", {{"红", 10, false, true, 0xE53C3C}, {"字", 10, false, false, 0}}},
        {"<color=#00FF00>绿</color>", {{"绿", 10, false, true, 0x00FF00}}},
        {"<color=\"#0000ff\">蓝</color>", {{"蓝", 10, false, true, 0x0000FF}}},
        {"<color=yellow>黄", {{"黄", 10, false, true, 0xFFFF00}}},  // unclosed: to the end
        {"<b>粗</b>细", {{"粗", 10, true, false, 0}, {"细", 10, false, false, 0}}},
        {"<size=50>大</size>小", {{"大", 50, false, false, 0}, {"小", 10, false, false, 0}}},
        {"<i>斜</i>体", {{"斜体", 10, false, false, 0}}},
        {"<color=red>a<color=#0000FF>b</color>c</color>",
         {{"a", 10, false, true, 0xE53C3C},
          {"b", 10, false, true, 0x0000FF},
          {"c", 10, false, true, 0xE53C3C}}},
        {"<b><size=20>x</b>y</size>", {{"x", 20, true, false, 0}, {"y", 20, false, false, 0}}},
        {"a<b", {{"a<b", 10, false, false, 0}}},
        {"1 < 2 > 0", {{"1 < 2 > 0", 10, false, false, 0}}},
        {"<color=nope>x</color>", {{"<color=nope>x</color>", 10, false, false, 0}}},
        {"<color=00FF00>x", {{"<color=00FF00>x", 10, false, false, 0}}},
        {"<size=0>x</size>", {{"<size=0>x</size>", 10, false, false, 0}}},
        {"<size=1e9>x", {{"<size=1e9>x", 10, false, false, 0}}},
        {"</b>x", {{"</b>x", 10, false, false, 0}}},
        {"<<b>x", {{"<", 10, false, false, 0}, {"x", 10, true, false, 0}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto spans = ParseRichText(c.input, 10, false);
        // Must stop the test on a mismatch, because the loop indexes the expected spans by the
        // actual count.
        ASSERT_EQ(spans.size(), c.spans.size()) << c.input;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto& want = c.spans[i];
            EXPECT_EQ(spans[i].text, want.text) << c.input;
            EXPECT_EQ(spans[i].size, want.size) << c.input;
            EXPECT_EQ(spans[i].bold, want.bold) << c.input;
            ASSERT_EQ(spans[i].hasColour, want.coloured) << c.input;
            if (want.coloured) {
                EXPECT_EQ(spans[i].colour, Hex(want.rgb)) << c.input;
            }
        }
    }
}

TEST(TextLayoutCacheTest, ReusesLayoutsUntilTextStyleOrBoxChanges) {
    FixedMetrics m;
    TextLayoutCache cache(8);
    auto a = cache.Get("能源", Style(), 100, 50, m);
    // Equal handles mean the same stored layout came back, not merely an equal one.
    EXPECT_EQ(cache.Get("能源", Style(), 100, 50, m), a);
    EXPECT_EQ(cache.hits(), 1u);
    TextStyle bold = Style();
    bold.bold = true;
    EXPECT_NE(cache.Get("能源", Style(20), 100, 50, m), a);
    EXPECT_NE(cache.Get("能源", bold, 100, 50, m), a);
    EXPECT_NE(cache.Get("能源", Style(), 90, 50, m), a);
    EXPECT_NE(cache.Get("能源!", Style(), 100, 50, m), a);
    // The first request plus the four variants; a capacity of 8 holds them all, so no miss comes
    // from eviction.
    EXPECT_EQ(cache.misses(), 5u);
}

TEST(TextLayoutCacheTest, EvictsTheLeastRecentlyUsedAndHeldLayoutsSurvive) {
    FixedMetrics m;
    TextLayoutCache cache(2);
    auto first = cache.Get("一", Style(), 0, 0, m);
    cache.Get("二", Style(), 0, 0, m);
    cache.Get("一", Style(), 0, 0, m);  // "一" is now the most recent
    cache.Get("三", Style(), 0, 0, m);  // evicts "二"
    EXPECT_EQ(cache.size(), 2u);
    std::size_t misses = cache.misses();
    // "一" has to be asked for before "二": it is the older of the two entries left, so fetching "二"
    // first would evict it and turn this into a miss.
    cache.Get("一", Style(), 0, 0, m);
    EXPECT_EQ(cache.misses(), misses);
    cache.Get("二", Style(), 0, 0, m);
    EXPECT_EQ(cache.misses(), misses + 1);
    cache.Clear();
    EXPECT_EQ(cache.size(), 0u);
    // The handle keeps its layout alive after the cache has dropped it.
    EXPECT_EQ(Lines(*first), "一");
}

TEST(TextLayoutCacheTest, UnusableSizesAreSanitisedSoKeysStayFindable) {
    FixedMetrics m;
    TextLayoutCache cache(2);
    TextStyle weird = Style();
    weird.lineSpacing = NAN;
    // NaN never equals itself, so a key that stored it raw would miss on each of the five calls.
    for (int i = 0; i < 5; ++i) cache.Get("能源", weird, NAN, INFINITY, m);
    EXPECT_EQ(cache.misses(), 1u);
    EXPECT_EQ(cache.size(), 1u);
    // Five new texts pass through two slots. An entry whose key could not be found again could not
    // be removed, and the size would creep past 2.
    for (int i = 0; i < 5; ++i) cache.Get(std::to_string(i), Style(), NAN, 0, m);  // evictions work
    EXPECT_EQ(cache.size(), 2u);

    TextStyle tiny = Style(-5);
    TextLayout l = LayoutText("ab", tiny, NAN, NAN, m);
    EXPECT_FLOAT_EQ(l.height, 1.25f);  // laid out at size 1
    // A NaN line spacing acts as 1: two lines of 12.5.
    EXPECT_FLOAT_EQ(LayoutText("a\nb", weird, 0, 0, m).height, 25);
}
