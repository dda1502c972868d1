// The editing state of an input field: UTF-8 text with a caret that only ever sits between whole
// characters, an optional character limit and an optional integer-only filter.
#pragma once

#include <string>
#include <string_view>

namespace engine::ui {

class TextEdit {
  public:
    enum class Content { Standard, IntegerNumber };

    const std::string& text() const { return text_; }
    size_t caret() const { return caret_; }  // byte offset, always at a character boundary
    void SetText(std::string_view t);        // caret to the end; filtered like typed text
    void SetContent(Content c) { content_ = c; }
    Content content() const { return content_; }
    void SetCharacterLimit(int limit) { limit_ = limit; }  // 0: no limit; counted in characters

    // Typed or pasted text at the caret; characters the field does not accept are dropped.
    // Returns true when the text changed.
    bool Insert(std::string_view typed);
    bool Backspace();
    bool Delete();
    void Left();
    void Right();
    void Home() { caret_ = 0; }
    void End() { caret_ = text_.size(); }

    static size_t CountChars(std::string_view s);  // UTF-8 characters; bad bytes count as one each

  private:
    std::string text_;
    size_t caret_ = 0;
    Content content_ = Content::Standard;
    int limit_ = 0;
};

}  // namespace engine::ui
