// Date_版本校验: the save gate. A save without this record comes from an incompatible earlier
// build: on such a start the nine other save files are moved into "旧存档-<time>/" (never deleted)
// and the record is written with the current version. Saved under "版本校验" in 版本校验.qdat,
// which clearing the save never deletes. A record that is there but damaged (another key, another
// shape, a number that is no version of this game) is a damaged file like any other: the repair box
// and a damaged copy, and the gate counts as run.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/save/save_fields.hpp"
#include "game/state/data_manager.hpp"

// Saved as it is; 校验版本号 0 means the gate has not run on this installation. Read by
// Fun_读取版本号, which refuses any number that is no version (held to no range: a wrong
// number is damage there, not a value to correct).
#define GI_VERSION_FIELDS(F) F(live, int, 校验版本号, 0, need, any)
ENGINE_SAVE_RECORD(Zdy_版本校验, GI_VERSION_FIELDS)

// The save format this build writes. A later build that changes the format raises it, and the
// versions below it are the older saves its gate handles.
inline constexpr int k当前存档版本 = 1;

// The version number of a stored record, strictly: an object whose 校验版本号 is a positive whole
// number (above k当前存档版本: a newer build's, kept but reported). Throws std::runtime_error otherwise.
int Fun_读取版本号(const nlohmann::ordered_json& record);

class Date_版本校验 : public Date_数据基类<Date_版本校验> {
  public:
    Date_版本校验();

    Zdy_版本校验 版本校验;

    void Fun_本地读取();
    void Fun_本地保存();
    // The gate: below the current version, moves the other saves aside and sets the current one.
    void Fun_版本校验();

  private:
    void Fun_数据异常处理();
    void Fun_数据初始化() {}  // nothing to derive
};
