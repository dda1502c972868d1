// Caret movement and filtering of typed text for input fields.
#include "engine/ui/text_edit.hpp"

namespace engine::ui {

namespace {
// Edits UTF-8 text with the caret held as a byte offset. Text enters only through Insert, which
// drops malformed bytes, so the stored text is well formed and the caret moves can find character
// boundaries by skipping continuation bytes. Backspace and Delete let Left and Right find the
// other end of the character, then erase between the two. A new limit or content filter affects
// later insertions, not text already held.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 character at s[i], or 0 when the bytes there are not one.
size_t CharLen(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A stray
    // continuation byte matches nothing and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) return 0;
    return n;
}
}  // namespace

size_t TextEdit::CountChars(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        size_t len = CharLen(s, i);
        // Stepping one byte over a bad one keeps the loop moving.
        i += len ? len : 1;
    }
    return n;
}

void TextEdit::SetText(std::string_view t) {
    text_.clear();
    caret_ = 0;
    Insert(t);
}

bool TextEdit::Insert(std::string_view typed) {
    std::string accepted;
    size_t have = CountChars(text_);
    for (size_t i = 0; i < typed.size();) {
        size_t len = CharLen(typed, i);
        if (len == 0) {  // malformed byte: skip it
            ++i;
            continue;
        }
        std::string_view ch = typed.substr(i, len);
        i += len;
        // Control characters vanish, so pasted lines are joined together.
        if (ch == "\n" || ch == "\r" || ch == "\t" || static_cast<unsigned char>(ch[0]) < 0x20) continue;
        if (content_ == Content::IntegerNumber) {
            bool digit = ch[0] >= '0' && ch[0] <= '9';
            // A minus sign only as the very first character of the field.
            bool minus = ch == "-" && caret_ == 0 && accepted.empty() && (text_.empty() || text_[0] != '-');
            if (!digit && !minus) continue;
        }
        // Only accepted characters count: with a limit of 5 and "abc" held, pasting "defg" inserts
        // "de" and drops the rest.
        if (limit_ > 0 && have >= static_cast<size_t>(limit_)) break;
        accepted += ch;
        ++have;
    }
    if (accepted.empty()) return false;
    text_.insert(caret_, accepted);
    caret_ += accepted.size();
    return true;
}

// With "aé" and the caret at 3, one step lands on é's second byte, so the loop goes on to 1.
void TextEdit::Left() {
    if (caret_ == 0) return;
    --caret_;
    while (caret_ > 0 && IsContinuation(static_cast<unsigned char>(text_[caret_]))) --caret_;
}

void TextEdit::Right() {
    if (caret_ >= text_.size()) return;
    ++caret_;
    while (caret_ < text_.size() && IsContinuation(static_cast<unsigned char>(text_[caret_]))) ++caret_;
}

bool TextEdit::Backspace() {
    if (caret_ == 0) return false;
    size_t end = caret_;
    Left();
    text_.erase(caret_, end - caret_);
    return true;
}

bool TextEdit::Delete() {
    if (caret_ >= text_.size()) return false;
    size_t start = caret_;
    Right();
    text_.erase(start, caret_ - start);
    // Right moved the caret only to measure the character; it returns to where the erased bytes
    // began.
    caret_ = start;
    return true;
}

}  // namespace engine::ui
