// Loading, saving and applying the settings.
#include "game/state/settings.hpp"

#include <exception>

#include "engine/save/save.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/repair.hpp"
#include "game/state/state_hooks.hpp"

// Loads the settings, hands them to the hooks and the number notation, and saves them. 存储数据 is the
// stored form and 设置数据 the live one: loading copies live to stored, reads the file over it and
// copies back, while saving copies live to stored and writes.
Date_设置数据::Date_设置数据() : Date_数据基类("设置数据") {}

void Date_设置数据::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            ENGINE_SAVE_COPY(GI_SETTINGS_FIELDS, 存储数据, 设置数据);  // what a field the file lacks keeps
            const engine::save::LoadReport report = engine::save::LoadInto(key, Path, 存储数据);
            ENGINE_SAVE_COPY(GI_SETTINGS_FIELDS, 设置数据, 存储数据);
            if (Fun_读取报告(key, report)) Fun_数据异常处理();
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    // Runs after a missing file or a failed load too, so the sound, meter and notation always
    // receive the values 设置数据 holds.
    Fun_数据初始化();
}

void Date_设置数据::Fun_数据初始化() {
    Hooks().改变背景大小(设置数据.背景音乐大小);
    Hooks().改变音效大小(设置数据.音效大小);
    Fun_应用显示选项();
}

void Date_设置数据::Fun_应用显示选项() {
    Hooks().显示帧率(设置数据.显示帧率);
    LNumber::SetNotation(设置数据.数字显示 == k数字显示_科学 ? LNumber::Notation::Scientific
                                                             : LNumber::Notation::Myriad);
}

void Date_设置数据::Fun_本地保存() {
    ENGINE_SAVE_COPY(GI_SETTINGS_FIELDS, 存储数据, 设置数据);
    engine::save::Save(key, 存储数据, Path);
}

void Date_设置数据::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}
