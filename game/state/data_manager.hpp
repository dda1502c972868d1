// Date_数据基类<T>: what every data manager has — the singleton, its main save key, its save file
// "{key}.qdat" and deleting that file. The managers' list (managers.hpp) says which keys each file
// holds.
#pragma once

#include <string>
#include <utility>

#include "engine/save/save.hpp"
#include "game/services/singleton.hpp"

// Range bounds shared by the stored records' field lists (`in(lo, hi)`): a time stamp is Unix
// seconds up to the end of year 9999; a count no play can reach keeps arithmetic on it far from
// int's ends.
inline constexpr long long k最晚时间戳 = 253402300799;
inline constexpr long long k最大整数 = 2147483647;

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
