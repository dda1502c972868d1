// The sound service over the audio layer. Clips arrive on a later frame, like every asynchronous
// load of the game, through the main-thread queue.
#include "game/ui/sound.hpp"

#include <algorithm>
#include <memory>

#include "engine/assets/assets.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"
#include "game/services/mod_coroutine.hpp"

using engine::GameObject;
using engine::audio::AudioSource;

namespace {
// Resolves a clip on a later frame; nothing arrives for a missing file.
void LoadClipAsync(const std::string& path, std::function<void(std::string)> done) {
    // The path is copied and the callback moved into the task, because the caller's references may
    // be gone by the time it runs.
    engine::PostToMain([path, done = std::move(done)] {
        auto file = engine::assets::ResolveAudio(path);
        if (!file) {
            engine::Log(engine::LogLevel::Warning, "没有找到音频 " + path);
            return;
        }
        done(file->string());
    });
}
}  // namespace

Mod_声音::Mod_声音() {
    EnsureCleanup();
}

void Mod_声音::EnsureCleanup() {
    // cleanupOn_ remembers which controller holds the listener, so repeated calls add no second
    // sweep to the same one.
    auto& hub = Mod_协程::GetInstance();
    // The hub's object survives scene changes; should it ever be rebuilt, register again with it.
    if (cleanupOn_ && cleanupOn_.get() == hub.controller.get()) return;
    hub.AddUpdateListener([] { Mod_声音::GetInstance().Fun_清理音效(); });
    cleanupOn_ = hub.controller;
}

void Mod_声音::Fun_清理音效() {
    // Walks from the back so an erase only shifts entries already visited: with three effects,
    // erasing index 1 moves the old index 2 down, and the next step looks at 0.
    for (std::size_t i = soundList.size(); i-- > 0;) {
        AudioSource* s = soundList[i].get();
        if (s && s->isPlaying()) continue;
        // An empty handle means the source is already gone; only its list entry is removed.
        if (s) engine::Destroy(s);
        soundList.erase(soundList.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void Mod_声音::Fun_播放背景音乐(const std::string& name) {
    if (!bkMusic) {
        GameObject* go = GameObject::Create("BkMusic");
        bkObj_ = go->handle();
        auto* source = go->AddComponent<AudioSource>();
        bkMusic = engine::Handle<AudioSource>(source);
    }
    // Until the new clip arrives the old one stays in place, and a missing file leaves it there.
    // The volume is read on arrival, so a change made during the load counts.
    LoadClipAsync("Music/BK/" + name, [](std::string file) {
        auto& self = Mod_声音::GetInstance();
        AudioSource* music = self.bkMusic.get();
        if (!music) return;
        music->clip = std::move(file);
        music->loop = true;
        music->SetVolume(self.bkValue);
        music->Play();
    });
}

void Mod_声音::Fun_暂停播放背景() {
    if (auto* m = bkMusic.get()) m->Pause();
}

void Mod_声音::Fun_停止播放背景() {
    if (auto* m = bkMusic.get()) m->Stop();
}

float Fun_音量增益(int volume) {
    // The cast comes before the division, which would otherwise cut 50 / 100 to 0. So 50 gives
    // 0.5, while 130 is held at 1 and -5 at 0.
    return std::clamp(static_cast<float>(volume) / 100.0f, 0.0f, 1.0f);
}

void Mod_声音::Fun_改变背景大小(float v) {
    // Stored even when no source exists yet, for the next track to start with.
    bkValue = v;
    if (auto* m = bkMusic.get()) m->SetVolume(v);
}

void Mod_声音::Fun_改变音效大小(float value) {
    soundValue = value;
    for (auto& h : soundList)
        if (auto* s = h.get()) s->SetVolume(value);
}

void Mod_声音::Fun_播放音效(const std::string& name, bool isLoop,
                            std::function<void(AudioSource*)> callBack) {
    EnsureCleanup();
    if (!soundObj) soundObj = GameObject::Create("Sound")->handle();
    LoadClipAsync("Music/Sound/" + name, [isLoop, callBack = std::move(callBack)](std::string file) {
        auto& self = Mod_声音::GetInstance();
        // Checked again because the object may have been destroyed between the request and the
        // clip's arrival.
        if (!self.soundObj) self.soundObj = GameObject::Create("Sound")->handle();
        auto* source = self.soundObj->AddComponent<AudioSource>();
        source->clip = std::move(file);
        source->loop = isLoop;
        source->SetVolume(self.soundValue);
        source->Play();
        self.soundList.push_back(engine::Handle<AudioSource>(source));
        // Runs after the source is listed, so the callback can already hand it to Fun_停止音效. It is
        // not called when the clip is missing.
        if (callBack) callBack(source);
    });
}

void Mod_声音::Fun_停止音效(AudioSource* source) {
    if (!source) return;
    // Compares addresses only: a source the sweep has already removed from the list is not found,
    // and the pointer is not followed.
    auto it = std::find_if(soundList.begin(), soundList.end(),
                           [source](const engine::Handle<AudioSource>& h) { return h.get() == source; });
    if (it == soundList.end()) return;
    soundList.erase(it);
    source->Stop();
    engine::Destroy(source);
}
