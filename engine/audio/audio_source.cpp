// The device slot, its clip cache, and clip playback on one source.
#include "engine/audio/audio_source.hpp"

#include <map>

#include "engine/audio/null_audio.hpp"

namespace engine::audio {

namespace {
// Plays clips through one shared device, creating each AudioSource's id on its first successful
// Play. Ids belong to the device that issued them, so SetDevice drops the cached clip ids, and
// each source uses its id only while its remembered device pointer matches the current one.
struct Slot {
    std::unique_ptr<Audio> device = std::make_unique<NullAudio>();
    std::map<std::string, ClipId> clips;
};
Slot& S() {
    static Slot slot;
    return slot;
}
}  // namespace

Audio& Device() {
    return *S().device;
}

void SetDevice(std::unique_ptr<Audio> device) {
    S().clips.clear();
    // A null argument selects NullAudio, so Device() has an object to dereference.
    S().device = device ? std::move(device) : std::make_unique<NullAudio>();
}

ClipId ClipFor(const std::string& file) {
    auto& clips = S().clips;
    if (auto it = clips.find(file); it != clips.end()) return it->second;
    ClipId id = Device().LoadClip(file);
    // Failed loads are not cached, so the next request for that file tries again.
    if (id) clips[file] = id;
    return id;
}

AudioSource::~AudioSource() {
    if (source_ && device_ == &Device()) Device().DestroySource(source_);
}

SourceId AudioSource::Source() {
    if (device_ != &Device()) {  // first use, or the device was replaced since
        device_ = &Device();
        source_ = Device().CreateSource();
        Device().SetVolume(source_, volume_);
    }
    return source_;
}

void AudioSource::SetVolume(float v) {
    // Kept even without a source, so Source() and Play() can apply it later.
    volume_ = v;
    if (source_ && device_ == &Device()) Device().SetVolume(source_, v);
}

void AudioSource::Play() {
    if (clip.empty()) return;
    ClipId c = ClipFor(clip);
    if (!c) return;
    SourceId s = Source();
    Device().SetVolume(s, volume_);
    Device().Play(s, c, loop);
}

void AudioSource::Pause() {
    if (source_ && device_ == &Device()) Device().Pause(source_);
}

void AudioSource::Stop() {
    if (source_ && device_ == &Device()) Device().Stop(source_);
}

bool AudioSource::isPlaying() const {
    return source_ && device_ == &Device() && Device().IsPlaying(source_);
}

}  // namespace engine::audio
