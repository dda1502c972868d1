// The browser backend: Web Audio. Clips are decoded by the browser in the background (a source
// asked to play a clip still decoding starts when it is ready); each source is a gain node and,
// while it plays, one buffer source node. The audio context starts suspended and is resumed by the
// player's first tap, as browsers require. Built only with emscripten.
#pragma once

#include "engine/audio/audio.hpp"

namespace engine::audio {

class WebAudio : public Audio {
  public:
    // Null when the browser has no Web Audio.
    static std::unique_ptr<WebAudio> Open(std::string* error);
    ~WebAudio() override;

    // Lets sound out (call from a user gesture); before it the context stays suspended.
    void Unlock();

    bool silent() const override { return false; }
    ClipId LoadClip(const std::filesystem::path& file) override;
    void FreeClip(ClipId clip) override;
    double ClipLength(ClipId clip) const override;

    SourceId CreateSource() override;
    void DestroySource(SourceId source) override;
    void Play(SourceId source, ClipId clip, bool loop) override;
    void Pause(SourceId source) override;
    void Resume(SourceId source) override;
    void Stop(SourceId source) override;
    void SetVolume(SourceId source, float volume) override;
    float Volume(SourceId source) const override;
    bool IsPlaying(SourceId source) const override;
    void PauseAll(bool paused) override;

  private:
    WebAudio() = default;
    std::uint32_t next_ = 1;
};

}  // namespace engine::audio
