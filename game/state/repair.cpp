// The repair message shared by all data managers.
#include "game/state/repair.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/state_hooks.hpp"

namespace {
constexpr std::string_view k异常文本 =
    "你的存档<color=red>{0}</color>出现了严重问题，已自动补偿{1}，如果您不满意可联系作者补偿你一份大礼包，"
    "真是万分抱歉！！！";
// For a file that is there but could not be read: it is left as it is, so nothing is lost yet.
constexpr std::string_view k无法读取文本 =
    "你的存档<color=red>{0}</color>无法读取，请检查存档位置的文件权限和磁盘。本次游戏不会覆盖它，"
    "下次启动会再次读取。";
constexpr int k异常倒计时 = 10;
}  // namespace

std::string Fun_存档异常文本(std::string_view key) {
    return TextFormat(k异常文本, std::string(key), std::string());
}

void Fun_存档异常提示(std::string_view key, bool 写key日志) {
    const bool 无法读取 = engine::save::IsHeld(std::string(key) + ".qdat");
    Hooks().信息框_自动销毁(无法读取 ? TextFormat(k无法读取文本, std::string(key)) : Fun_存档异常文本(key),
                            k异常倒计时);
    if (写key日志) engine::Log(TextFormat("key{0}", std::string(key)));
}

void Fun_记录读取错误(std::string_view key, const std::exception& error) {
    engine::Log(std::string(key) + " 读取失败: " + error.what());
}

bool Fun_读取报告(std::string_view key, const engine::save::LoadReport& report, std::string_view 文件) {
    for (const auto& held : report.held) engine::Log(std::string(key) + " 超出范围，已限制: " + held);
    for (const auto& bad : report.damaged) engine::Log(std::string(key) + " 读取失败: " + bad);
    // Damage the manager found itself (an entry it does not know) is kept aside too; the same
    // bytes are never copied twice.
    if (report.Damaged())
        engine::save::KeepDamagedCopy(文件.empty() ? std::string(key) + ".qdat" : std::string(文件));
    return report.Damaged();
}

void Fun_检查数值(const LNumber& value, std::string_view what) {
    if (!std::isfinite(value.coefficient)) throw std::runtime_error("非法数值 " + std::string(what));
}
