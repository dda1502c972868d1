// AudioSource: a component that plays one clip through the game's audio device, and the slot that
// holds that device (the silent null backend until the application installs a real one).
// Destroying the component frees its source and so stops what it plays.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio.hpp"
#include "engine/core/behaviour.hpp"

namespace engine::audio {

Audio& Device();                                // the installed device
void SetDevice(std::unique_ptr<Audio> device);  // null puts a fresh NullAudio back
// A clip of the installed device by file, loaded once; 0 when the file cannot be read.
ClipId ClipFor(const std::string& file);

class AudioSource : public engine::Behaviour {
  public:
    ~AudioSource() override;
    std::string clip;  // file of the clip; empty: nothing to play
    bool loop = false;

    float volume() const { return volume_; }
    void SetVolume(float v);
    void Play();
    void Pause();
    void Stop();
    bool isPlaying() const;

    void Load(const nlohmann::ordered_json&) override {}

  private:
    SourceId Source();
    SourceId source_ = 0;
    const Audio* device_ = nullptr;  // the device source_ belongs to
    float volume_ = 1;
};

}  // namespace engine::audio
