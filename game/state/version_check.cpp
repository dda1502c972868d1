// The version gate.
#include "game/state/version_check.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/managers.hpp"
#include "game/state/repair.hpp"
#include "game/state/save_files.hpp"
#include "game/state/state_hooks.hpp"

namespace {
constexpr std::string_view k旧存档提示 =
    "发现一份旧版本游戏的存档，它和这个版本不兼容：它的 {0} 个存档文件已移到存档位置的「{1}」文件夹，"
    "没有删除任何文件。游戏从新的存档开始；在 设置 → 恢复备份 里可以找回那份存档。";
}  // namespace

int Fun_读取版本号(const nlohmann::ordered_json& record) {
    if (!record.is_object()) throw std::runtime_error("版本校验 is not a record");
    auto it = record.find("校验版本号");
    if (it == record.end() || !it->is_number_integer()) throw std::runtime_error("no 校验版本号");
    if (record.size() != 1) throw std::runtime_error("版本校验 holds a field it does not know");
    long long v = it->is_number_unsigned()
                      ? (it->get<unsigned long long>() > 2147483647ull ? -1 : it->get<long long>())
                      : it->get<long long>();
    if (v < 1 || v > 2147483647) throw std::runtime_error("校验版本号 " + it->dump() + " is no version");
    return static_cast<int>(v);
}

Date_版本校验::Date_版本校验() : Date_数据基类("版本校验") {}

void Date_版本校验::Fun_本地读取() {
    版本校验.校验版本号 = 0;
    try {
        if (engine::save::FileExists(Path)) {
            nlohmann::ordered_json raw = engine::save::LoadRaw(key, Path);
            try {
                版本校验.校验版本号 = Fun_读取版本号(raw);
            } catch (const std::exception&) {
                engine::save::KeepDamagedCopy(Path);
                throw;
            }
            // A number above this build's: a newer build's record or a flipped digit. It is kept
            // (the gate has run), and the player is told as for damage, with a copy aside.
            if (版本校验.校验版本号 > k当前存档版本) {
                engine::save::KeepDamagedCopy(Path);
                Fun_数据异常处理();
                engine::Log("版本校验 newer than this build: " + std::to_string(版本校验.校验版本号));
            }
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
        // The record is there, only damaged: the gate has already run on this installation, and
        // moving every other save away for a damaged marker would hide good progress.
        版本校验.校验版本号 = k当前存档版本;
    }
    Fun_版本校验();
}

void Date_版本校验::Fun_版本校验() {
    if (版本校验.校验版本号 >= k当前存档版本) return;
    engine::Log("版本校验 校验功能");
    if (std::optional<std::filesystem::path> moved = Fun_移走旧存档(Mod_方法::Fun_获取时间戳(true))) {
        // The player is told what went where: nothing was deleted, and 恢复备份 lists the folder.
        int files = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(*moved, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++files;
        Hooks().信息框_普通(TextFormat(k旧存档提示, files, moved->filename().string()));
    }
    版本校验.校验版本号 = k当前存档版本;
}

void Date_版本校验::Fun_本地保存() {
    engine::save::Save(key, 版本校验, Path);
}

void Date_版本校验::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}
