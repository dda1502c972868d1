// Main: owns a run of the game — loads the ten data managers in their fixed order, saves them all
// every ten seconds and on pause and quit, and clears the save. The logic lives in static
// functions so that it runs and is tested without a scene.
#pragma once

class Main {
  public:
    // Fun_本地读取 of the ten managers in the load order (version gate first, daily reset last).
    static void Fun_加载数据();
    // Fun_本地保存 of the ten managers in the same order, unless G_保存存档 is false. A failing
    // write is logged and ends this save-all; the managers after it keep their previous files.
    static void Fun_存储数据();
    // Deletes the save files of the nine managers other than the version gate; with 是否退出 it
    // first blocks every later save-all and then asks the application to quit.
    static void Fun_清除存档(bool 是否退出);
};
