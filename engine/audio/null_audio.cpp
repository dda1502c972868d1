// The null audio backend and the volume rule shared by the backends.
#include "engine/audio/null_audio.hpp"

#include <cstdint>
#include <fstream>
#include <optional>

#include <cmath>

#include "engine/time/frame_clock.hpp"

namespace engine::audio {

// Keeps the books of a mixer without making sound: a clip is only a length in seconds, and a
// source is a set of flags plus a position. Time enters through Sync, which turns the clock's
// movement into a call to Advance, and Advance moves or ends the sources. Calls that start, hold,
// stop or query playback run Sync first, so elapsed time is charged under the state that held
// while it passed. Clips and sources draw their ids from one counter that starts at 1, which
// leaves 0 free to mean "none". ClampVolume maps a requested volume into 0 to 1.
float ClampVolume(float v) {
    if (!(v > 0)) return 0;  // also NaN
    return v > 1 ? 1 : v;
}

NullAudio::NullAudio() : clock_([] { return engine::Time::unscaledTime; }) {}

// The first call only records a starting point, because lastClock_ is still negative. After that a
// clock going from 5.0 to 5.25 advances playback by 0.25, while a clock that steps back adds
// nothing and becomes the new base.
void NullAudio::Sync() const {
    if (!clock_) return;
    double now = clock_();
    if (lastClock_ >= 0 && now > lastClock_) Advance(now - lastClock_);
    lastClock_ = now;
}

namespace {

// The length of a PCM WAV file from its header: the data chunk's bytes over the bytes per second
// of its format chunk. Nothing for a file that is not a RIFF WAVE with both chunks.
std::optional<double> WavSeconds(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    auto u32 = [](const unsigned char* p) {
        // RIFF numbers are little-endian, lowest byte first: 0x44 0xAC 0 0 reads as 44100.
        // Building them by shifts gives the same result on any host.
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::string(head, head + 4) != "RIFF" ||
        std::string(head + 8, head + 12) != "WAVE")
        return std::nullopt;
    std::uint32_t bytesPerSecond = 0;
    // The cap bounds the scan on a file made of endless tiny chunks.
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char c[8];
        if (!in.read(reinterpret_cast<char*>(c), 8)) return std::nullopt;
        std::string id(c, c + 4);
        std::uint32_t size = u32(c + 4);
        if (id == "fmt ") {
            unsigned char f[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(f), 16)) return std::nullopt;
            bytesPerSecond = u32(f + 8);
            // Skips what the format chunk holds beyond the 16 bytes just read, plus the pad byte
            // RIFF puts after an odd-sized chunk. A size of 18 skips 2.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (id == "data") {
            // The format chunk has to come before the data, since it supplies the divisor: 88200
            // bytes at 176400 per second give 0.5 s.
            if (bytesPerSecond == 0) return std::nullopt;
            return double(size) / bytesPerSecond;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

}  // namespace

ClipId NullAudio::LoadClip(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    double length = defaultLength;
    if (file.extension() == ".wav") {
        std::optional<double> seconds = WavSeconds(file);
        if (!seconds) return 0;  // not a readable WAV
        length = *seconds;
    }
    return AddClip(length);
}

ClipId NullAudio::AddClip(double seconds) {
    clips_[next_] = seconds;
    return next_++;
}

void NullAudio::FreeClip(ClipId clip) {
    if (!clips_.erase(clip)) return;
    // Sources on the freed clip fall back to idle but keep their volume, which belongs to the
    // source and not to the clip.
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
    // Time already elapsed goes to the sources as they were; otherwise the new sound would begin
    // partly played.
    Sync();
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    // An unknown clip still replaces the old one, so the source ends up silent instead of carrying
    // on.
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
    // Must precede clearing the flag, or the time spent paused would count as played.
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
    // A query can therefore end a one-shot whose time has run out, which is why the source map is
    // mutable.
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
            // Keeps the remainder so a long step stays in phase: a 2 s loop at 1.5 advanced by 3
            // reaches 4.5 and wraps to 0.5.
            if (len > 0) s.position = std::fmod(s.position, len);
        } else if (s.position >= len) {
            s.playing = false;
            s.position = 0;
        }
    }
}

}  // namespace engine::audio
