// SDL2_mixer playback, and the choice between it and the null backend.
#include "engine/audio/sdl_audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/audio/null_audio.hpp"

namespace engine::audio {

// Opens the SDL mixer, or falls back to the silent backend with the reason in the note, and plays
// clips on mixer channels or on the single music stream. LoadClip decides which of the two a clip
// uses, and Play follows that choice. The mixer hands a finished channel to the next sound, so
// channelOwner_ and streamOwner_ record who started what. Calls that adjust a running sound check
// OwnsChannel first, and Release is the common way to give a channel or the stream back. Volume
// and pause flags live in the source, apart from the mixer's own state.
std::unique_ptr<Audio> CreateAudio(std::string* note) {
    std::string why;
    if (auto a = SdlAudio::Open(&why)) {
        if (note) *note = "声音设备已打开";
        return a;
    }
    if (note) *note = "没有可用的声音设备，静音运行：" + why;
    return std::make_unique<NullAudio>();
}

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG);
    // A failure here undoes the earlier steps in reverse; the error text is copied first, before
    // the shutdown calls can disturb it.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        if (error) *error = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<SdlAudio> a(new SdlAudio());
    Uint16 format = 0;
    // Reads back the format the device really has; LoadClip needs it to turn byte counts into
    // seconds.
    Mix_QuerySpec(&a->frequency_, &format, &a->channels_);
    a->bytesPerSample_ = SDL_AUDIO_BITSIZE(format) / 8;
    // Sized by the count the mixer granted. A 0 entry means no owner, which works because ids
    // start at 1.
    a->channelOwner_.assign(static_cast<std::size_t>(Mix_AllocateChannels(16)), 0);
    return a;
}

SdlAudio::~SdlAudio() {
    // Playback stops before the clips are freed, and the clips go before the device closes, so the
    // mixer never reads released memory.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [id, c] : clips_) {
        if (c.chunk) Mix_FreeChunk(c.chunk);
        if (c.music) Mix_FreeMusic(c.music);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

ClipId SdlAudio::LoadClip(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // WAV files skip the streaming test and are decoded whole, whatever their length.
    if (ext != ".wav" && ext != ".WAV") {
        if (Mix_Music* m = Mix_LoadMUS(file.c_str())) {
            double seconds = Mix_MusicDuration(m);
            // A clip of exactly 10 s, or one whose duration is unknown (reported as negative), is
            // dropped as music and decoded as a chunk below.
            if (seconds > kStreamAbove) {
                clips_[next_] = Clip{nullptr, m, seconds};
                return next_++;
            }
            Mix_FreeMusic(m);
        }
    }
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) return 0;
    double frameBytes = double(bytesPerSample_) * channels_;
    // The chunk is already converted to the device format, so its size gives the length: at 2
    // bytes and 2 channels a frame is 4 bytes, and 176400 bytes at 44100 Hz last 1 s.
    double seconds = frameBytes > 0 && frequency_ > 0 ? chunk->alen / frameBytes / frequency_ : 0;
    clips_[next_] = Clip{chunk, nullptr, seconds};
    return next_++;
}

void SdlAudio::FreeClip(ClipId clip) {
    auto it = clips_.find(clip);
    if (it == clips_.end()) return;
    // Sources let go first, since freeing the music or chunk under a running sound would pull the
    // data away from the mixer.
    for (auto& [id, s] : sources_)
        if (s.clip == clip) {
            Release(id, s);
            s.clip = 0;
        }
    // Safe now: no channel or stream plays it any more.
    if (it->second.chunk) Mix_FreeChunk(it->second.chunk);
    if (it->second.music) Mix_FreeMusic(it->second.music);
    clips_.erase(it);
}

double SdlAudio::ClipLength(ClipId clip) const {
    auto it = clips_.find(clip);
    return it == clips_.end() ? 0 : it->second.seconds;
}

SourceId SdlAudio::CreateSource() {
    sources_[next_] = Source{};
    return next_++;
}

// Needs both the ownership record and a mixer that is still busy. If source 5 finishes on channel
// 2 and source 7 is given that channel, the entry reads 7 and source 5 can no longer touch it. A
// paused channel still counts as playing to SDL_mixer, so pausing does not lose ownership.
bool SdlAudio::OwnsChannel(SourceId id, const Source& s) const {
    if (s.streaming) return streamOwner_ == id && Mix_PlayingMusic();
    return s.channel >= 0 && static_cast<std::size_t>(s.channel) < channelOwner_.size() &&
           channelOwner_[s.channel] == id && Mix_Playing(s.channel);
}

void SdlAudio::Release(SourceId id, Source& s) {
    if (s.streaming) {
        if (streamOwner_ == id) {
            Mix_HaltMusic();
            streamOwner_ = 0;
        }
    } else {
        // Halts only a sound that is still this source's; the entry below is cleared even when the
        // sound has already ended. The clip and volume are left alone.
        if (OwnsChannel(id, s)) Mix_HaltChannel(s.channel);
        if (s.channel >= 0 && static_cast<std::size_t>(s.channel) < channelOwner_.size() &&
            channelOwner_[s.channel] == id)
            channelOwner_[s.channel] = 0;
    }
    s.channel = -1;
    s.streaming = false;
    s.paused = false;
}

void SdlAudio::DestroySource(SourceId source) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    // Without this the sound would play on with no source left to stop it.
    Release(source, it->second);
    sources_.erase(it);
}

void SdlAudio::Play(SourceId source, ClipId clip, bool loop) {
    auto it = sources_.find(source);
    auto c = clips_.find(clip);
    if (it == sources_.end()) return;
    Source& s = it->second;
    // Comes before the clip is checked, so playing an unknown clip silences the source.
    Release(source, s);
    s.clip = c == clips_.end() ? 0 : clip;
    if (!s.clip) return;
    if (Mix_Music* m = c->second.music) {
        // The old owner loses its streaming flag and, having no channel either, reports as not
        // playing from here on.
        if (streamOwner_ && streamOwner_ != source)  // the stream changes hands
            if (auto prev = sources_.find(streamOwner_); prev != sources_.end())
                prev->second.streaming = false;
        Mix_HaltMusic();
        // The stream has one volume, so each new owner sets its own. Adding 0.5 rounds to nearest:
        // 0.7 of 128 is 89.6 and becomes 90, not 89.
        Mix_VolumeMusic(static_cast<int>(s.volume * MIX_MAX_VOLUME + 0.5f));
        // The counts differ by call: music takes the number of plays, so 1 is once, while a
        // channel takes the number of repeats, so 0 is once.
        if (Mix_PlayMusic(m, loop ? -1 : 1) != 0) {
            streamOwner_ = 0;
            return;
        }
        streamOwner_ = source;
        s.streaming = true;
        if (allPaused_) Mix_PauseMusic();
        return;
    }
    int ch = Mix_PlayChannel(-1, c->second.chunk, loop ? -1 : 0);
    if (ch < 0) {  // every channel busy: double them and try once more
        int n = Mix_AllocateChannels(static_cast<int>(channelOwner_.size()) * 2);
        channelOwner_.resize(static_cast<std::size_t>(n), 0);
        ch = Mix_PlayChannel(-1, c->second.chunk, loop ? -1 : 0);
    }
    // The source keeps channel -1 from Release, so it simply counts as not playing.
    if (ch < 0) return;
    // The volume is set right after the start, before the mixer thread has mixed a whole buffer.
    Mix_Volume(ch, static_cast<int>(s.volume * MIX_MAX_VOLUME + 0.5f));
    if (static_cast<std::size_t>(ch) >= channelOwner_.size()) channelOwner_.resize(ch + 1, 0);
    channelOwner_[ch] = source;
    s.channel = ch;
    // A sound started while everything is held waits for PauseAll(false).
    if (allPaused_) Mix_Pause(ch);
}

void SdlAudio::Pause(SourceId source) {
    auto it = sources_.find(source);
    if (it == sources_.end() || !OwnsChannel(source, it->second)) return;
    if (it->second.streaming)
        Mix_PauseMusic();
    else
        Mix_Pause(it->second.channel);
    it->second.paused = true;
}

void SdlAudio::Resume(SourceId source) {
    auto it = sources_.find(source);
    if (it == sources_.end() || !OwnsChannel(source, it->second)) return;
    it->second.paused = false;
    // The flag is already cleared, so the sound returns when the global pause is lifted.
    if (allPaused_) return;
    if (it->second.streaming)
        Mix_ResumeMusic();
    else
        Mix_Resume(it->second.channel);
}

void SdlAudio::Stop(SourceId source) {
    if (auto it = sources_.find(source); it != sources_.end()) Release(source, it->second);
}

void SdlAudio::SetVolume(SourceId source, float volume) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    // Stored even when nothing plays; Play applies it to the next sound.
    it->second.volume = ClampVolume(volume);
    if (!OwnsChannel(source, it->second)) return;
    int v = static_cast<int>(it->second.volume * MIX_MAX_VOLUME + 0.5f);
    if (it->second.streaming)
        Mix_VolumeMusic(v);
    else
        Mix_Volume(it->second.channel, v);
}

float SdlAudio::Volume(SourceId source) const {
    auto it = sources_.find(source);
    return it == sources_.end() ? 0 : it->second.volume;
}

bool SdlAudio::IsPlaying(SourceId source) const {
    auto it = sources_.find(source);
    return it != sources_.end() && !it->second.paused && !allPaused_ && OwnsChannel(source, it->second);
}

void SdlAudio::PauseAll(bool paused) {
    allPaused_ = paused;
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
        return;
    }
    // Resuming all channels also wakes those paused one by one, hence the loop that pauses them
    // again.
    Mix_Resume(-1);
    Mix_ResumeMusic();
    for (auto& [id, s] : sources_)  // sources paused on their own stay paused
        if (s.paused && OwnsChannel(id, s)) {
            if (s.streaming)
                Mix_PauseMusic();
            else
                Mix_Pause(s.channel);
        }
}

}  // namespace engine::audio
