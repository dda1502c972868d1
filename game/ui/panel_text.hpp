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

// The last two texts built for a Text and the inputs (as bytes) each was built from: a text that
// goes back and forth between two states (a rate shown as "0" and then again as its value within
// one second) is built once for each. A copy starts empty: a copied panel builds its own texts.
struct ShownText {
    struct Built {
        std::string key, text;
        bool valid = false;
    };
    Built built[2];
    unsigned next = 0;  // the slot the next new text takes
    ShownText() = default;
    ShownText(const ShownText&) {}
    ShownText& operator=(const ShownText&) {
        built[0].valid = built[1].valid = false;
        return *this;
    }
};

// Gives `t` the text build() makes from what `key` holds, building it only when neither of the last
// two texts came from the same key: build must depend on nothing but what `key` holds.
template <class Build>
void SetTextFrom(engine::ui::Text& t, ShownText& shown, std::string_view key, Build&& build) {
    for (const ShownText::Built& b : shown.built)
        if (b.valid && b.key == key) {
            if (t.text() != b.text) t.SetText(b.text);
            return;
        }
    ShownText::Built& b = shown.built[shown.next];
    shown.next ^= 1u;
    b.text = build();
    b.key.assign(key.data(), key.size());
    b.valid = true;
    t.SetText(b.text);
}

// Appends what the text of `n` depends on: its two fields, bit for bit, and the notation setting.
inline void AppendTextKey(std::string& key, const LNumber& n) {
    char bytes[sizeof n.coefficient + sizeof n.magnitude + 1];
    std::memcpy(bytes, &n.coefficient, sizeof n.coefficient);
    std::memcpy(bytes + sizeof n.coefficient, &n.magnitude, sizeof n.magnitude);
    bytes[sizeof bytes - 1] = static_cast<char>(LNumber::GetNotation());
    key.append(bytes, sizeof bytes);
}
