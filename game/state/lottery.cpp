// Loading and jackpot of the roulette state.
#include "game/state/lottery.hpp"

#include <algorithm>
#include <exception>

#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/repair.hpp"

Date_抽奖数据::Date_抽奖数据() : Date_数据基类("抽奖数据") {}

void Date_抽奖数据::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            // The count is held to its field's range, so neither adding draws nor the jackpot it
            // grows can run away.
            ENGINE_SAVE_COPY(GI_LOTTERY_FIELDS, 存储数据, 抽奖数据);
            const engine::save::LoadReport report = engine::save::LoadInto(key, Path, 存储数据);
            ENGINE_SAVE_COPY(GI_LOTTERY_FIELDS, 抽奖数据, 存储数据);
            if (Fun_读取报告(key, report)) Fun_数据异常处理();
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    Fun_数据初始化();
}

void Date_抽奖数据::Fun_数据初始化() {
    抽奖数据.抽奖价格 = LNumber(666);
    抽奖数据.多少次后重置 = LNumber(2000);
    抽奖数据.没抽一次最大奖金增加数量 = LNumber(6666);
    Fun_获取奖池奖金();
}

void Date_抽奖数据::Fun_获取奖池奖金() {
    抽奖数据.奖池奖金 = 抽奖数据.没抽一次最大奖金增加数量 * static_cast<double>(抽奖数据.抽奖次数);
}

void Date_抽奖数据::Fun_本地保存() {
    ENGINE_SAVE_COPY(GI_LOTTERY_FIELDS, 存储数据, 抽奖数据);
    engine::save::Save(key, 存储数据, Path);
}

void Date_抽奖数据::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}
