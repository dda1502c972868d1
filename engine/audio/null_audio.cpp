// The null audio backend and the volume rule shared by the backends.
#include "engine/audio/null_audio.hpp"

#include <SDL.h>

#include <cmath>

#include "engine/time/frame_clock.hpp"

namespace engine::audio {

float ClampVolume(float v) {
    if (!(v > 0)) return 0;  // also NaN
    return v > 1 ? 1 : v;
}

NullAudio::NullAudio() : clock_([] { return engine::Time::unscaledTime; }) {}

void NullAudio::Sync() const {
    if (!clock_) return;
    double now = clock_();
    if (lastClock_ >= 0 && now > lastClock_) Advance(now - lastClock_);
    lastClock_ = now;
}

ClipId NullAudio::LoadClip(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    double length = defaultLength;
    if (file.extension() == ".wav") {
        SDL_AudioSpec spec;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        if (!SDL_LoadWAV(file.c_str(), &spec, &buf, &len)) return 0;  // not a readable WAV
        int frameBytes = (SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
        length = frameBytes > 0 && spec.freq > 0 ? double(len) / frameBytes / spec.freq : 0;
        SDL_FreeWAV(buf);
    }
    return AddClip(length);
}

ClipId NullAudio::AddClip(double seconds) {
    clips_[next_] = seconds;
    return next_++;
}

void NullAudio::FreeClip(ClipId clip) {
    if (!clips_.erase(clip)) return;
    for (auto& [id, s] : sources_)
        if (s.clip == clip) s = Source{0, false, false, false, s.volume, 0};
}

double NullAudio::ClipLength(ClipId clip) const {
    auto it = clips_.find(clip);
    return it == clips_.end() ? 0 : it->second;
}

SourceId NullAudio::CreateSource() {
    sources_[next_] = Source{};
    return next_++;
}

void NullAudio::Play(SourceId source, ClipId clip, bool loop) {
    Sync();
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    bool known = clips_.count(clip) > 0;
    it->second.clip = known ? clip : 0;
    it->second.loop = loop;
    it->second.playing = known;
    it->second.paused = false;
    it->second.position = 0;
}

void NullAudio::Pause(SourceId source) {
    Sync();
    if (auto it = sources_.find(source); it != sources_.end() && it->second.playing) it->second.paused = true;
}

void NullAudio::Resume(SourceId source) {
    Sync();
    if (auto it = sources_.find(source); it != sources_.end()) it->second.paused = false;
}

void NullAudio::Stop(SourceId source) {
    Sync();
    if (auto it = sources_.find(source); it != sources_.end()) {
        it->second.playing = it->second.paused = false;
        it->second.position = 0;
    }
}

void NullAudio::SetVolume(SourceId source, float volume) {
    if (auto it = sources_.find(source); it != sources_.end()) it->second.volume = ClampVolume(volume);
}

float NullAudio::Volume(SourceId source) const {
    auto it = sources_.find(source);
    return it == sources_.end() ? 0 : it->second.volume;
}

bool NullAudio::IsPlaying(SourceId source) const {
    Sync();
    auto it = sources_.find(source);
    return it != sources_.end() && it->second.playing && !it->second.paused && !allPaused_;
}

ClipId NullAudio::ClipOf(SourceId source) const {
    auto it = sources_.find(source);
    return it == sources_.end() ? 0 : it->second.clip;
}

void NullAudio::Advance(double seconds) const {
    if (allPaused_ || !(seconds > 0)) return;
    for (auto& [id, s] : sources_) {
        if (!s.playing || s.paused) continue;
        s.position += seconds;
        double len = ClipLength(s.clip);
        if (s.loop) {
            if (len > 0) s.position = std::fmod(s.position, len);
        } else if (s.position >= len) {
            s.playing = false;
            s.position = 0;
        }
    }
}

}  // namespace engine::audio
