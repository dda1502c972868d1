// The silent backend: it keeps every source's state like a real mixer, and playback time follows a
// clock (by default the frame clock's unscaled time, so in a headless run with a fixed step a
// one-shot sound ends after its length in virtual seconds) plus whatever Advance adds.
#pragma once

#include <functional>
#include <map>

#include "engine/audio/audio.hpp"

namespace engine::audio {

class NullAudio : public Audio {
  public:
    using Clock = std::function<double()>;                         // seconds; only differences matter
    NullAudio();                                                   // follows engine::Time::unscaledTime
    explicit NullAudio(Clock clock) : clock_(std::move(clock)) {}  // an empty clock: only Advance
    bool silent() const override { return true; }

    // WAV files report their real length; other files (.ogg) take defaultLength.
    ClipId LoadClip(const std::filesystem::path& file) override;
    ClipId AddClip(double seconds);  // a clip that is only a length
    void FreeClip(ClipId clip) override;
    double ClipLength(ClipId clip) const override;

    SourceId CreateSource() override;
    void DestroySource(SourceId source) override { sources_.erase(source); }
    void Play(SourceId source, ClipId clip, bool loop) override;
    void Pause(SourceId source) override;
    void Resume(SourceId source) override;
    void Stop(SourceId source) override;
    void SetVolume(SourceId source, float volume) override;
    float Volume(SourceId source) const override;
    bool IsPlaying(SourceId source) const override;
    void PauseAll(bool paused) override {
        Sync();
        allPaused_ = paused;
    }

    // Lets `seconds` of playback pass for every playing, unpaused source.
    void Advance(double seconds) const;
    std::size_t sourceCount() const { return sources_.size(); }
    ClipId ClipOf(SourceId source) const;

    double defaultLength = 1.0;

  private:
    struct Source {
        ClipId clip = 0;
        bool loop = false, playing = false, paused = false;
        float volume = 1;
        double position = 0;
    };
    void Sync() const;  // applies the time the clock moved since the last call

    Clock clock_;
    mutable double lastClock_ = -1;
    std::map<ClipId, double> clips_;
    mutable std::map<SourceId, Source> sources_;
    std::uint32_t next_ = 1;
    bool allPaused_ = false;
};

}  // namespace engine::audio
