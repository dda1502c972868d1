// The game in a browser tab (the emscripten build). Shape as the desktop entry: options (from the
// page address: ?server= ?seed= ?fixed-dt= ?clock-offset= ?script= ?script-url= ?profile=) ->
// engine services -> the save store (IndexedDB, one tab at a time) -> renderer, sound, input ->
// the scene -> the frame loop on requestAnimationFrame, or the script one command per turn of the
// page's event loop -> quit: saves flushed, the page reloads to the entry.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/web_audio.hpp"
#include "engine/automation/runner.hpp"
#include "engine/automation/script.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/http.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/web_http.hpp"
#include "engine/platform/web_page.hpp"
#include "engine/render/web_canvas_renderer.hpp"
#include "engine/save/save.hpp"
#include "engine/save/web_text_transfer.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/tween.hpp"
#include "engine/time/wall_clock.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/ui/web_input.hpp"
#include "game/app/client_config.hpp"
#include "game/app/game_start.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/app/time_away.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/colonization.hpp"
#include "game/ui/popups.hpp"

#ifndef GI_VERSION
#define GI_VERSION "0"
#endif

namespace {

namespace fs = std::filesystem;
namespace ui = engine::ui;
namespace rd = engine::render;
using engine::automation::Options;

constexpr rd::Colour kLetterbox{5, 8, 16, 255};
constexpr const char* kAssetRoot = "/assets";  // packed into the page's data file
constexpr const char* kSaveRoot = "/save";

Options g_options;
std::string g_profile;
std::unique_ptr<rd::CanvasRenderer> g_renderer;
engine::FrameClock g_clock = engine::FrameClock::Real();
bool g_layoutDeferred = false;  // a scripted wait's frames skip the layout pass
bool g_hidden = false;
double g_hiddenAt = 0;  // wall-clock time the page was hidden
bool g_scripted = false;
bool g_automation = false;  // ?automation=1: window.giRun and window.giLocate for a driver
double g_lastInput = 0, g_lastFrame = 0;
std::uint64_t g_shown = 0;  // fingerprint of the picture on the canvas; 0 = must draw

double Now() {
    return emscripten_get_now() / 1000.0;
}

// clang-format off
// The first picture replaces the loading text; its time is kept for the start-up figure.
EM_JS(void, gi_page_first_frame, (), {
    window.giFirstFrame = performance.now();
    if (Module.giFirstFrameDrawn) Module.giFirstFrameDrawn();
    var loading = document.getElementById('gi-loading');
    if (loading) loading.style.display = 'none';
});
// clang-format on

void Draw() {
    static bool first = true;
    g_renderer->BeginFrame(kLetterbox);
    ui::DrawUi(*g_renderer);
    g_renderer->EndFrame();
    if (first) {
        first = false;
        gi_page_first_frame();
    }
}

// --- Script output: every line to the console and to window.giScript.lines ---------------------

// clang-format off
EM_JS(void, gi_script_line, (const char* text, int error), {
    var s = window.giScript = window.giScript || {lines: []};
    var line = UTF8ToString(text);
    s.lines.push(line);
    if (error) console.error(line); else console.log(line);
});

EM_JS(void, gi_script_reset, (), { window.giScript = {lines: []}; });

EM_JS(void, gi_script_exit, (int status), {
    var s = window.giScript = window.giScript || {lines: []};
    var line = 'script exit ' + status;
    s.lines.push(line);
    console.log(line);
    s.exit = status;
});
// clang-format on

class LineBuffer : public std::streambuf {
  public:
    explicit LineBuffer(bool error) : error_(error) {}
    ~LineBuffer() override { Flush(); }
    void Flush() {
        if (!line_.empty()) gi_script_line(line_.c_str(), error_ ? 1 : 0);
        line_.clear();
    }

  protected:
    int overflow(int c) override {
        if (c == '\n') {
            gi_script_line(line_.c_str(), error_ ? 1 : 0);
            line_.clear();
        } else if (c != EOF) {
            line_ += static_cast<char>(c);
        }
        return c;
    }

  private:
    bool error_;
    std::string line_;
};

LineBuffer g_outBuffer(false), g_errBuffer(true);
std::ostream g_out(&g_outBuffer), g_err(&g_errBuffer);
std::vector<engine::automation::Command> g_commands;
std::unique_ptr<engine::automation::Runner> g_runner;

bool g_liveRun = false;  // a script run through window.giRun inside a game being played

void FinishScript(int status) {
    g_outBuffer.Flush();
    g_errBuffer.Flush();
    Draw();
    if (g_liveRun) {
        g_liveRun = false;
        g_shown = 0;
        engine::web::FlushSaveStore([status] { gi_script_exit(status); });
        emscripten_resume_main_loop();
        return;
    }
    engine::NotifyApplicationQuit();
    // The exit line comes once the saves are in the page's database: a driver may reload then.
    engine::web::FlushSaveStore([status] { gi_script_exit(status); });
}

// Runs commands until a slice of the page's time is used, or at once after a command that left a
// request waiting for its answer (which arrives only when the page's event loop turns).
void ScriptTurn(void*) {
    double start = Now();
    while (g_runner->Step()) {
        if (g_runner->quitRequested()) break;
        if (engine::HttpRequestsInFlight() > 0 || g_runner->Waiting() || Now() - start > 0.012) {
            if (Now() - g_lastFrame > 0.1) {  // someone watching sees the game move
                Draw();
                g_lastFrame = Now();
            }
            emscripten_async_call(ScriptTurn, nullptr, 0);
            return;
        }
    }
    FinishScript(g_runner->Status());
}

void StartScript(const std::string& text) {
    gi_script_reset();
    auto parsed = engine::automation::ParseScript(text);
    if (!parsed.ok()) {
        g_err << "galaxy-idle: script: " << parsed.error << "\n";
        g_errBuffer.Flush();
        gi_script_exit(engine::automation::kScriptError);
        return;
    }
    g_commands = std::move(parsed.commands);
    const double dt = g_options.fixedDt > 0 ? g_options.fixedDt : 1.0 / 60;
    engine::automation::Hooks hooks = CommonScriptHooks(&g_layoutDeferred);
    hooks.screenshot = [](const std::string& file) {
        Draw();
        return g_renderer->SaveScreenshot(file);
    };
    g_runner = std::make_unique<engine::automation::Runner>(hooks, dt, g_out, g_err);
    g_runner->Begin(g_commands);
    emscripten_async_call(ScriptTurn, nullptr, 0);
}

// clang-format off
// With ?automation=1 a driver can run script text inside the game being played (between real
// taps) and ask where an object is on the page, to tap it for real.
EM_JS(void, gi_page_automation_api, (), {
    window.giRun = function(text) {
        var p = giNewString(text);
        _gi_web_run(p);
        _free(p);
    };
    window.giShiftClock = function(seconds) { _gi_web_shift_clock(seconds); };
    window.giControls = function() {
        var r = _gi_web_controls();
        var out = UTF8ToString(r);
        _free(r);
        return JSON.parse(out);
    };
    window.giLocate = function(path) {
        var p = giNewString(path);
        var r = _gi_web_locate(p);
        _free(p);
        var out = UTF8ToString(r);
        _free(r);
        return JSON.parse(out);
    };
});
// clang-format on

// --- Play: one frame per animation frame, fewer when nothing moves ---------------------------

void Quit() {
    emscripten_cancel_main_loop();
    engine::NotifyApplicationQuit();
    engine::web::ShowPageMessage("游戏已退出，可以关闭此页面。");
    engine::web::FlushSaveStore([] { engine::web::ReloadPage(); });
}

// clang-format off
// With ?automation=1 every played frame is recorded for the frame-work figures: when it ran
// (performance.now()), the milliseconds of game work since the frame before (input handlers, the
// step, drawing), whether it drew, and how many textures the renderer had made by then.
EM_JS(void, gi_page_frame_record, (double work, int drew, double textures, double painted), {
    var f = window.giFrames = window.giFrames || [];
    if (f.length >= 20000) f.splice(0, 10000);
    f.push([performance.now(), work, drew, textures, painted]);
});
// clang-format on

bool g_calm = false;
void SetCalm(bool calm) {
    if (calm == g_calm) return;
    g_calm = calm;
    if (calm)
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, 1000 / 15);
    else
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

void PlayFrame() {
    if (engine::QuitRequested()) return Quit();
    if (g_hidden) return;
    if (g_renderer->FitToPage()) g_shown = 0;
    double now = Now();
    // A screen without input or animation only shows timers ticking: 15 frames a second do.
    bool idle = now - g_lastInput > 2 && engine::tweens::Kit().ActiveCount() == 0 &&
                !ui::EventSystem::Get().focused();
    if (idle && now - g_lastFrame < 1.0 / 15 - 0.002) return;
    // Calm frames come from a timer: an animation-frame request 60 times a second keeps the
    // browser composing frames even when nothing is drawn. Input brings the animation frames back.
    SetCalm(idle);
    g_lastFrame = now;
    const double start = emscripten_get_now();
    engine::RunFrame(g_clock.NextStep());
    std::uint64_t picture = ui::DrawSignature(*g_renderer);
    const bool drew = picture != g_shown;
    if (drew) {
        Draw();
        g_shown = picture;
    }
    const double input = ui::TakeInputWorkMs();
    if (g_automation)
        gi_page_frame_record(input + emscripten_get_now() - start, drew ? 1 : 0,
                             static_cast<double>(g_renderer->TexturesCreated()),
                             drew ? g_renderer->LastPaintedShare() : 0.0);
}

// --- A new version, persistent storage ------------------------------------------------------

// clang-format off
EM_JS(int, gi_page_update_waiting, (), { return Module.giUpdateWaiting ? 1 : 0; });
EM_JS(void, gi_page_game_started, (), { Module.giGameStarted = true; });
// The waiting service worker takes over; the page reloads once it controls the page.
EM_JS(void, gi_page_take_update, (), {
    var reg = Module.giWorker;
    if (!reg || !reg.waiting) { location.reload(); return; }
    navigator.serviceWorker.addEventListener('controllerchange', function() { location.reload(); });
    reg.waiting.postMessage('take-over');
});
// Asks once that the browser keep the site's storage (the save) when space runs short.
EM_JS(void, gi_page_persist_storage, (), {
    if (!navigator.storage || !navigator.storage.persist || Module.giPersistAsked) return;
    Module.giPersistAsked = true;
    navigator.storage.persisted().then(function(already) {
        return already || navigator.storage.persist();
    }).then(function(granted) {
        window.giPersisted = granted;
        console.info('storage: ' + (granted ? 'kept (persistent)' : 'the browser may clear it when space runs short'));
    }, function(e) { console.warn('storage: ' + e); });
});
// clang-format on

bool g_updateAsked = false;

// A new build is installed beside the running one: the player decides when it takes over. The
// reload comes only after the whole game is saved and the copy is in the page's database.
void AskUpdate() {
    if (g_updateAsked || g_scripted || !g_renderer) return;
    g_updateAsked = true;
    Mod_确定框::GetInstance().Fun_确定框_普通(
        "发现新版本，是否重新载入？",
        [] {
            if (const auto& saveAll = engine::automation::SaveAllHandler()) saveAll();
            engine::web::FlushSaveStore([] { gi_page_take_update(); });
        },
        false);
}

// The save is worth keeping once the first planet is colonised: from the save after that on, the
// browser is asked not to clear the site's storage.
void MaybeAskPersistence() {
    static bool asked = false;
    if (asked) return;
    const Zdy_殖民数据& c = Date_殖民数据::GetInstance().殖民数据;
    if (c.殖民ID == 0 && c.已殖民次数 == 0) return;
    asked = true;
    gi_page_persist_storage();
}

// --- Start-up --------------------------------------------------------------------------------

// clang-format off
// The game's log lines in the browser's console at their level: a line that tells what happened
// is information, not a warning.
EM_JS(void, gi_console_line, (int level, const char* text), {
    var line = UTF8ToString(text);
    if (level === 2) console.error(line); else if (level === 1) console.warn(line); else console.info(line);
});
// clang-format on

void StartGame(const std::string& storeError, const std::string& script) {
    if (!storeError.empty())
        engine::Log(engine::LogLevel::Error, "save store: " + storeError + " (playing without saved state)");
    LoadClientConfig(engine::DataFolder());
    InstallGame(g_options.ads);
    // Every durable save reaches the page's database: a closed tab loses at most the last save-all.
    engine::save::SetDurableHook([] {
        engine::web::FlushSaveStore();
        if (!g_scripted) MaybeAskPersistence();
    });

    std::string error;
    g_renderer = rd::CanvasRenderer::Create(&error);
    if (!g_renderer) {
        engine::web::ShowPageMessage("无法启动游戏：" + error);
        return;
    }
    ui::SetTextMetrics(&g_renderer->Metrics());
    ConnectGameEvents(&g_layoutDeferred);
    ui::ConnectWebInput([] { return ui::FitFor(*g_renderer); },
                        [] {
                            g_lastInput = Now();
                            if (!g_scripted && !g_liveRun) SetCalm(false);
                        });
    if (!g_scripted) {
        std::string note;
        engine::audio::SetDevice(engine::audio::CreateAudio(&note));
        engine::Log(note);
    }
    // An outside site opens in a new tab only after the player agrees: leaving the game for
    // another site is never a surprise.
    engine::SetUrlLauncher([](const std::string& url) {
        if (!engine::IsOpenableUrl(url)) return false;
        Mod_确定框::GetInstance().Fun_确定框_普通(
            "即将在新标签页中打开外部网站：\n" + url + "\n是否继续？",
            [url] { engine::web::OpenInNewTab(url); }, false);
        return true;
    });
    // Save export and import: the page's clipboard, a download and a file chooser.
    engine::SetTextTransfer(std::make_unique<engine::web::PageTextTransfer>());
    engine::web::OnVisibilityChange([](bool hidden) {
        if (hidden == g_hidden) return;
        g_hidden = hidden;
        if (g_scripted) return;  // a script pauses and resumes by its own commands
        engine::audio::Device().PauseAll(hidden);
        engine::NotifyApplicationPause(hidden);  // the game saves on pause; the store flushes
        // A hidden page gets no frames: the time away is made up on return.
        if (hidden)
            g_hiddenAt = engine::WallClock::Now();
        else
            Fun_补回离开时间(engine::WallClock::Now() - g_hiddenAt);
        g_shown = 0;
    });

    if (g_automation) gi_page_automation_api();
    std::string scene = g_options.scene.empty() ? "Entry" : g_options.scene;
    if (!engine::LoadScene(scene)) {
        engine::web::ShowPageMessage("无法载入场景 " + scene);
        if (g_scripted) gi_script_exit(engine::automation::kScriptError);
        return;
    }
    if (g_scripted) {
        StartScript(script);
        return;
    }
    g_clock =
        g_options.fixedDt > 0 ? engine::FrameClock::Fixed(g_options.fixedDt) : engine::FrameClock::Real();
    g_lastInput = Now();
    emscripten_set_main_loop(PlayFrame, 0, 0);
    gi_page_game_started();
    if (gi_page_update_waiting()) AskUpdate();
}

}  // namespace

extern "C" {

// The wall clock moved on by `seconds` (?automation=1: window.giShiftClock), as if that much time
// had passed.
EMSCRIPTEN_KEEPALIVE void gi_web_shift_clock(double seconds) {
    if (g_automation) engine::WallClock::Shift(seconds);
}

// Every control a tap reaches on the screen as it is (buttons, toggles, sliders, input fields that
// are shown, interactable and not covered), as JSON: its path and its box in CSS pixels (x, y, w,
// h). The size figures of bench/web_figures.py read it.
EMSCRIPTEN_KEEPALIVE char* gi_web_controls() {
    nlohmann::json list = nlohmann::json::array();
    if (g_renderer) {
        ui::RunLayout();
        ui::CanvasFit fit = ui::FitFor(*g_renderer);
        const double dpr = g_renderer->PixelsPerCssPixel();
        std::vector<engine::GameObject*> todo = engine::Roots();
        while (!todo.empty()) {
            engine::GameObject* go = todo.back();
            todo.pop_back();
            if (!go->activeInHierarchy()) continue;
            for (std::size_t i = 0; i < go->childCount(); ++i) todo.push_back(go->GetChild(i));
            auto* control = go->GetComponent<ui::Selectable>();
            if (!control || dynamic_cast<ui::ScrollRect*>(control) || !control->IsInteractable()) continue;
            if (!ui::ProbeClick(go).ok) continue;
            ui::Rect box = fit.ToWindow(ui::WorldRectOf(go));
            list.push_back({{"path", go->path()},
                            {"x", box.x / dpr},
                            {"y", box.y / dpr},
                            {"w", box.w / dpr},
                            {"h", box.h / dpr}});
        }
    }
    std::string out = list.dump();
    char* p = static_cast<char*>(malloc(out.size() + 1));
    std::memcpy(p, out.c_str(), out.size() + 1);
    return p;
}

// The page's service worker has a new version waiting.
EMSCRIPTEN_KEEPALIVE void gi_web_update_ready() {
    AskUpdate();
}

EMSCRIPTEN_KEEPALIVE void gi_web_run(const char* text) {
    if (g_scripted || g_liveRun || !g_renderer) {
        gi_script_reset();
        gi_script_line("a script is running already (or the game has not started)", 1);
        gi_script_exit(engine::automation::kScriptError);
        return;
    }
    g_liveRun = true;
    emscripten_pause_main_loop();
    StartScript(text);
}

// One whole frame of the game as the page plays it (a step of 1/60 s, then drawing), in
// milliseconds: the measure of the browser build's frame cost (bench/web_figures.py). With `whole`
// the frame paints the whole canvas, as if everything on it had changed.
EMSCRIPTEN_KEEPALIVE double gi_web_timed_frame(int whole) {
    if (!g_renderer) return -1;
    double start = emscripten_get_now();
    if (whole) g_renderer->RepaintAll();
    engine::RunFrame(1.0 / 60);
    Draw();
    return emscripten_get_now() - start;
}

// Paints the frame on the canvas again whole and counts the pixels that changed: 0 when the
// partial repaints of the frames before left the canvas as a whole repaint would (a test's check).
EMSCRIPTEN_KEEPALIVE int gi_web_repaint_check() {
    return g_renderer ? static_cast<int>(g_renderer->RepaintCheck()) : -1;
}

// Where the object at `path` is on the page, in CSS pixels, as JSON: the centre of its box (x, y),
// and the point a tap would hit (tapX, tapY) or why a tap could not reach it (error).
EMSCRIPTEN_KEEPALIVE char* gi_web_locate(const char* path) {
    nlohmann::json j = nlohmann::json::object();
    engine::GameObject* go = g_renderer ? engine::GameObject::FindInWorld(path) : nullptr;
    if (!go) {
        j["error"] = "no active object there";
    } else {
        ui::RunLayout();
        ui::CanvasFit fit = ui::FitFor(*g_renderer);
        double dpr = g_renderer->PixelsPerCssPixel();
        ui::Rect box = fit.ToWindow(ui::WorldRectOf(go));
        j["x"] = (box.x + box.w / 2) / dpr;
        j["y"] = (box.y + box.h / 2) / dpr;
        ui::ClickProbe probe = ui::ProbeClick(go);
        if (probe.ok) {
            ui::Vec2 px = fit.ToWindow(probe.point);
            j["tapX"] = px.x / dpr;
            j["tapY"] = px.y / dpr;
        } else {
            j["error"] = probe.reason;
        }
    }
    std::string out = j.dump();
    char* p = static_cast<char*>(malloc(out.size() + 1));
    std::memcpy(p, out.c_str(), out.size() + 1);
    return p;
}
}

namespace {

bool PlainProfile(const std::string& p) {
    if (p.empty() || p.size() > 32) return false;
    for (char c : p)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

void OpenStoreThenStart(std::string script) {
    engine::web::OpenSaveStore(engine::DataFolder().string(), g_profile,
                               [script = std::move(script)](std::string error) { StartGame(error, script); });
}

}  // namespace

int main() {
    // The page address's options, checked by the desktop's option parser.
    auto query = engine::web::PageQuery();
    std::vector<std::string> args{"galaxy-idle"};
    for (const char* name : {"server", "seed", "fixed-dt", "clock-offset", "scene", "ads"})
        if (auto it = query.find(name); it != query.end()) {
            args.push_back(std::string("--") + name);
            args.push_back(it->second);
        }
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    g_options = engine::automation::ParseOptions(static_cast<int>(argv.size()), argv.data());
    if (!g_options.error.empty()) {
        engine::web::ShowPageMessage("地址参数有误：" + g_options.error);
        std::fprintf(stderr, "galaxy-idle: %s\n", g_options.error.c_str());
        if (query.count("script") || query.count("script-url")) {
            g_scripted = true;
            gi_script_exit(engine::automation::kScriptError);
        }
        return 0;
    }
    g_automation = query.count("automation") && query["automation"] == "1";
    g_profile = "default";
    if (auto it = query.find("profile"); it != query.end()) {
        if (!PlainProfile(it->second)) {
            engine::web::ShowPageMessage("地址参数有误：profile 只能由字母、数字、- 和 _ 组成");
            return 0;
        }
        g_profile = it->second;
    }

    engine::SetLogSink([](engine::LogLevel level, const std::string& line) {
        gi_console_line(static_cast<int>(level), line.c_str());
    });
    engine::SetAppVersion(GI_VERSION);
    engine::SetPlatformName("web");
    // Online services: the page's own server unless the address names another.
    engine::SetServerBaseUrl(g_options.server.empty() ? engine::web::PageOrigin() : g_options.server);
    engine::SetDataFolder(g_profile == "default" ? fs::path(kSaveRoot) : fs::path(kSaveRoot) / g_profile);
    if (g_options.clockOffset != 0)
        engine::WallClock::SetOffset(static_cast<std::int64_t>(g_options.clockOffset));
    if (g_options.seed) Mod_方法::SetRandomSeed(*g_options.seed);
    engine::assets::SetRoot(kAssetRoot);
    engine::Log(std::string("galaxy-idle ") + GI_VERSION + " starting (web)");

    if (auto it = query.find("script"); it != query.end()) {
        g_scripted = true;
        OpenStoreThenStart(it->second);
    } else if (auto url = query.find("script-url"); url != query.end()) {
        g_scripted = true;
        engine::web::FetchText(url->second, [name = url->second](bool ok, std::string text) {
            if (!ok) {
                g_err << "galaxy-idle: cannot read script " << name << ": " << text << "\n";
                g_errBuffer.Flush();
                gi_script_exit(engine::automation::kScriptError);
                return;
            }
            OpenStoreThenStart(std::move(text));
        });
    } else {
        OpenStoreThenStart({});
    }
    return 0;  // the page keeps the game running
}
