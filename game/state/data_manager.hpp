// Date_数据基类<T>: what every data manager has — the singleton, its main save key, its save file
// "{key}.qdat" and deleting that file. The managers' list (managers.hpp) says which keys each file
// holds.
#pragma once

#include <string>
#include <utility>

#include "engine/save/save.hpp"
#include "game/ui/singleton.hpp"

template <class T>
class Date_数据基类 : public Mod_单例模式<T> {
  public:
    std::string key;   // the manager's main key in its file
    std::string Path;  // "{key}.qdat" in the save folder

    // Deletes the manager's save file (a missing file is fine).
    void Fun_本地删除() { engine::save::DeleteFile(Path); }

  protected:
    explicit Date_数据基类(std::string mainKey) : key(std::move(mainKey)), Path(key + ".qdat") {}
};
