// The set of save files: table, strict checks, and the version gate's move.
#include "game/state/save_files.hpp"

#include <ctime>
#include <map>
#include <string_view>
#include <system_error>

#include "engine/platform/log.hpp"
#include "engine/platform/utf8_path.hpp"
#include "engine/save/save.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/colonization.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/lottery.hpp"
#include "game/state/managers.hpp"
#include "game/state/offline.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/settings.hpp"
#include "game/state/statistics.hpp"
#include "game/state/version_check.hpp"
#include "game/state/warehouse.hpp"

namespace fs = std::filesystem;

namespace {
// Describes the save files as one table and uses it to check a file's bytes, find a file by name
// and move an old save aside. The table is built once from DataManagers(), each entry paired with
// its CheckOf function. A check reads records into temporary values that are thrown away, so only
// an exception matters and the live state stays untouched. Fun_校验存档文件 turns that exception into
// text for its caller.
template <class T>
void Read(const nlohmann::ordered_json& doc, const char* key) {
    auto it = doc.find(key);
    // An absent key passes here, because additional keys may be missing. The main key is enforced
    // separately by Fun_校验存档文件.
    if (it == doc.end()) return;
    T value{};
    engine::save::detail::ReadValue(*it, value);
}
template <class T>
using Map = tsl::ordered_map<std::string, T>;
}  // namespace

// The strict check of each file, by file name; names and keys come from the managers' list.
void (*CheckOf(std::string_view file))(const nlohmann::ordered_json&) {
    static const std::map<std::string_view, void (*)(const nlohmann::ordered_json&)> checks = {
        {"版本校验.qdat", [](const auto& d) { Fun_读取版本号(d.at("版本校验")); }},
        {"离线数据.qdat", [](const auto& d) { Read<Zdy_离线管理_存储>(d, "离线数据"); }},
        {"广告数据.qdat", [](const auto& d) { Read<Map<Zdy_广告信息>>(d, "广告数据"); }},
        {"库存数据.qdat", [](const auto& d) { Read<Map<Zdy_仓库数据_存储>>(d, "库存数据"); }},
        {"资源数据.qdat",
         [](const auto& d) {
             // This file holds three records, and damage in one of them fails the whole file. Its
             // "广告数据" has a different stored type from the key of the same name in 广告数据.qdat.
             Read<Map<Zdy_资源数据_存储>>(d, "资源数据");
             Read<Map<Zdy_肝帝数据_存储>>(d, "肝帝数据");
             Read<Map<Zdy_资源广告数据_存储>>(d, "广告数据");
         }},
        {"殖民数据.qdat", [](const auto& d) { Read<Zdy_殖民数据_存储>(d, "殖民数据"); }},
        {"星际掠夺.qdat", [](const auto& d) { Read<Zdy_掠夺数据_存储>(d, "星际掠夺"); }},
        {"抽奖数据.qdat", [](const auto& d) { Read<Zdy_抽奖数据_存储>(d, "抽奖数据"); }},
        {"设置数据.qdat",
         [](const auto& d) {
             Read<Zdy_设置数据_存储>(d, "设置数据");
             Read<Zdy_统计数据>(d, "统计数据");
         }},
        {"一日刷新.qdat", [](const auto& d) { Read<Zdy_每日重置>(d, "一日刷新"); }},
    };
    auto it = checks.find(file);
    return it == checks.end() ? nullptr : it->second;
}

const std::vector<Zdy_存档文件>& Fun_存档文件表() {
    // Filled on the first call and never changed afterwards, so the pointers Fun_查找存档文件 returns
    // stay valid while the program runs.
    static const std::vector<Zdy_存档文件> table = [] {
        std::vector<Zdy_存档文件> out;
        for (const DataManager& m : DataManagers()) {
            Zdy_存档文件 f;
            f.文件 = std::string(m.file);
            f.主键 = std::string(m.keys.front());
            f.起始版本 = std::string(m.since);
            // Starts at 1 because the first key is already the 主键.
            for (size_t i = 1; i < m.keys.size(); ++i) f.附加键.emplace_back(m.keys[i]);
            f.校验 = CheckOf(m.file);
            if (!f.校验)
                f.校验 = [](const nlohmann::ordered_json&) {};  // a manager without a stored-type check
            out.push_back(std::move(f));
        }
        return out;
    }();
    return table;
}

const Zdy_存档文件* Fun_查找存档文件(const std::string& 文件) {
    for (const auto& f : Fun_存档文件表())
        if (f.文件 == 文件) return &f;
    return nullptr;
}

std::string Fun_校验存档文件(const Zdy_存档文件& 文件, const std::string& bytes) {
    try {
        nlohmann::ordered_json doc = engine::save::ParseSaveText(bytes, 文件.文件);
        // Without this test a file lacking its main key could pass, since Read skips absent keys.
        if (!doc.contains(文件.主键)) return 文件.文件 + ": no key " + 文件.主键;
        文件.校验(doc);
        return {};
    } catch (const std::exception& e) {
        return 文件.文件 + ": " + e.what();
    }
}

std::string Fun_时间文本(std::int64_t 时间戳) {
    std::time_t t = static_cast<std::time_t>(时间戳);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

std::optional<fs::path> Fun_移走旧存档(std::int64_t 时间戳) {
    const fs::path folder = engine::save::Folder();
    fs::path target = folder / engine::Utf8Path("旧存档-" + Fun_时间文本(时间戳));
    std::error_code ec;
    // A second move within the same second finds the name taken and tries "-2", then "-3", so an
    // earlier folder is never mixed with this one.
    for (int n = 2; fs::exists(target, ec); ++n)
        target = folder / engine::Utf8Path("旧存档-" + Fun_时间文本(时间戳) + "-" + std::to_string(n));
    bool moved = false;
    for (const auto& f : Fun_存档文件表()) {
        if (f.文件 == "版本校验.qdat" || !engine::save::FileExists(f.文件)) continue;
        // The folder is made only once there is a file to move. `moved` turns true after a
        // successful rename, so the return below can only happen while every file is still in
        // place.
        if (!moved) {
            fs::create_directories(target, ec);
            if (ec) {
                engine::Log("旧存档 " + target.string() + ": " + ec.message());
                return std::nullopt;  // nothing moved: the files stay where they are
            }
        }
        // A failed rename is logged and the loop goes on; that file stays in the save folder while
        // the others move.
        fs::rename(folder / engine::Utf8Path(f.文件), target / engine::Utf8Path(f.文件), ec);
        if (ec)
            engine::Log("旧存档 " + f.文件 + ": " + ec.message());
        else
            moved = true;
    }
    // Cached contents would still describe files that have just left the folder.
    engine::save::DropCache();
    if (!moved) {
        // Removes the folder if it was created but every rename failed; fs::remove does not delete
        // a folder with content, and a missing one is no error.
        fs::remove(target, ec);
        return std::nullopt;
    }
    engine::Log("旧存档已移到 " + target.string());
    return target;
}
