// Web Audio through short JavaScript snippets; the state of clips and sources lives in
// Module.giAudio, keyed by the ids the C++ side hands out.
#include "engine/audio/web_audio.hpp"

#include <emscripten.h>

#include "engine/audio/null_audio.hpp"
#include "engine/platform/web_page.hpp"

namespace engine::audio {

namespace {

// clang-format off
EM_JS(int, gi_audio_open, (), {
    var Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return 0;
    var a = Module.giAudio = {ctx: new Ctx(), clips: {}, sources: {}, held: false};
    // A source's node plays from `offset` into its clip since context time `since`.
    a.start = function(s) {
        // With no buffer yet, the source keeps playing true and node null, the state in which the
        // decode callback in gi_audio_load picks it up.
        var clip = a.clips[s.clip];
        if (!clip || !clip.buffer) return;  // starts when decoded
        // A buffer source node can be started only once, so each play and each resume builds a new
        // one.
        var node = a.ctx.createBufferSource();
        node.buffer = clip.buffer;
        node.loop = s.loop;
        node.connect(s.gain);
        // The offset of a looping source counts the passes already played: a 10 s clip paused
        // after 23 s resumes at 23 % 10 = 3 s.
        var offset = s.loop ? s.offset % clip.buffer.duration : s.offset;
        if (!s.loop && offset >= clip.buffer.duration) { s.playing = false; return; }
        node.onended = function() {
            // The event arrives later, and also after stop(). Comparing nodes keeps a halted or
            // replaced node from marking the source's newer sound as finished.
            if (s.node === node) { s.node = null; if (!s.paused) s.playing = false; }
        };
        node.start(0, offset);
        s.node = node;
        // Back-dated by the offset, so that currentTime - since is the position in the clip:
        // started at context time 50 from offset 3, since is 47, and a pause at 54 reads 7.
        s.since = a.ctx.currentTime - offset;
    };
    a.halt = function(s) {
        if (!s.node) return;
        var node = s.node;
        // Cleared before stop(), so the onended that follows no longer matches and leaves playing
        // as the caller set it.
        s.node = null;
        try { node.stop(); } catch (e) {}
        node.disconnect();
    };
    return 1;
});

// A gesture made while the app is held in the background does not wake the context;
// gi_audio_pause_all resumes it on return.
EM_JS(void, gi_audio_unlock, (), {
    var a = Module.giAudio;
    if (a && !a.held && a.ctx.state !== 'running') a.ctx.resume();
});

// A clip of the page's late assets (the background music, left out of the data file so the first
// frame comes sooner) has an empty stand-in file; its bytes are fetched once the first frame is
// drawn. Until they are decoded a source playing it is silent, and starts then.
EM_JS(void, gi_audio_load, (int id, const char* path), {
    var a = Module.giAudio;
    var name = UTF8ToString(path);
    var late = Module.giLateAssets && Module.giLateAssets[name];
    var bytes;
    try {
        bytes = late ? null : FS.readFile(name);
    } catch (e) {
        // No entry is made for the id, so a later gi_audio_play with it leaves the source not
        // playing.
        return;
    }
    var clip = a.clips[id] = {buffer: null};
    var data = late ? Module.giAfterFirstFrame.then(function() { return fetch(late); }).then(function(r) {
                          // fetch resolves for HTTP error statuses too; throwing sends them to the
                          // warning handler below.
                          if (!r.ok) throw new Error('HTTP ' + r.status);
                          return r.arrayBuffer();
                      })
                    : Promise.resolve(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    data.then(function(buffer) {
            // The clip may have been freed during the fetch; its entry is then gone and decoding
            // would be wasted.
            if (a.clips[id] !== clip) return;
            // decodeAudioData detaches the buffer it is given, so the file's bytes were sliced
            // into a buffer of their own.
            return a.ctx.decodeAudioData(buffer);
        })
        .then(function(buffer) {
            // The buffer is undefined when the step above gave up, and the clip may also have been
            // freed while decoding.
            if (!buffer || a.clips[id] !== clip) return;
            clip.buffer = buffer;
            for (var k in a.sources) {
                var s = a.sources[k];
                // A paused source is left for its resume to start, and the node check prevents a
                // second node on one already sounding.
                if (s.clip === id && s.playing && !s.paused && !s.node) a.start(s);
            }
        }, function(e) { console.warn('sound ' + name + ': ' + e); });
});

// Sources on the clip are halted and detached first, so none keeps an id without an entry.
EM_JS(void, gi_audio_free, (int id), {
    var a = Module.giAudio;
    for (var k in a.sources) {
        var s = a.sources[k];
        if (s.clip === id) { a.halt(s); s.playing = false; s.clip = 0; }
    }
    delete a.clips[id];
});

// The length is 0 until decoding finishes, as it is for an unknown id.
EM_JS(double, gi_audio_length, (int id), {
    var c = Module.giAudio.clips[id];
    return c && c.buffer ? c.buffer.duration : 0;
});

// The gain node lasts as long as the source, while buffer nodes come and go, so the volume carries
// over from one clip to the next.
EM_JS(void, gi_audio_source, (int id), {
    var a = Module.giAudio;
    var gain = a.ctx.createGain();
    gain.connect(a.ctx.destination);
    a.sources[id] = {gain: gain, node: null, clip: 0, loop: false, playing: false, paused: false,
                     offset: 0, since: 0, volume: 1};
});

EM_JS(void, gi_audio_source_free, (int id), {
    var a = Module.giAudio, s = a.sources[id];
    if (!s) return;
    a.halt(s);
    s.gain.disconnect();
    delete a.sources[id];
});

// Always restarts from the beginning, even for the clip already playing. An unknown clip just
// silences the source; one still decoding counts as playing at once.
EM_JS(void, gi_audio_play, (int id, int clip, int loop), {
    var a = Module.giAudio, s = a.sources[id];
    if (!s) return;
    a.halt(s);
    s.clip = clip;
    s.loop = !!loop;
    s.offset = 0;
    s.paused = false;
    s.playing = !!a.clips[clip];
    if (s.playing) a.start(s);
});

// Does nothing on a stopped source or when the state would not change, so a resume cannot revive a
// stopped sound or start a second node.
EM_JS(void, gi_audio_pause, (int id, int pause), {
    var a = Module.giAudio, s = a.sources[id];
    if (!s || !s.playing || s.paused === !!pause) return;
    if (pause) {
        // Without a node the clip is still decoding, and the earlier offset stands. The position
        // must be read before halt clears the node.
        s.offset = s.node ? a.ctx.currentTime - s.since : s.offset;
        s.paused = true;
        a.halt(s);
    } else {
        s.paused = false;
        a.start(s);
    }
});

EM_JS(void, gi_audio_stop, (int id), {
    var a = Module.giAudio, s = a.sources[id];
    if (!s) return;
    a.halt(s);
    s.playing = false;
    s.paused = false;
});

EM_JS(void, gi_audio_volume, (int id, float v), {
    var s = Module.giAudio.sources[id];
    if (s) { s.volume = v; s.gain.gain.value = v; }
});

EM_JS(float, gi_audio_get_volume, (int id), {
    var s = Module.giAudio.sources[id];
    return s ? s.volume : 0;
});

// A paused source reports not playing, while one waiting for its clip to decode reports playing.
EM_JS(int, gi_audio_playing, (int id), {
    var s = Module.giAudio.sources[id];
    return s && s.playing && !s.paused ? 1 : 0;
});

// The app in the background: the whole context sleeps (and stays asleep until it comes back).
EM_JS(void, gi_audio_pause_all, (int paused), {
    var a = Module.giAudio;
    a.held = !!paused;
    if (paused) a.ctx.suspend(); else a.ctx.resume();
});
// clang-format on

}  // namespace

// Never returns null: without Web Audio the game gets the silent backend, and the note, if wanted,
// carries the reason.
std::unique_ptr<Audio> CreateAudio(std::string* note) {
    std::string why;
    if (auto a = WebAudio::Open(&why)) {
        if (note) *note = "网页声音已就绪（首次点击后出声）";
        WebAudio* raw = a.get();
        engine::web::OnFirstGesture([raw] { raw->Unlock(); });
        return a;
    }
    if (note) *note = "没有可用的声音设备，静音运行：" + why;
    return std::make_unique<NullAudio>();
}

std::unique_ptr<WebAudio> WebAudio::Open(std::string* error) {
    if (!gi_audio_open()) {
        if (error) *error = "浏览器不支持 Web Audio";
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<WebAudio>(new WebAudio());
}

WebAudio::~WebAudio() = default;

void WebAudio::Unlock() {
    gi_audio_unlock();
}

// Returns before decoding is done, so a nonzero id means only that the file exists. Clips and
// sources draw ids from one counter starting at 1, which leaves 0 for "none".
ClipId WebAudio::LoadClip(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    ClipId id = next_++;
    gi_audio_load(static_cast<int>(id), file.c_str());
    return id;
}

void WebAudio::FreeClip(ClipId clip) {
    gi_audio_free(static_cast<int>(clip));
}

double WebAudio::ClipLength(ClipId clip) const {
    return gi_audio_length(static_cast<int>(clip));
}

SourceId WebAudio::CreateSource() {
    SourceId id = next_++;
    gi_audio_source(static_cast<int>(id));
    return id;
}

void WebAudio::DestroySource(SourceId source) {
    gi_audio_source_free(static_cast<int>(source));
}

void WebAudio::Play(SourceId source, ClipId clip, bool loop) {
    gi_audio_play(static_cast<int>(source), static_cast<int>(clip), loop ? 1 : 0);
}

void WebAudio::Pause(SourceId source) {
    gi_audio_pause(static_cast<int>(source), 1);
}

void WebAudio::Resume(SourceId source) {
    gi_audio_pause(static_cast<int>(source), 0);
}

void WebAudio::Stop(SourceId source) {
    gi_audio_stop(static_cast<int>(source));
}

void WebAudio::SetVolume(SourceId source, float volume) {
    gi_audio_volume(static_cast<int>(source), ClampVolume(volume));
}

float WebAudio::Volume(SourceId source) const {
    return gi_audio_get_volume(static_cast<int>(source));
}

bool WebAudio::IsPlaying(SourceId source) const {
    return gi_audio_playing(static_cast<int>(source)) != 0;
}

// Suspending the context also stops its clock, so positions stay right, and sources paused one by
// one remain paused afterwards. IsPlaying is unaffected.
void WebAudio::PauseAll(bool paused) {
    gi_audio_pause_all(paused ? 1 : 0);
}

}  // namespace engine::audio
