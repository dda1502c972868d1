// Mod_声音: the background music and the sound effects of the game. Clips come from the resource
// folders "Music/BK/" and "Music/Sound/"; finished one-shot effects are reclaimed every frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/services/singleton.hpp"

// The settings keep whole-number volumes 0..100; the audio layer takes a gain 0..1. Every path
// from a stored volume to the sound service goes through this one mapping.
float Fun_音量增益(int volume);

class Mod_声音 : public Mod_单例模式<Mod_声音> {
  public:
    using AudioSource = engine::audio::AudioSource;

    Mod_声音();
    engine::Handle<AudioSource> bkMusic;
    float bkValue = 0.5f;
    std::vector<engine::Handle<AudioSource>> soundList;
    engine::Handle<engine::GameObject> soundObj;
    float soundValue = 0.5f;

    void Fun_播放背景音乐(const std::string& name);
    void Fun_暂停播放背景();
    void Fun_停止播放背景();
    void Fun_改变背景大小(float v);
    void Fun_改变音效大小(float value);
    void Fun_播放音效(const std::string& name, bool isLoop, std::function<void(AudioSource*)> callBack);
    void Fun_停止音效(AudioSource* source);

    void Fun_清理音效();  // the per-frame step: destroys effects that stopped playing

  private:
    void EnsureCleanup();
    engine::Handle<engine::GameObject> bkObj_;
    engine::Handle<MonoController> cleanupOn_;
};
