// Rich-text parsing, line breaking and alignment of laid-out text, and the layout cache.
#include "engine/render/text_layout.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>

namespace engine::render {

using engine::ui::Colour;

// Each branch writes a lead byte holding the top bits, then six bits per continuation byte. U+4E07
// (万) takes the three-byte branch and becomes E4 B8 87. The value is encoded as given, with no
// check for surrogates or for the upper limit, so a caller passes a real character.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A bad sequence costs one U+FFFD and one byte, and decoding resumes at the very next byte, so
// damage never swallows the valid text after it. A string cut off after E4 B8 therefore ends in
// two U+FFFD.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character,
        // such as a stray continuation byte.
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // The length test comes before the continuation bytes are read, which keeps s[i + k]
        // inside the view.
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by sequence length. C0 80 decodes to 0, below the two-byte minimum of
        // 0x80, so it is rejected and its two bytes give two U+FFFD.
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// This decides two things at once: which characters FixedMetrics gives a full em, and where
// CanBreakBetween lets a line break without a space. Changing a range moves both.
bool IsWideChar(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// At 20 px a wide character advances 20 and a narrow one 10; bold adds 2 to either.
float FixedMetrics::Advance(char32_t cp, int pixelSize, bool bold) {
    float em = static_cast<float>(pixelSize);
    float w = IsWideChar(cp) ? em : em * 0.5f;
    return bold ? w + em * 0.1f : w;
}

// ---------------------------------------------------------------------------------------------
// Rich text

namespace {

std::optional<Colour> RichColour(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // Also catches a quoted empty value, since the quotes are already gone.
    if (v.empty()) return std::nullopt;
    // Only "#RRGGBB[AA]" and colour names: a bare hex word is not a colour in rich text.
    if (v.front() != '#' && v.size() >= 6) {
        bool allHex = std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit((unsigned char)c); });
        if (allHex) return std::nullopt;
    }
    // ParseColour has the first word; the table below only adds names it returned nothing for,
    // matched exactly and in lower case.
    if (auto c = engine::ui::ParseColour(v)) return c;
    static constexpr std::pair<std::string_view, Colour> kExtra[] = {
        {"blue", engine::ui::Hex(0x0000FF)},   {"green", engine::ui::Hex(0x008000)},
        {"lime", engine::ui::Hex(0x00FF00)},   {"yellow", engine::ui::Hex(0xFFFF00)},
        {"cyan", engine::ui::Hex(0x00FFFF)},   {"magenta", engine::ui::Hex(0xFF00FF)},
        {"grey", engine::ui::Hex(0x808080)},   {"gray", engine::ui::Hex(0x808080)},
        {"purple", engine::ui::Hex(0x800080)}, {"brown", engine::ui::Hex(0xA52A2A)},
    };
    for (const auto& [name, c] : kExtra)
        if (name == v) return c;
    return std::nullopt;
}

// One entry of the stack of tags in force. The colour matters only for Colour_ and the size only
// for Size. Italic changes no span, but is kept so that its closing tag finds a partner and is not
// shown as text.
struct OpenTag {
    enum Kind { Colour_, Bold, Size, Italic } kind;
    Colour colour{};
    int size = 0;
};

}  // namespace

// Text collects in `pending` for as long as the open tags stay the same, and flush turns it into a
// span just before they change. Tags left unclosed apply to the end of the text, and anything not
// recognised as a tag stays visible as text. Empty input gives no spans.
std::vector<TextSpan> ParseRichText(std::string_view text, int baseSize, bool baseBold, float tagScale) {
    // Written as a negated comparison so that NaN fails it too.
    if (!(tagScale > 0) || !std::isfinite(tagScale)) tagScale = 1;
    std::vector<TextSpan> spans;
    std::vector<OpenTag> open;
    std::string pending;

    auto current = [&] {
        TextSpan s;
        s.size = baseSize;
        s.bold = baseBold;
        // Walks from the oldest tag to the newest, so the innermost colour or size wins. Bold can
        // only be switched on: no tag undoes baseBold.
        for (const auto& t : open) {
            if (t.kind == OpenTag::Colour_) s.hasColour = true, s.colour = t.colour;
            if (t.kind == OpenTag::Bold) s.bold = true;
            if (t.kind == OpenTag::Size) s.size = t.size;
        }
        return s;
    };
    auto flush = [&] {
        if (pending.empty()) return;
        TextSpan s = current();
        s.text = std::move(pending);
        pending.clear();
        if (!spans.empty()) {
            TextSpan& last = spans.back();
            // Neighbours that look the same are joined, so "a<b></b>b" gives one span "ab". The
            // colour is compared only when the spans have one.
            if (last.size == s.size && last.bold == s.bold && last.hasColour == s.hasColour &&
                (!s.hasColour || last.colour == s.colour)) {
                last.text += s.text;
                return;
            }
        }
        spans.push_back(std::move(s));
    };

    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            pending += text[i++];
            continue;
        }
        std::size_t end = text.find('>', i + 1);
        if (end == std::string_view::npos) {
            pending += text.substr(i);
            break;
        }
        std::string_view tag = text.substr(i + 1, end - i - 1);
        std::optional<OpenTag> opened;
        // -1 means no closing tag, because the kinds themselves start at 0.
        int closing = -1;
        if (tag == "b")
            opened = OpenTag{OpenTag::Bold};
        else if (tag == "i")
            opened = OpenTag{OpenTag::Italic};
        else if (tag.substr(0, 6) == "color=") {
            // An unknown colour leaves `opened` empty, so the tag is shown as written.
            if (auto c = RichColour(tag.substr(6))) opened = OpenTag{OpenTag::Colour_, *c};
        } else if (tag.substr(0, 5) == "size=") {
            std::string_view v = tag.substr(5);
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            int n = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The whole value must be a number from 1 to 1000, so "<size=120%>" stays text. Only
            // tag sizes are scaled, not baseSize: 35 at a scale of 0.5 is 17.5 and rounds to 18.
            if (ec == std::errc() && p == v.data() + v.size() && n >= 1 && n <= 1000)
                opened = OpenTag{
                    OpenTag::Size, {}, std::clamp(static_cast<int>(std::lround(n * tagScale)), 1, 1000)};
        } else if (tag == "/b")
            closing = OpenTag::Bold;
        else if (tag == "/i")
            closing = OpenTag::Italic;
        else if (tag == "/color")
            closing = OpenTag::Colour_;
        else if (tag == "/size")
            closing = OpenTag::Size;

        if (opened) {
            flush();
            open.push_back(*opened);
        } else if (closing >= 0) {
            // Closes the innermost tag of that kind even when others were opened after it: in
            // "<b><color=red>x</b>y" the y is no longer bold but still red.
            auto it =
                std::find_if(open.rbegin(), open.rend(), [&](const OpenTag& t) { return t.kind == closing; });
            if (it == open.rend()) {
                pending += text.substr(i, end - i + 1);
            } else {
                // Flushing has to come before the erase, as the pending text still belongs to the
                // tag being closed.
                flush();
                // A reverse iterator's base() lies one element past the one it refers to, hence
                // the step with next.
                open.erase(std::next(it).base());
            }
        } else {
            // Skipping just the '<' lets a real tag right behind it count: "<<b>x" shows "<" and
            // then a bold x.
            pending += '<';  // not a tag: the '<' is text and scanning resumes right after it
            ++i;
            continue;
        }
        i = end + 1;
    }
    flush();
    return spans;
}

// ---------------------------------------------------------------------------------------------
// Line breaking and placement

namespace {

// Characters that may not start a line; they stay with what precedes them.
bool NoBreakBefore(char32_t c) {
    static constexpr std::u32string_view kClosing = U"，。、；：？！）】」』》〉〕］｝”’…—·,.;:?!)]}%％/";
    return kClosing.find(c) != std::u32string_view::npos;
}

// Characters that may not end a line, so an opening bracket moves down with its content.
bool NoBreakAfter(char32_t c) {
    static constexpr std::u32string_view kOpening = U"（【「『《〈〔［｛“‘([{";
    return kOpening.find(c) != std::u32string_view::npos;
}

// The ideographic space 0x3000 counts as well. A newline does not, since it ends a paragraph
// instead.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// May a line break between a and b (b starting the new line)?
// The large-number unit names that follow a number's digits ("1.23万", "5亿").
bool IsNumberUnit(char32_t c) {
    static constexpr std::u32string_view kUnits = U"万亿兆京垓秭穰沟涧正载极";
    return kUnits.find(c) != std::u32string_view::npos;
}

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// The prohibitions come first and so override both spaces and wide characters. In a run of spaces
// only the position after the last one is a break. Two narrow characters never separate here,
// which keeps words and numbers whole.
bool CanBreakBetween(char32_t a, char32_t b) {
    if (NoBreakBefore(b) || NoBreakAfter(a)) return false;
    if (IsDigit(a) && IsNumberUnit(b)) return false;  // a number stays whole with its unit
    if (IsSpace(a)) return !IsSpace(b);
    return IsWideChar(a) || IsWideChar(b);
}

// One decoded character with its advance measured once, so line breaking and placement work from
// the same widths.
struct Item {
    char32_t cp;
    float advance;
    int size;
    bool bold;
    bool hasColour;
    Colour colour;
};

constexpr float kFit = 0.01f;  // tolerance so a box exactly as wide as its text keeps one line

}  // namespace

namespace {
// Sizes and spacing that cannot be laid out become the nearest sensible ones.
TextStyle Sanitised(TextStyle s) {
    // Cleaning a style twice changes nothing, so the cache can clean its key first and LayoutText
    // can still clean for direct callers.
    s.fontSize = std::clamp(s.fontSize, 1, 1000);
    if (!std::isfinite(s.lineSpacing)) s.lineSpacing = 1;
    if (!(s.sizeScale > 0) || !std::isfinite(s.sizeScale)) s.sizeScale = 1;
    return s;
}
}  // namespace

// Text becomes spans, then measured items, then lines filled greedily paragraph by paragraph from
// the top left; alignment shifts the finished lines at the end. A box width of 0 or less means no
// wrapping.
TextLayout LayoutText(std::string_view text, const TextStyle& rawStyle, float boxWidth, float boxHeight,
                      FontMetrics& metrics) {
    const TextStyle style = Sanitised(rawStyle);
    if (!std::isfinite(boxWidth)) boxWidth = 0;
    if (!std::isfinite(boxHeight)) boxHeight = 0;
    std::vector<TextSpan> spans;
    if (style.richText) {
        spans = ParseRichText(text, style.fontSize, style.bold, style.sizeScale);
    } else {
        spans.push_back(TextSpan{std::string(text), style.fontSize, style.bold, false, {}});
    }
    std::vector<Item> items;
    items.reserve(text.size());
    for (const auto& s : spans)
        for (char32_t cp : DecodeUtf8(s.text)) {
            // Dropping '\r' makes "\r\n" a single line break.
            if (cp == U'\r') continue;
            // The newline stays as an item of no width, because its size sets the height of a
            // blank line.
            float adv = cp == U'\n' ? 0 : metrics.Advance(cp, s.size, s.bold);
            items.push_back(Item{cp, adv, s.size, s.bold, s.hasColour, s.colour});
        }

    const bool wrap = style.wrap && boxWidth > 0;
    TextLayout out;
    float y = 0;
    auto emitLine = [&](std::size_t from, std::size_t to, int emptySize) {
        // Spaces at the end of a line take no room.
        std::size_t last = to;
        while (last > from && IsSpace(items[last - 1].cp)) --last;
        TextLine line;
        line.top = y;
        line.first = out.glyphs.size();
        float asc = 0, lh = 0;
        for (std::size_t k = from; k < to; ++k) {
            // The tallest item sets the line, and all its glyphs share one baseline, so mixed
            // sizes line up at the bottom.
            asc = std::max(asc, metrics.Ascent(items[k].size));
            lh = std::max(lh, metrics.LineHeight(items[k].size));
        }
        if (from == to) {
            asc = metrics.Ascent(emptySize);
            lh = metrics.LineHeight(emptySize);
        }
        float x = 0;
        for (std::size_t k = from; k < to; ++k) {
            const Item& it = items[k];
            // With wrapping, trailing spaces get no glyph. Without it they are placed but still
            // left out of line.width, so they do not shift aligned text.
            if (k >= last && wrap) break;
            out.glyphs.push_back(
                PlacedGlyph{it.cp, x, 0, it.advance, it.size, it.bold, it.hasColour, it.colour});
            x += it.advance;
            if (k < last) line.width = x;
        }
        line.count = out.glyphs.size() - line.first;
        line.ascent = asc;
        line.height = lh * style.lineSpacing;
        for (std::size_t k = line.first; k < out.glyphs.size(); ++k) out.glyphs[k].baseline = y + asc;
        y += line.height;
        out.width = std::max(out.width, line.width);
        out.lines.push_back(line);
    };

    std::size_t i = 0;
    // Runs at least once, so empty text still yields one blank line of the style's height.
    while (true) {
        // One paragraph: items[i, end).
        std::size_t end = i;
        while (end < items.size() && items[end].cp != U'\n') ++end;
        // The last item's size serves the blank line after a trailing newline, where no item is
        // left to ask.
        int paraSize =
            end < items.size() ? items[end].size : (items.empty() ? style.fontSize : items.back().size);
        if (i == end) {
            emitLine(i, i, i < items.size() ? items[i].size : paraSize);
        } else {
            std::size_t start = i;
            while (start < end) {
                float w = 0;
                std::size_t k = start, breakAt = start;  // breakAt: last place the line may end
                for (; k < end; ++k) {
                    // Recorded before the width test, so a break right in front of the overflowing
                    // character counts. With FixedMetrics at 20 px and a box of 50, "升级5亿"
                    // overflows at 亿; no break is allowed between 5 and 亿, so the lines are "升级"
                    // and "5亿".
                    if (k > start && CanBreakBetween(items[k - 1].cp, items[k].cp)) breakAt = k;
                    // k > start puts at least one character on each line, so the loop advances
                    // even when a glyph is wider than the box. Spaces never overflow; they hang
                    // past the edge.
                    if (wrap && k > start && !IsSpace(items[k].cp) && w + items[k].advance > boxWidth + kFit)
                        break;
                    w += items[k].advance;
                }
                if (k >= end) {
                    emitLine(start, end, paraSize);
                    break;
                }
                std::size_t cut = breakAt > start ? breakAt : k;  // no break point: split the word
                emitLine(start, cut, paraSize);
                // Spaces at the cut are skipped below, while those opening a paragraph stay as
                // indentation.
                start = cut;
                while (start < end && IsSpace(items[start].cp)) ++start;
            }
        }
        // A newline as the last item does not stop here, so "a\n" gets a second, blank line.
        if (end >= items.size()) break;
        i = end + 1;
    }
    out.height = y;

    // Alignment.
    int a = static_cast<int>(style.alignment);
    // Relies on the alignment values running row by row, three to a row: 4 gives column 1 and row
    // 1, the centre.
    int col = a % 3, row = a / 3;
    // Text taller than the box gives a negative shift: 140 in a box of 100 moves up 20 when
    // centred and 40 at the bottom.
    float dy = row == 0 ? 0 : row == 1 ? (boxHeight - out.height) / 2 : boxHeight - out.height;
    for (auto& line : out.lines) {
        // Without a box width, lines align against the widest one.
        float avail = boxWidth > 0 ? boxWidth : out.width;
        float dx = col == 0 ? 0 : col == 1 ? (avail - line.width) / 2 : avail - line.width;
        line.top += dy;
        for (std::size_t k = line.first; k < line.first + line.count; ++k) {
            out.glyphs[k].x += dx;
            out.glyphs[k].baseline += dy;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Cache

std::size_t TextLayoutCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>()(k.text);
    // The result depends on the order of mixing, so equal fields, such as the width and height of
    // a square box, do not cancel out as with a plain XOR.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int>()(k.style.fontSize));
    mix(std::hash<float>()(k.boxWidth));
    mix(std::hash<float>()(k.boxHeight));
    // The flags sit above the alignment's four bits; a new flag needs a bit of its own.
    mix(static_cast<std::size_t>(k.style.alignment) | (k.style.wrap << 4) | (k.style.richText << 5) |
        (k.style.bold << 6));
    mix(std::hash<float>()(k.style.lineSpacing));
    mix(std::hash<float>()(k.style.sizeScale));
    // With the font in the key, a layout measured with another font is not returned.
    mix(std::hash<std::uint64_t>()(k.font));
    return h;
}

// entries_ is a list with the latest used in front, and index_ maps each key to its list node;
// both must change together. The shared pointer keeps a layout alive for its holder after
// eviction.
std::shared_ptr<const TextLayout> TextLayoutCache::Get(std::string_view text, const TextStyle& style,
                                                       float boxWidth, float boxHeight,
                                                       FontMetrics& metrics) {
    // NaN never equals itself: such a key could never be found again nor evicted.
    TextStyle clean = Sanitised(style);
    Key key{std::string(text), clean, std::isfinite(boxWidth) ? boxWidth : 0,
            std::isfinite(boxHeight) ? boxHeight : 0, metrics.FontId()};
    if (auto it = index_.find(key); it != index_.end()) {
        ++hits_;
        // Splicing moves the node without invalidating iterators, so index_ needs no update.
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->second;
    }
    ++misses_;
    auto layout =
        std::make_shared<const TextLayout>(LayoutText(text, clean, key.boxWidth, key.boxHeight, metrics));
    entries_.emplace_front(key, layout);
    // The key is moved only now, after the list has taken its copy.
    index_.emplace(std::move(key), entries_.begin());
    while (entries_.size() > capacity_) {
        // The index entry goes first, since its key is read from the list node that pop_back
        // destroys.
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
    return layout;
}

// Layouts still held by callers survive, and the hit and miss counts carry on.
void TextLayoutCache::Clear() {
    entries_.clear();
    index_.clear();
}

}  // namespace engine::render
