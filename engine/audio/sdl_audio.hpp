// The SDL2_mixer backend. Short clips are decoded once into memory and every source playing one
// holds a mixer channel (more are allocated when all are busy). Long compressed clips (the
// background music) are streamed instead: decoding a minute of music up front would cost a
// tenth of a second and 11 MB; SDL_mixer streams one such clip at a time, so starting another
// streamed clip takes the stream over from the source that had it.
#pragma once

#include <map>
#include <vector>

#include "engine/audio/audio.hpp"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine::audio {

class SdlAudio : public Audio {
  public:
    // Opens the default device; null with the reason when there is none.
    static std::unique_ptr<SdlAudio> Open(std::string* error);
    ~SdlAudio() override;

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
    SdlAudio() = default;
    struct Clip {
        Mix_Chunk* chunk = nullptr;  // decoded, or
        Mix_Music* music = nullptr;  // streamed
        double seconds = 0;
    };
    static constexpr double kStreamAbove = 10;  // seconds
    struct Source {
        ClipId clip = 0;
        int channel = -1;        // the mixer channel while this source owns one
        bool streaming = false;  // plays the music stream (while it is still the stream's owner)
        bool paused = false;
        float volume = 1;
    };
    // The channel still plays for this source (a finished channel may have been reused).
    bool OwnsChannel(SourceId id, const Source& s) const;
    void Release(SourceId id, Source& s);

    std::map<ClipId, Clip> clips_;
    std::map<SourceId, Source> sources_;
    std::vector<SourceId> channelOwner_;
    SourceId streamOwner_ = 0;
    std::uint32_t next_ = 1;
    int frequency_ = 44100, channels_ = 2, bytesPerSample_ = 2;
    bool allPaused_ = false;
};

}  // namespace engine::audio
