// Audio sources over the null backend (virtual time: one-shots end, loops do not) and over the
// SDL2_mixer backend on SDL's dummy audio driver, plus the committed sound assets themselves.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "engine/audio/null_audio.hpp"
#include "engine/audio/sdl_audio.hpp"
#include "engine/time/frame_clock.hpp"

using namespace engine::audio;

namespace {
const std::filesystem::path kClick =
    std::filesystem::path(GI_ASSET_DIR) / "Resources/Music/Sound/点击声音.wav";
const std::filesystem::path kMusic =
    std::filesystem::path(GI_ASSET_DIR) / "Resources/Music/BK/休闲游戏背景音乐.ogg";
}  // namespace

TEST(AudioVolume, IsClampedToZeroOne) {
    struct Case {
        float in, out;
    } cases[] = {{-1, 0}, {0, 0}, {0.3f, 0.3f}, {1, 1}, {5, 1}, {NAN, 0}, {INFINITY, 1}};
    for (auto c : cases) EXPECT_FLOAT_EQ(ClampVolume(c.in), c.out) << c.in;
}

TEST(NullAudioTest, OneShotEndsAfterItsLengthLoopsKeepGoingPauseHoldsTime) {
    NullAudio a;
    ClipId clip = a.AddClip(0.5);
    SourceId once = a.CreateSource(), loop = a.CreateSource(), held = a.CreateSource();
    a.Play(once, clip, false);
    a.Play(loop, clip, true);
    a.Play(held, clip, false);
    a.Pause(held);
    EXPECT_FALSE(a.IsPlaying(held));
    a.Advance(0.4);
    EXPECT_TRUE(a.IsPlaying(once));
    a.Advance(0.2);
    EXPECT_FALSE(a.IsPlaying(once));
    EXPECT_TRUE(a.IsPlaying(loop));
    a.Resume(held);  // it kept its place while paused
    a.Advance(0.4);
    EXPECT_TRUE(a.IsPlaying(held));
    a.Advance(0.2);
    EXPECT_FALSE(a.IsPlaying(held));

    a.PauseAll(true);  // the app in the background: nothing plays or advances
    a.Advance(100);
    EXPECT_FALSE(a.IsPlaying(loop));
    a.PauseAll(false);
    EXPECT_TRUE(a.IsPlaying(loop));
    a.Stop(loop);
    EXPECT_FALSE(a.IsPlaying(loop));
}

TEST(NullAudioTest, PlaybackFollowsItsClockAndByDefaultTheFrameClock) {
    double t = 10;
    NullAudio a([&t] { return t; });
    ClipId clip = a.AddClip(0.5);
    SourceId s = a.CreateSource();
    a.Play(s, clip, false);
    t = 10.4;
    EXPECT_TRUE(a.IsPlaying(s));
    a.Pause(s);
    t = 20;  // paused time does not count
    a.Resume(s);
    t = 20.05;
    EXPECT_TRUE(a.IsPlaying(s));
    t = 20.2;
    EXPECT_FALSE(a.IsPlaying(s));

    // Headless runs: frames of virtual time end one-shot effects.
    engine::Time::Reset();
    NullAudio frames;
    SourceId e = frames.CreateSource();
    frames.Play(e, frames.AddClip(0.1), false);
    for (int i = 0; i < 5; ++i) engine::Time::Advance(1.0 / 60);
    EXPECT_TRUE(frames.IsPlaying(e));
    for (int i = 0; i < 5; ++i) engine::Time::Advance(1.0 / 60);
    EXPECT_FALSE(frames.IsPlaying(e));
    engine::Time::Reset();
}

TEST(NullAudioTest, UnknownIdsAndFreedClipsAreHarmless) {
    NullAudio a;
    SourceId s = a.CreateSource();
    a.Play(s, 42, false);  // no such clip
    EXPECT_FALSE(a.IsPlaying(s));
    ClipId c = a.AddClip(1);
    a.Play(s, c, true);
    a.FreeClip(c);
    EXPECT_FALSE(a.IsPlaying(s));
    a.SetVolume(s, 0.25f);
    EXPECT_FLOAT_EQ(a.Volume(s), 0.25f);
    a.DestroySource(s);
    a.DestroySource(s);
    a.Play(s, c, false);
    a.SetVolume(999, 1);
    EXPECT_FALSE(a.IsPlaying(999));
    EXPECT_EQ(a.sourceCount(), 0u);
    EXPECT_EQ(a.LoadClip("/no/such.wav"), 0u);
}

TEST(SoundAssets, ClickIsShortAndMusicLoadsAsALongClip) {
    NullAudio a;
    ClipId click = a.LoadClip(kClick);
    ASSERT_NE(click, 0u) << kClick;
    EXPECT_GT(a.ClipLength(click), 0.02);
    EXPECT_LT(a.ClipLength(click), 0.3);
    EXPECT_NE(a.LoadClip(kMusic), 0u) << kMusic;
}

TEST(SdlAudioTest, PlaysStopsAndSetsVolumeOnTheDummyDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string note;
    auto a = CreateAudio(&note);
    if (a->silent()) GTEST_SKIP() << note;
    ClipId click = a->LoadClip(kClick), music = a->LoadClip(kMusic);
    ASSERT_NE(click, 0u);
    ASSERT_NE(music, 0u);
    EXPECT_NEAR(a->ClipLength(music), 64, 0.5);
    EXPECT_EQ(a->LoadClip("/no/such.ogg"), 0u);

    SourceId bk = a->CreateSource();
    a->SetVolume(bk, 0.3f);
    a->Play(bk, music, true);
    EXPECT_TRUE(a->IsPlaying(bk));
    EXPECT_FLOAT_EQ(a->Volume(bk), 0.3f);
    a->Pause(bk);
    EXPECT_FALSE(a->IsPlaying(bk));
    a->Resume(bk);
    EXPECT_TRUE(a->IsPlaying(bk));

    // More effects at once than the mixer has channels: each still gets one.
    std::vector<SourceId> effects;
    for (int i = 0; i < 40; ++i) {
        effects.push_back(a->CreateSource());
        a->Play(effects.back(), click, true);
    }
    for (SourceId s : effects) EXPECT_TRUE(a->IsPlaying(s));
    a->Stop(effects[0]);
    EXPECT_FALSE(a->IsPlaying(effects[0]));
    a->FreeClip(click);  // stops every source that played it
    for (SourceId s : effects) EXPECT_FALSE(a->IsPlaying(s));
    EXPECT_TRUE(a->IsPlaying(bk));
    a->PauseAll(true);
    EXPECT_FALSE(a->IsPlaying(bk));
    a->PauseAll(false);
    EXPECT_TRUE(a->IsPlaying(bk));
    // Music is streamed, one stream at a time: a second source starting it takes it over.
    SourceId other = a->CreateSource();
    a->Play(other, music, false);
    EXPECT_TRUE(a->IsPlaying(other));
    EXPECT_FALSE(a->IsPlaying(bk));
    a->Stop(bk);  // no longer the stream's owner: must not stop the other source
    EXPECT_TRUE(a->IsPlaying(other));
    a->DestroySource(bk);
    EXPECT_FALSE(a->IsPlaying(bk));
    a->FreeClip(music);
    EXPECT_FALSE(a->IsPlaying(other));
}

TEST(SdlAudioTest, NoDeviceMeansTheSilentBackend) {
    // A driver that does not exist stands for a machine without sound.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string note;
    auto a = CreateAudio(&note);
    EXPECT_TRUE(a->silent());
    EXPECT_NE(note.find("静音"), std::string::npos);
    SourceId s = a->CreateSource();
    a->Play(s, a->LoadClip(kClick), false);  // still plays along, silently
    EXPECT_TRUE(a->IsPlaying(s));
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}
