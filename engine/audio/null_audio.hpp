// The silent backend: it keeps every source's state like a real mixer and lets time pass only when
// told (Advance), so one-shot sounds end at a predictable moment in tests and headless runs.
#pragma once

#include <map>

#include "engine/audio/audio.hpp"

namespace engine::audio {

class NullAudio : public Audio {
  public:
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
    void PauseAll(bool paused) override { allPaused_ = paused; }

    // Lets `seconds` of playback pass for every playing, unpaused source.
    void Advance(double seconds);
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
    std::map<ClipId, double> clips_;
    std::map<SourceId, Source> sources_;
    std::uint32_t next_ = 1;
    bool allPaused_ = false;
};

}  // namespace engine::audio
