// Text layout: rich-text parsing (<color=red>, <color=#RRGGBB>, <b>, <size=N>), line breaking
// that breaks Chinese between any two characters and Latin only at spaces, nine alignments, line
// spacing and the preferred height, plus a cache so a label is laid out again only when its text,
// style or box changes. Pure maths over a FontMetrics; the renderers draw the result.
//
// Index:
//   FontMetrics, FixedMetrics     glyph advances and line heights (real font / fixed test font)
//   TextAnchor, TextStyle         how a text is set
//   TextSpan, ParseRichText       rich text split into styled runs
//   PlacedGlyph, TextLine, TextLayout, LayoutText
//   TextLayoutCache               laid-out texts by text + style + box + font
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/theme.hpp"

namespace engine::render {

// Sizes are pixels of the font at `pixelSize`; a layout is in the same units.
class FontMetrics {
  public:
    virtual ~FontMetrics() = default;
    virtual float Advance(char32_t cp, int pixelSize, bool bold) = 0;
    virtual float LineHeight(int pixelSize) = 0;  // baseline to baseline
    virtual float Ascent(int pixelSize) = 0;      // top of the line to the baseline
    virtual std::uint64_t FontId() const = 0;     // tells fonts apart in caches
};

// A predictable font for tests and the null backend: wide (CJK) characters are one em, everything
// else half an em (bold adds a tenth), lines are 1.25 em with the baseline at 1 em.
class FixedMetrics : public FontMetrics {
  public:
    float Advance(char32_t cp, int pixelSize, bool bold) override;
    float LineHeight(int pixelSize) override { return pixelSize * 1.25f; }
    float Ascent(int pixelSize) override { return static_cast<float>(pixelSize); }
    std::uint64_t FontId() const override { return 1; }
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

struct TextStyle {
    int fontSize = 34;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;  // multiplies every line's height
    bool wrap = true;       // off: only "\n" starts a new line
    bool richText = true;   // off: tags are plain text
    bool bold = false;
    float sizeScale = 1;  // multiplies <size=N>: a text laid out at scale x fontSize scales its tags too
    friend bool operator==(const TextStyle& a, const TextStyle& b) {
        return a.fontSize == b.fontSize && a.alignment == b.alignment && a.lineSpacing == b.lineSpacing &&
               a.wrap == b.wrap && a.richText == b.richText && a.bold == b.bold && a.sizeScale == b.sizeScale;
    }
};

// One run of text that shares a style. hasColour false: the caller's colour applies.
struct TextSpan {
    std::string text;  // UTF-8
    int size = 0;
    bool bold = false;
    bool hasColour = false;
    engine::ui::Colour colour{};
};

// Splits rich text into runs. Tags nest; a closing tag ends the innermost open tag of its kind;
// anything that is not a well-formed known tag (or a closing tag with nothing open) stays text.
// <size=N> takes whole numbers 1..1000, multiplied by tagScale and rounded; <i> is accepted and
// drawn upright.
std::vector<TextSpan> ParseRichText(std::string_view text, int baseSize, bool baseBold, float tagScale = 1);

// Decodes UTF-8; every malformed byte becomes U+FFFD, so any input lays out.
std::u32string DecodeUtf8(std::string_view text);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp);
// True for characters set one em wide that a line may break before or after (CJK ideographs,
// kana, hangul, CJK and full-width punctuation).
bool IsWideChar(char32_t cp);

struct PlacedGlyph {
    char32_t codepoint = 0;
    float x = 0;         // pen position, relative to the box's left edge
    float baseline = 0;  // relative to the box's top edge
    float advance = 0;
    int size = 0;
    bool bold = false;
    bool hasColour = false;
    engine::ui::Colour colour{};
};

struct TextLine {
    float top = 0;  // relative to the box's top edge
    float width = 0;
    float height = 0;
    float ascent = 0;
    std::size_t first = 0;  // index of the line's first glyph in TextLayout::glyphs
    std::size_t count = 0;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;  // spaces that end a wrapped line are dropped
    std::vector<TextLine> lines;
    float width = 0;   // the widest line
    float height = 0;  // preferred height: the sum of the line heights
};

// Lays text out in a box of boxWidth x boxHeight (the height only places the lines vertically;
// text taller than the box overflows it). A box width of zero or less never wraps.
TextLayout LayoutText(std::string_view text, const TextStyle& style, float boxWidth, float boxHeight,
                      FontMetrics& metrics);

// Recently used layouts; a hit costs one hash of the text. Layouts are shared, so a caller may
// hold one while the cache evicts it.
class TextLayoutCache {
  public:
    explicit TextLayoutCache(std::size_t capacity = 1024) : capacity_(capacity == 0 ? 1 : capacity) {}
    std::shared_ptr<const TextLayout> Get(std::string_view text, const TextStyle& style, float boxWidth,
                                          float boxHeight, FontMetrics& metrics);
    std::size_t size() const { return entries_.size(); }
    std::size_t hits() const { return hits_; }
    std::size_t misses() const { return misses_; }
    void Clear();

  private:
    struct Key {
        std::string text;
        TextStyle style;
        float boxWidth, boxHeight;
        std::uint64_t font;
        friend bool operator==(const Key& a, const Key& b) {
            return a.font == b.font && a.boxWidth == b.boxWidth && a.boxHeight == b.boxHeight &&
                   a.style == b.style && a.text == b.text;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    using Entry = std::pair<Key, std::shared_ptr<const TextLayout>>;
    std::size_t capacity_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    std::size_t hits_ = 0, misses_ = 0;
};

}  // namespace engine::render
