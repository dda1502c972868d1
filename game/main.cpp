// The game binary: a window on the desktop, or headless for tests and scripted checks.
// Shape: parse options -> set up engine services -> open the renderer -> load the scene ->
// loop (input, frame, draw) or play the script -> quit notifications -> exit status.
#include <SDL.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/automation/runner.hpp"
#include "engine/automation/script.hpp"
#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/http.hpp"
#include "engine/platform/log.hpp"
#include "engine/render/frame_pacing.hpp"
#include "engine/render/sdl_renderer.hpp"
#include "engine/save/save.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/time/tween.hpp"
#include "engine/time/wall_clock.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/sdl_input.hpp"
#include "engine/ui/sdl_text_transfer.hpp"
#include "engine/ui/ui_draw.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/client_config.hpp"
#include "game/app/game_start.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/managers.hpp"

#ifndef GI_ASSET_DIR
#define GI_ASSET_DIR "assets"
#endif
#ifndef GI_VERSION
#define GI_VERSION "0"
#endif

namespace {

namespace fs = std::filesystem;
namespace ui = engine::ui;
namespace rd = engine::render;
using engine::automation::Options;

constexpr rd::Colour kLetterbox{5, 8, 16, 255};
constexpr int kAlreadyRunning = 3;            // exit status: another game holds the data folder
constexpr rd::SizeI kHeadlessSize{540, 960};  // half the reference: crisp enough, quick to write

volatile std::sig_atomic_t g_stop = 0;
// True while a scripted wait fast-forwards the game: its frames skip the layout pass.
bool g_layoutDeferred = false;
void OnSignal(int) {
    g_stop = 1;
}

fs::path AssetDir() {
    if (const char* env = std::getenv("GI_ASSET_DIR"); env && *env) return env;
    return GI_ASSET_DIR;
}

// Which scene opens: the game's own once it exists, else the toolkit's demo.
std::string FirstScene() {
    for (const char* name : {"Entry", "Game"})
        if (fs::exists(engine::assets::Root() / "Scenes" / (std::string(name) + ".json"))) return name;
    return "Demo";
}

std::string ReadScript(const std::string& path, std::string* error) {
    if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read script " + path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Frame work times in milliseconds: the first frame (it lays out and rasterises the whole
// screen) on its own, then counts per power-of-two bucket, the slowest, the total.
struct FrameStats {
    static constexpr double kEdges[] = {1, 2, 4, 8, 16, 33};
    long counts[std::size(kEdges) + 1] = {};
    double first = -1, max = 0;
    long frames = 0;
    void Add(double ms) {
        if (first < 0) {
            first = ms;
            return;
        }
        std::size_t b = 0;
        while (b < std::size(kEdges) && ms >= kEdges[b]) ++b;
        ++counts[b];
        if (ms > max) max = ms;
        ++frames;
    }
    void Write(const char* file) const {
        std::ofstream out(file);
        out << "first_frame_ms " << first << "\nframes_after_it " << frames << "\nmax_ms " << max << "\n";
        for (std::size_t b = 0; b <= std::size(kEdges); ++b) {
            out << (b == 0 ? 0.0 : kEdges[b - 1]) << "-";
            if (b < std::size(kEdges)) out << kEdges[b];
            out << " ms " << counts[b] << "\n";
        }
    }
};

void Draw(rd::Renderer& r) {
    r.BeginFrame(kLetterbox);
    ui::DrawUi(r);
}

int RunWindow(rd::SdlRenderer& r, const Options& o) {
    ui::ConnectSdlTextInput();
    auto& events = ui::EventSystem::Get();
    // --fixed-dt in a window: every frame advances the game by that step (a slowed or sped-up run).
    engine::FrameClock clock =
        o.fixedDt > 0 ? engine::FrameClock::Fixed(o.fixedDt) : engine::FrameClock::Real();
    rd::WindowActivity activity;
    rd::FramePacer pacer;
    // After a while without input or animation the screen only shows timers ticking: draw it at
    // a calm rate. Input or a running tween brings the full rate back at once.
    rd::FramePacer calm(rd::FramePacer::Rates{15, 15, 5});
    double lastInput = 0;
    std::uint64_t shown = 0;              // fingerprint of the picture on screen; 0 = must draw
    std::vector<rd::NotedDraw> onScreen;  // the calls the kept picture was drawn by; none = draw all
    auto seconds = [] {
        return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency();
    };
    // GI_FRAME_STATS=FILE: a histogram of each frame's work (events, game, drawing; not the wait
    // for the next frame's slot) is written to FILE when the window closes (bench/frame_times.sh).
    const char* statsFile = std::getenv("GI_FRAME_STATS");
    FrameStats stats;
    // GI_FRAME_LOG=FILE: one line per frame, written when the window closes: its start (ms since
    // the first frame), its work (ms), whether it drew, whether input arrived, and how many
    // textures the renderer had made by then (bench/tap_frames.sh).
    const char* logFile = std::getenv("GI_FRAME_LOG");
    std::vector<std::array<double, 5>> frameLog;
    const double loopStart = seconds();
    while (!engine::QuitRequested() && !g_stop) {
        const double frameStart = seconds();
        bool input = false, drew = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) engine::RequestQuit();
            if (e.type == SDL_WINDOWEVENT) {
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    shown = 0;
                    onScreen.clear();
                }
                bool wasMinimised = activity.minimised;
                rd::ApplyWindowEvent(activity, e);
                if (activity.minimised != wasMinimised) engine::NotifyApplicationPause(activity.minimised);
            }
            int ww = 0, wh = 0;
            SDL_GetWindowSize(r.window(), &ww, &wh);
            rd::SizeI px = r.OutputSize();
            float ppp = ww > 0 ? static_cast<float>(px.w) / static_cast<float>(ww) : 1.f;
            if (ui::HandleSdlInput(e, r.window(), ui::FitFor(r), ppp)) {
                lastInput = seconds();
                input = true;
            }
        }
        engine::RunFrame(clock.NextStep());
        if (!rd::FramePacer::ShouldDraw(activity)) {
            shown = 0;
            onScreen.clear();
        } else if (r.KeepsPicture()) {
            // The picture stays in the window's surface. When the tree's fingerprint moved, the
            // frame's draw calls are noted first, and only the area where they differ from those
            // that drew the picture on screen is drawn and presented.
            const std::uint64_t now = ui::DrawSignature(r);
            if (now != shown || onScreen.empty()) {
                r.BeginNoting();
                ui::DrawUi(r);
                std::vector<rd::NotedDraw> calls = r.EndNoting();
                if (auto area = rd::ChangedArea(onScreen, calls, r.OutputSize())) {
                    r.BeginFrameIn(kLetterbox, *area);
                    ui::DrawUi(r);
                    r.EndFrame();
                    drew = true;
                }
                onScreen = std::move(calls);
                shown = now;
            }
        } else {
            // Unchanged pictures are neither drawn nor presented: an idle screen costs a tree walk.
            std::uint64_t now = ui::DrawSignature(r);
            if (now != shown) {
                Draw(r);
                r.EndFrame();
                shown = now;
                drew = true;
            }
        }
        // An idle screen must not burn a core: wait for the next frame's slot or an event.
        // The cap holds even with vsync: some displays (Xvfb, remote desktops) do not pace.
        double now = seconds();
        if (statsFile) stats.Add((now - frameStart) * 1000);
        if (logFile && frameLog.size() < 1000000)
            frameLog.push_back({(frameStart - loopStart) * 1000, (now - frameStart) * 1000, drew ? 1.0 : 0.0,
                                input ? 1.0 : 0.0, static_cast<double>(r.TexturesCreated())});
        bool idle = now - lastInput > 2 && engine::tweens::Kit().ActiveCount() == 0 && !events.focused();
        double wait = idle ? calm.NextDelay(now, activity, false) : pacer.NextDelay(now, activity, false);
        if (wait > 0) rd::FramePacer::WaitFor(wait);
    }
    if (statsFile) stats.Write(statsFile);
    if (logFile) {
        std::ofstream out(logFile);
        for (const auto& f : frameLog)
            out << f[0] << ' ' << f[1] << ' ' << f[2] << ' ' << f[3] << ' ' << f[4] << '\n';
    }
    return 0;
}

int RunHeadless(rd::SdlRenderer& r, const Options& o) {
    const double dt = o.fixedDt > 0 ? o.fixedDt : 1.0 / 60;
    if (o.script.empty()) {
        // No script: play in real time until asked to stop.
        engine::FrameClock clock = engine::FrameClock::Fixed(dt);
        while (!engine::QuitRequested() && !g_stop) {
            engine::RunFrame(clock.NextStep());
            SDL_Delay(static_cast<Uint32>(dt * 1000));
        }
        return 0;
    }
    std::string error;
    std::string text = ReadScript(o.script, &error);
    if (!error.empty()) {
        std::cerr << "galaxy-idle: " << error << "\n";
        return engine::automation::kScriptError;
    }
    auto parsed = engine::automation::ParseScript(text);
    if (!parsed.ok()) {
        std::cerr << "galaxy-idle: " << o.script << ": " << parsed.error << "\n";
        return engine::automation::kScriptError;
    }
    engine::automation::Hooks hooks = CommonScriptHooks(&g_layoutDeferred);
    hooks.screenshot = [&r](const std::string& file) {
        Draw(r);
        r.EndFrame();
        std::error_code ec;
        fs::path parent = fs::path(file).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        return r.SaveScreenshot(file);
    };
    engine::automation::Runner runner(hooks, dt, std::cout, std::cerr);
    int status = runner.Run(parsed.commands);
    std::cout.flush();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = engine::automation::ParseOptions(argc, argv);
    if (!o.error.empty()) {
        std::cerr << "galaxy-idle: " << o.error << "\n" << engine::automation::UsageText();
        return engine::automation::kScriptError;
    }
    if (o.help) {
        std::cout << engine::automation::UsageText();
        return 0;
    }
    if (o.version) {
        std::cout << "galaxy-idle " << GI_VERSION << "\n";
        return 0;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Engine services.
    engine::SetAppVersion(GI_VERSION);
    if (!o.platform.empty()) engine::SetPlatformName(o.platform);
    engine::SetDeveloperMode(o.dev);
    if (!o.server.empty()) engine::SetServerBaseUrl(o.server);
    if (o.httpTimeout > 0) engine::SetHttpTotalTimeout(o.httpTimeout);
    if (!o.dataDir.empty()) engine::SetDataFolder(o.dataDir);
    std::error_code ec;
    fs::create_directories(engine::DataFolder(), ec);
    // One game per data folder: a second one would overwrite the first one's progress. It says so
    // and ends before writing anything (not even its log).
    if (!engine::save::LockFolder(engine::DataFolder())) {
        const char* text = "银河放置已经在这个存档位置运行，请先关闭另一个游戏窗口。";
        std::cerr << "galaxy-idle: " << text << " (" << engine::DataFolder().string() << ")\n";
        if (!o.headless) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "银河放置", text, nullptr);
        return kAlreadyRunning;
    }
    engine::SetLogFile(engine::DataFolder() / "game.log");
    LoadClientConfig(engine::DataFolder());  // after --server, which it does not override
    if (o.clockOffset != 0) engine::WallClock::SetOffset(static_cast<std::int64_t>(o.clockOffset));
    // Held still while the scene loads (the saves compare their times with it), let go at the
    // first frame.
    if (o.clockAt) engine::WallClock::Freeze(*o.clockAt);
    if (o.seed) Mod_方法::SetRandomSeed(*o.seed);
    engine::assets::SetRoot(AssetDir());
    InstallGame(o.ads);
    // Frames never wait for the disk. GI_SYNC_SAVES=1 keeps every disk step on the main thread (to
    // compare frame times against).
    const char* sync = std::getenv("GI_SYNC_SAVES");
    engine::save::SetBackgroundWriter(!(sync && std::string_view(sync) == "1"));
    // Test hook for bench/hung_disk.sh: from GI_TEST_HUNG_DISK seconds after start, every file
    // write the writer thread begins blocks for good, as on a disk that no longer answers.
    if (const char* hang = std::getenv("GI_TEST_HUNG_DISK")) {
        const auto from = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::atof(hang)));
        engine::save::SetBeforeWriteForTest([from](const fs::path&) {
            while (std::chrono::steady_clock::now() >= from)
                std::this_thread::sleep_for(std::chrono::hours(1));
        });
    }
    engine::Log(std::string("galaxy-idle ") + GI_VERSION + " starting (" + engine::PlatformName() +
                (o.headless ? ", headless)" : ")"));

    // Renderer: a window, or an offscreen surface that needs no display.
    if (o.headless) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    std::string error;
    auto font = rd::SdlRenderer::DefaultFont(engine::assets::Root() / "Fonts", &error);
    if (!font) {
        std::cerr << "galaxy-idle: no Chinese font found: " << error << "\n"
                  << "install fonts-noto-cjk or fonts-wqy-microhei (scripts/setup does)\n";
        return engine::automation::kScriptError;
    }
    std::unique_ptr<rd::SdlRenderer> renderer =
        o.headless ? rd::SdlRenderer::CreateOffscreen(kHeadlessSize, *font, &error)
                   : rd::SdlRenderer::CreateWindow(rd::WindowOptions{}, *font, &error);
    if (!renderer) {
        std::cerr << "galaxy-idle: cannot start the renderer: " << error << "\n";
        return engine::automation::kScriptError;
    }
    ui::SetTextMetrics(&renderer->Metrics());
    // Sound: the mixer when a device opens; headless runs (and machines without sound) stay silent.
    if (!o.headless) {
        engine::SetTextTransfer(std::make_unique<ui::SdlTextTransfer>());  // the system clipboard
        std::string note;
        engine::audio::SetDevice(engine::audio::CreateAudio(&note));
        engine::Log(note);
    }
    ConnectGameEvents(&g_layoutDeferred);

    std::string scene = o.scene.empty() ? FirstScene() : o.scene;
    if (!engine::LoadScene(scene)) {
        std::cerr << "galaxy-idle: cannot load the scene " << scene << "\n";
        return engine::automation::kScriptError;
    }
    engine::WallClock::Thaw();
    int status = o.headless ? RunHeadless(*renderer, o) : RunWindow(*renderer, o);
    engine::NotifyApplicationQuit();
    // Every save-all of the quit (Main's, and those of windows that claim on quit) is handed to the
    // writer thread: wait for it, at most 5 s. If the disk has not answered by then, leave at once:
    // every file is its old or new whole, and tearing the process down around a working thread
    // is not safe.
    if (!engine::save::WaitForWrites(std::chrono::seconds(5))) {
        engine::Log(
            "存档写入未完成: 磁盘 5 秒内没有应答, 不再等待就退出 (磁盘上每个存档仍是完整的旧版或新版)");
        // With a window, the player hears it before it closes.
        if (!o.headless) {
            const std::string text = "存档还没有写完：磁盘没有应答，可能已满或出现了故障。" +
                                     Fun_最后存档完成文本() +
                                     " 之后的进度没有保存。磁盘上的存档仍是完整的，只是停在那个时间。";
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "银河放置", text.c_str(), nullptr);
        }
        std::_Exit(status);
    }
    ui::SetTextMetrics(nullptr);
    ui::EventSystem::Get().Clear();
    engine::ClearWorld();
    engine::audio::SetDevice(nullptr);  // closes the mixer before SDL goes
    renderer.reset();
    return status;
}
