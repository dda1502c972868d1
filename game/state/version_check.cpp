// The version gate.
#include "game/state/version_check.hpp"

#include <exception>

#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/managers.hpp"
#include "game/state/repair.hpp"

Date_版本校验::Date_版本校验() : Date_数据基类("版本校验") {}

void Date_版本校验::Fun_本地读取() {
    try {
        if (engine::save::KeyExists(key, Path)) 版本校验 = engine::save::Load<Zdy_版本校验>(key, Path);
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
        // The record is there, only unreadable: the gate has already run on this installation, and
        // wiping every other save for a damaged marker would throw away good progress.
        版本校验.校验版本号 = 1;
    }
    Fun_版本校验();
}

void Date_版本校验::Fun_版本校验() {
    if (版本校验.校验版本号 != 0) return;
    engine::Log("版本校验 校验功能");
    ClearSaveFiles(false);
    版本校验.校验版本号 = 1;
}

void Date_版本校验::Fun_本地保存() {
    engine::save::Save(key, 版本校验, Path);
}

void Date_版本校验::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}
