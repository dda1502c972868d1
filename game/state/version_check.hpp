// Date_版本校验: a one-time save gate. On the first start without this record it deletes every
// other save file (progress of an incompatible earlier build) and marks itself done. Saved under
// "版本校验" in 版本校验.qdat, which clearing the save never deletes.
#pragma once

#include <string>

#include "engine/save/save_fields.hpp"
#include "game/state/data_manager.hpp"

// Saved as it is; 校验版本号 0 means the gate has not run on this installation.
#define GI_VERSION_FIELDS(F) F(live, int, 校验版本号, 0)
ENGINE_SAVE_RECORD(Zdy_版本校验, GI_VERSION_FIELDS)

class Date_版本校验 : public Date_数据基类<Date_版本校验> {
  public:
    Date_版本校验();

    Zdy_版本校验 版本校验;

    void Fun_本地读取();
    void Fun_本地保存();
    // The gate: wipes the other saves once and sets 校验版本号 to 1.
    void Fun_版本校验();

  private:
    void Fun_数据异常处理();
    void Fun_数据初始化() {}  // nothing to derive
};
