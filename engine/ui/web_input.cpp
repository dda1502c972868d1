// Page events to UI input. The page calls in through the exported gi_web_* functions; each event
// is dispatched at once, inside the browser's event handler, so that what needs a user gesture (a
// phone keyboard for a focused field, sound) happens while the browser still counts one.
#include "engine/ui/web_input.hpp"

#include <emscripten.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/scene.hpp"
#include "engine/platform/web_page.hpp"
#include "engine/ui/event_system.hpp"

namespace engine::ui {

namespace {

std::function<CanvasFit()> g_fit;
std::function<void()> g_onInput;
double g_inputWork = 0;  // ms spent handling input since the frame loop last asked
Vec2 g_last{-1, -1};
float g_mouseDragThreshold = -1;

void Done() {
    EventSystem::Get().Dispatch();
    if (g_onInput) g_onInput();
}

// Times one handled event from its first line to the end of its dispatch.
struct InputTimer {
    double start = emscripten_get_now();
    ~InputTimer() { g_inputWork += emscripten_get_now() - start; }
};

Vec2 ToCanvas(float x, float y) {
    CanvasFit fit = g_fit ? g_fit() : CanvasFit{};
    return fit.ToCanvas({x, y});
}

// clang-format off
EM_JS(void, gi_input_listen, (), {
    var canvas = document.getElementById('canvas');
    // The hidden field that takes typed text (and brings up a phone's keyboard).
    var field = document.createElement('input');
    field.id = 'gi-text';
    field.type = 'text';
    field.autocomplete = 'off';
    field.setAttribute('autocapitalize', 'off');
    field.setAttribute('aria-hidden', 'true');
    field.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;opacity:0;' +
                          'font-size:16px;border:0;padding:0;pointer-events:none;';
    document.body.appendChild(field);
    Module.giTextField = field;
    var composing = false;
    function sendText(text) {
        if (!text) return;
        var n = lengthBytesUTF8(text) + 1, p = _malloc(n);
        stringToUTF8(text, p, n);
        _gi_web_text(p);
        _free(p);
    }
    field.addEventListener('compositionstart', function() { composing = true; });
    field.addEventListener('compositionend', function(e) {
        composing = false;
        sendText(e.data);
        field.value = "";
    });
    field.addEventListener('input', function(e) {
        if (composing || e.isComposing) return;
        sendText(field.value);
        field.value = "";
    });
    // Pointer positions in the canvas's backing-store pixels.
    function at(e) {
        var r = canvas.getBoundingClientRect();
        var sx = r.width > 0 ? canvas.width / r.width : 1, sy = r.height > 0 ? canvas.height / r.height : 1;
        return [(e.clientX - r.left) * sx, (e.clientY - r.top) * sy];
    }
    var active = null;  // the pointer that pressed, while it is down
    canvas.addEventListener('pointerdown', function(e) {
        if (!e.isPrimary || (e.pointerType === 'mouse' && e.button !== 0)) return;
        active = e.pointerId;
        try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
        var p = at(e);
        _gi_web_pointer(0, p[0], p[1], e.pointerType === 'mouse' ? 0 : 1);
        e.preventDefault();
    });
    canvas.addEventListener('pointermove', function(e) {
        if (!e.isPrimary) return;
        if (active !== null && e.pointerId !== active) return;
        var p = at(e);
        _gi_web_pointer(1, p[0], p[1], e.pointerType === 'mouse' ? 0 : 1);
    });
    function up(e) {
        if (e.pointerId !== active) return;
        active = null;
        var p = at(e);
        _gi_web_pointer(2, p[0], p[1], e.pointerType === 'mouse' ? 0 : 1);
        e.preventDefault();
    }
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
    canvas.addEventListener('wheel', function(e) {
        // Steps like a mouse wheel's notches: positive scrolls up.
        var unit = e.deltaMode === 1 ? 3 : (e.deltaMode === 2 ? 0.1 : 100);
        var p = at(e);
        _gi_web_wheel(p[0], p[1], -e.deltaX / unit, -e.deltaY / unit);
        e.preventDefault();
    }, {passive: false});
    canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    // The event system's key list: the editing keys, Esc, then the game's shortcuts.
    var keys = {Backspace: 0, Delete: 1, ArrowLeft: 2, ArrowRight: 3, Home: 4, End: 5, Enter: 6, Escape: 7};
    var shortcuts = {' ': 8, '1': 9, '2': 10, '3': 11, '4': 12, '5': 13, '6': 14, '7': 15, '8': 16};
    window.addEventListener('keydown', function(e) {
        if (e.isComposing) return;
        var typing = document.activeElement === field;
        var k = keys[e.key];
        if ((e.ctrlKey || e.metaKey) && (e.key === 's' || e.key === 'S')) {
            e.preventDefault();  // the game saves, not the browser
            if (!typing) _gi_web_key(17);
            return;
        }
        if (k === undefined && !e.ctrlKey && !e.metaKey && !e.altKey && !typing) k = shortcuts[e.key];
        if (k === undefined) return;
        // Editing keys matter only while the field is focused (Enter also presses a box's default
        // button); while typing, a space or a digit is text.
        if (k < 7 && k !== 6 && !typing) return;
        _gi_web_key(k);
        e.preventDefault();
    });
    // A phone's back button (and the browser's) walks the page's history. While the player plays,
    // one entry of the game's own stands in front of the page, so that back closes the topmost box
    // or window as Esc does; with nothing left to close, back leaves the page as it always would.
    // The entry is pushed after a tap or a key: browsers skip entries no gesture made.
    var armed = !!(history.state && history.state.giBack);  // a reload stays on the entry
    function arm() {
        if (armed) return;
        armed = true;
        try { history.pushState({giBack: 1}, ""); } catch (err) { armed = false; }
    }
    window.addEventListener('popstate', function() {
        if (!armed) return;
        armed = false;
        if (_gi_web_back()) arm(); else history.back();
    });
    ['pointerup', 'keydown'].forEach(function(type) { window.addEventListener(type, arm, true); });
    var gestured = false;
    function gesture() {
        if (gestured) return;
        gestured = true;
        _gi_web_gesture();
    }
    ['pointerup', 'touchend', 'keydown', 'click'].forEach(function(type) {
        window.addEventListener(type, gesture, true);
    });
});

EM_JS(void, gi_input_focus_text, (int on), {
    var f = Module.giTextField;
    if (!f) return;
    if (on) {
        f.value = "";
        f.focus({preventScroll: true});
    } else {
        f.blur();
    }
});
// clang-format on

}  // namespace

void ConnectWebInput(std::function<CanvasFit()> fit, std::function<void()> onInput) {
    g_fit = std::move(fit);
    g_onInput = std::move(onInput);
    EventSystem::Get().onTextInputWanted = [](bool on) { gi_input_focus_text(on ? 1 : 0); };
    gi_input_listen();
}

double TakeInputWorkMs() {
    return std::exchange(g_inputWork, 0.0);
}

}  // namespace engine::ui

using engine::ui::EventSystem;

extern "C" {

// kind: 0 down, 1 move, 2 up. A finger moves a little while it taps: touch presses become drags
// only past three times the mouse's distance.
EMSCRIPTEN_KEEPALIVE void gi_web_pointer(int kind, float x, float y, int touch) {
    engine::ui::InputTimer timer;
    auto& es = EventSystem::Get();
    if (engine::ui::g_mouseDragThreshold < 0) engine::ui::g_mouseDragThreshold = es.dragThreshold;
    engine::ui::g_last = engine::ui::ToCanvas(x, y);
    if (kind == 0) {
        es.dragThreshold = engine::ui::g_mouseDragThreshold * (touch ? 3.f : 1.f);
        es.PointerMove(engine::ui::g_last);
        es.PointerDown(engine::ui::g_last);
    } else if (kind == 1) {
        es.PointerMove(engine::ui::g_last);
    } else {
        es.PointerUp(engine::ui::g_last);
    }
    engine::ui::Done();
}

EMSCRIPTEN_KEEPALIVE void gi_web_wheel(float x, float y, float dx, float dy) {
    engine::ui::InputTimer timer;
    EventSystem::Get().Wheel(engine::ui::ToCanvas(x, y), {dx, dy});
    engine::ui::Done();
}

EMSCRIPTEN_KEEPALIVE void gi_web_key(int key) {
    engine::ui::InputTimer timer;
    EventSystem::Get().KeyDown(static_cast<EventSystem::Key>(key));
    engine::ui::Done();
}

EMSCRIPTEN_KEEPALIVE void gi_web_text(const char* utf8) {
    engine::ui::InputTimer timer;
    EventSystem::Get().TextInput(utf8);
    engine::ui::Done();
}

// The back button: a focused field lets go of the keyboard, else the Esc handler closes the
// topmost box or window. 1 when something closed (the page stays), 0 when there was nothing.
EMSCRIPTEN_KEEPALIVE int gi_web_back() {
    auto& es = EventSystem::Get();
    es.Dispatch();                // what came before the back press happens first
    engine::SceneLoadsWait wait;  // as for any other input
    bool closed = false;
    if (es.focused()) {
        es.SetFocus(nullptr);
        closed = true;
    } else if (es.escapeHandler) {
        closed = es.escapeHandler();
    }
    engine::ui::Done();
    return closed ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void gi_web_gesture() {
    engine::web::NoteGesture();
}
}
