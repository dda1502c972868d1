// The sound interface the game's sound service plays through: clips loaded from files and
// sources that play one clip at a time (looping or once) at their own volume, like the audio
// sources of the engine the game was written for. Backends: SDL2_mixer (sdl_audio.hpp) and a
// silent null backend with a virtual clock (null_audio.hpp), used when no audio device opens.
//
// Index:
//   ClipId, SourceId       handles owned by one Audio
//   Audio                  clips, sources, playback, volume, completion
//   CreateAudio            the mixer, or the null backend when there is no device
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine::audio {

using ClipId = std::uint32_t;    // 0: no clip
using SourceId = std::uint32_t;  // 0: no source

// Volumes are factors 0..1; anything above plays at 1, anything below (or not a number) at 0.
float ClampVolume(float v);

class Audio {
  public:
    virtual ~Audio() = default;

    virtual bool silent() const = 0;  // true when nothing reaches a speaker

    // --- Clips -------------------------------------------------------------------------------
    virtual ClipId LoadClip(const std::filesystem::path& file) = 0;  // .wav/.ogg; 0 on failure
    virtual void FreeClip(ClipId clip) = 0;                          // stops the sources playing it
    virtual double ClipLength(ClipId clip) const = 0;                // seconds; 0 when unknown

    // --- Sources -----------------------------------------------------------------------------
    virtual SourceId CreateSource() = 0;
    virtual void DestroySource(SourceId source) = 0;  // stops it; unknown ids are ignored
    // Starts the clip from its beginning (replacing what the source played).
    virtual void Play(SourceId source, ClipId clip, bool loop) = 0;
    virtual void Pause(SourceId source) = 0;
    virtual void Resume(SourceId source) = 0;
    virtual void Stop(SourceId source) = 0;
    virtual void SetVolume(SourceId source, float volume) = 0;  // applies at once, also while playing
    virtual float Volume(SourceId source) const = 0;
    // Playing and not paused. A one-shot clip stops being played when it ends.
    virtual bool IsPlaying(SourceId source) const = 0;

    // Pauses or resumes every source at once (the app going to the background and back).
    virtual void PauseAll(bool paused) = 0;
};

// The SDL2_mixer backend when an audio device opens, otherwise the null backend. `note` (when
// given) receives a line saying which one and why, for the engine log.
std::unique_ptr<Audio> CreateAudio(std::string* note = nullptr);

}  // namespace engine::audio
