// Main: the behaviour that owns a run of the game. On creation it keeps the screen awake, loads the
// ten data managers in their fixed order and starts the ten-second autosave; before its first
// frame it starts the background music and the server requests; it saves everything when the app
// is paused or quits. The load/save/clear logic lives in static functions so that it runs and is
// tested without a scene.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/time/routine.hpp"
#include "game/state/backups.hpp"

class Main : public engine::Behaviour {
  public:
    // Registers the behaviour under the name "Main" for scene files.
    static void Register();

    void Awake() override;                         // keep awake, load-all, a backup, autosave
    void Start() override { Fun_初始界面加载(); }  // before the first frame
    void OnApplicationPause(bool pauseStatus) override;
    void OnApplicationQuit() override { Fun_存储数据(); }  // the program waits for the writer after it

    // Load-all, save-all and clearing the save over the managers' list of the state layer
    // (game/state/managers.hpp: LoadAllData, SaveAllData, ClearSaveFiles).
    static void Fun_加载数据();
    // True when no manager failed while handing its file over (the writer thread's own failures
    // reach the player's box later); it also writes userIdentifier.qdat again when that file went.
    static bool Fun_存储数据();
    // Waits for the save library's writer thread to finish the saves handed to it, at most 5 s;
    // logs when the disk did not answer in time (every file on disk is then still its old or new whole).
    static void Fun_等待存档写完();
    // Replaces the whole save by `存档` (a restored backup, an imported text): a save-all, a backup
    // of the current files, the switch as one step, then the game scene again, loaded from the new
    // files by managers reset to their defaults (the scene switch waits for the end of the input
    // event and of the frame). False when the switch could not be made; the current save then goes
    // on unchanged, and `错误` holds the box text of a refusal (a file held unreadable, a failed
    // backup), or is empty for the caller's own message.
    static bool Fun_换入存档(const Zdy_存档集& 存档, std::string* 错误);
    static void Fun_清除存档(bool 是否退出);
    // Starts the timer, owned by this object, that saves everything every ten seconds.
    void Fun_自动存档();

    // The server requests (game/app/online_services.cpp): the version notice when the server has
    // a newer version, the update-log box and the announcement box. Errors are only logged.
    static engine::Routine Fun_版本校验();
    static engine::Routine Fun_更新日志();
    static engine::Routine Fun_公告();

    inline static constexpr double 自动存档间隔 = 10;
    inline static constexpr double 请求延迟 = 2;
    inline static constexpr double 版本校验间隔 = 300;

  private:
    // Music, the delayed start-up requests and the 300-second version re-check.
    void Fun_初始界面加载();
};
