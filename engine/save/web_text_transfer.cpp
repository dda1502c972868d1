// Clipboard, download and file chooser over short JavaScript snippets. Answers that come later
// (a read clipboard, a picked file) return through the exported gi_web_transfer_* functions.
#include "engine/save/web_text_transfer.hpp"

#include <emscripten.h>

#include <map>
#include <utility>

namespace engine::web {

namespace {

int g_next = 1;
std::map<int, std::function<void(std::string)>> g_clipboardWaiters;
std::map<int, std::function<void(std::optional<std::string>)>> g_fileWaiters;

// clang-format off
EM_JS(int, gi_transfer_copy, (const char* text), {
    var t = UTF8ToString(text);
    // A copy command inside the player's tap works everywhere; the Clipboard API also without one
    // on a secure page. Either is enough.
    var copied = false;
    try {
        var area = document.createElement('textarea');
        area.value = t;
        area.setAttribute('readonly', "");
        area.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0;';
        document.body.appendChild(area);
        area.select();
        copied = document.execCommand('copy');
        document.body.removeChild(area);
    } catch (e) {}
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(t).catch(function(e) { console.warn('clipboard: ' + e); });
        copied = true;
    }
    return copied ? 1 : 0;
});

EM_JS(void, gi_transfer_paste, (int id), {
    function answer(text) {
        var p = giNewString(text || "");
        _gi_web_transfer_clipboard(id, p);
        _free(p);
    }
    if (!navigator.clipboard || !navigator.clipboard.readText) { answer(""); return; }
    navigator.clipboard.readText().then(answer, function(e) {
        console.warn('clipboard: ' + e);
        answer("");
    });
});

// The offered text is also kept in window.giOffered for a driver that cannot reach the downloads.
EM_JS(void, gi_transfer_download, (const char* name, const char* text), {
    var n = UTF8ToString(name), t = UTF8ToString(text);
    window.giOffered = {name: n, text: t};
    var url = URL.createObjectURL(new Blob([t], {type: 'text/plain;charset=utf-8'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = n;
    document.body.appendChild(a);
    a.click();
    document.body.removeChild(a);
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
});

// One chooser element, kept in the page (id gi-file) so a driver can hand it a file.
EM_JS(void, gi_transfer_pick, (int id, double maxBytes), {
    var input = document.getElementById('gi-file');
    if (!input) {
        input = document.createElement('input');
        input.type = 'file';
        input.id = 'gi-file';
        input.accept = '.txt,text/plain';
        input.style.cssText = 'position:fixed;left:-9999px;top:0;';
        document.body.appendChild(input);
    }
    function answer(ok, text) {
        input.onchange = input.oncancel = null;
        input.giPending = 0;
        var p = giNewString(text);
        _gi_web_transfer_file(id, ok, p);
        _free(p);
    }
    // A chooser closed without a word (older browsers have no cancel event): that request gets
    // nothing when the next one starts.
    if (input.giPending) {
        var none = giNewString("");
        _gi_web_transfer_file(input.giPending, 0, none);
        _free(none);
    }
    input.giPending = id;
    input.value = "";
    input.oncancel = function() { answer(0, ""); };
    input.onchange = function() {
        var f = input.files && input.files[0];
        if (!f) { answer(0, ""); return; }
        if (f.size > maxBytes) { answer(0, ""); return; }
        f.text().then(function(t) { answer(1, t); }, function() { answer(0, ""); });
    };
    input.click();
});
// clang-format on

}  // namespace

bool PageTextTransfer::SetClipboardText(const std::string& text) {
    return gi_transfer_copy(text.c_str()) != 0;
}

void PageTextTransfer::GetClipboardText(std::function<void(std::string)> done) {
    int id = g_next++;
    g_clipboardWaiters.emplace(id, std::move(done));
    gi_transfer_paste(id);
}

std::string PageTextTransfer::OfferFile(const std::string& name, const std::string& text) {
    gi_transfer_download(name.c_str(), text.c_str());
    return "浏览器的下载文件夹（" + name + "）";
}

void PageTextTransfer::PickFile(const std::string&, size_t maxBytes,
                                std::function<void(std::optional<std::string>)> done) {
    int id = g_next++;
    g_fileWaiters.emplace(id, std::move(done));
    gi_transfer_pick(id, static_cast<double>(maxBytes));
}

}  // namespace engine::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void gi_web_transfer_clipboard(int id, const char* text) {
    auto it = engine::web::g_clipboardWaiters.find(id);
    if (it == engine::web::g_clipboardWaiters.end()) return;
    auto done = std::move(it->second);
    engine::web::g_clipboardWaiters.erase(it);
    done(text);
}

EMSCRIPTEN_KEEPALIVE void gi_web_transfer_file(int id, int ok, const char* text) {
    auto it = engine::web::g_fileWaiters.find(id);
    if (it == engine::web::g_fileWaiters.end()) return;
    auto done = std::move(it->second);
    engine::web::g_fileWaiters.erase(it);
    if (ok)
        done(std::string(text));
    else
        done(std::nullopt);
}
}
