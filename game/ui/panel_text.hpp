// The one-line text setter the panels share: the Text control `name` of `panel` gets `text`; a
// missing control is logged by Fun_Get控件 and skipped. And for texts rewritten every second: a
// text rebuilt only when the inputs it is built from have changed.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "engine/ui/widgets.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/ui/panel_base.hpp"

inline void SetText(Mod_ui基类& panel, const std::string& name, const std::string& text) {
    if (auto* t = panel.Fun_Get控件<engine::ui::Text>(name)) t->SetText(text);
}

// What a Text was last given and the inputs (as bytes) it was built from. A copy starts empty: a
// copied panel builds its own texts.
struct ShownText {
    std::string key;
    std::string text;
    bool valid = false;
    ShownText() = default;
    ShownText(const ShownText&) {}
    ShownText& operator=(const ShownText&) {
        valid = false;
        return *this;
    }
};

// Gives `t` the text build() makes, unless it still shows what build() made from the same `key`:
// build must depend on nothing but what `key` holds.
template <class Build>
void SetTextFrom(engine::ui::Text& t, ShownText& shown, std::string_view key, Build&& build) {
    if (shown.valid && shown.key == key && t.text() == shown.text) return;
    shown.text = build();
    t.SetText(shown.text);
    shown.key.assign(key.data(), key.size());
    shown.valid = true;
}

// Appends what the text of `n` depends on: its two fields, bit for bit, and the notation setting.
inline void AppendTextKey(std::string& key, const LNumber& n) {
    char bytes[sizeof n.coefficient + sizeof n.magnitude + 1];
    std::memcpy(bytes, &n.coefficient, sizeof n.coefficient);
    std::memcpy(bytes + sizeof n.coefficient, &n.magnitude, sizeof n.magnitude);
    bytes[sizeof bytes - 1] = static_cast<char>(LNumber::GetNotation());
    key.append(bytes, sizeof bytes);
}
