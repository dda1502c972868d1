// Writing and checking the exported save text.
#include "game/state/save_export.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"

#include "game/numbers/text_format.hpp"
#include "game/state/save_files.hpp"

namespace {
// Turns the save files on disk into one JSON text, and such a text back into a set of files; no
// save file is written here. An export runs Fun_读取导出存档, which gathers raw bytes without checking
// them, then Fun_导出存档文本, which wraps them with a version and a checksum. An import runs
// Fun_解析存档文本: envelope first, then each file, then whether a file is absent. The first failure
// ends either direction with no result, and its box text is stored when the caller passed a place
// for it.
constexpr const char* k不是存档 = "这段文字不是银河放置的存档，请复制完整的导出文本后再试。";
constexpr const char* k不完整 = "存档文本不完整或已被改动（校验不符），没有导入任何内容。";
constexpr const char* k太大 = "存档文本太大（超过 16 MB），不是银河放置的存档，没有导入任何内容。";
constexpr const char* k更新版本 = "这个存档来自更新版本的游戏（存档格式{0}），请先更新游戏再导入。";
constexpr const char* k文件损坏 = "存档文本中的<color=red>{0}</color>已损坏，没有导入任何内容。";
constexpr const char* k缺少文件 = "存档文本缺少<color=red>{0}</color>，不是完整的存档，没有导入任何内容。";
constexpr const char* k无法导出 =
    "存档<color=red>{0}</color>无法读取，存档没有导出。请检查存档位置的文件权限和磁盘后再试。";
constexpr const char* k没有文件 =
    "存档<color=red>{0}</color>不存在，存档没有导出。请先继续游戏让它保存一次再试。";

// "1.2.3" as numbers; nothing when it is not numbers and dots.
std::optional<std::vector<long>> VersionParts(const std::string& v) {
    std::vector<long> parts;
    size_t i = 0;
    while (i < v.size()) {
        size_t j = i;
        while (j < v.size() && v[j] >= '0' && v[j] <= '9') ++j;
        // An empty part such as the middle of "1..2" ends here. Nine digits at most keep std::stol
        // in range even where long has 32 bits, so it cannot throw.
        if (j == i || j - i > 9) return std::nullopt;
        parts.push_back(std::stol(v.substr(i, j - i)));
        if (j == v.size()) break;
        if (v[j] != '.') return std::nullopt;
        i = j + 1;
        if (i == v.size()) return std::nullopt;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}
}  // namespace

std::optional<Zdy_存档集> Fun_读取导出存档(std::string* 错误) {
    Zdy_存档集 out;
    for (const auto& f : Fun_存档文件表()) {
        std::optional<std::string> bytes;
        // A read error arrives as an exception and an absent file as an empty optional. They are
        // kept apart because an error stops the export for every file, while absence is accepted
        // for files with a 起始版本.
        try {
            bytes = engine::save::ReadFileBytes(f.文件);
        } catch (const std::exception& e) {
            engine::Log("导出 " + f.文件 + ": " + e.what());
            if (错误) *错误 = TextFormat(k无法导出, f.文件);
            return std::nullopt;
        }
        if (!bytes) {
            if (!f.起始版本.empty()) continue;  // a later file this save has not written yet
            if (错误) *错误 = TextFormat(k没有文件, f.文件);
            return std::nullopt;
        }
        out[f.文件] = std::move(*bytes);
    }
    return out;
}

bool Fun_导出必需(const Zdy_存档文件& 文件, const std::string& 文本版本) {
    if (文件.起始版本.empty()) return true;
    auto added = VersionParts(文件.起始版本), text = VersionParts(文本版本);
    if (!added || !text) return false;
    // Parts compare as numbers and the comparison is strict: a file from "1.2" is required by a
    // "1.10" text, since 2 < 10, but not by a "1.2" text. A shorter version sorts before its own
    // extension, so "1.2.0" counts as later than "1.2".
    return std::lexicographical_compare(added->begin(), added->end(), text->begin(), text->end());
}

std::string Fun_导出存档文本(const Zdy_存档集& 存档, const std::string& 游戏版本) {
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    // Going through the table fixes the order of the files in the text and drops entries whose
    // name is not in it.
    for (const auto& f : Fun_存档文件表())
        if (auto it = 存档.find(f.文件); it != 存档.end()) files[f.文件] = it->second;
    nlohmann::ordered_json doc = {{"格式", k导出格式},
                                  {"格式版本", k导出格式版本},
                                  {"游戏版本", 游戏版本},
                                  {"文件", files},
                                  {"校验", save_text::Checksum(files)}};
    // The text is a single line with Chinese left as UTF-8. The replace handler substitutes bytes
    // that are not valid UTF-8, where the default handler would throw.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::optional<Zdy_存档集> Fun_解析存档文本(const std::string& 文本, std::string* 错误) {
    auto fail = [错误](std::string why) -> std::optional<Zdy_存档集> {
        if (错误) *错误 = std::move(why);
        return std::nullopt;
    };
    const save_text::Checked checked = save_text::CheckExportText(文本, k导出最大字节);
    switch (checked.verdict) {
        case save_text::Verdict::Ok:
            break;
        case save_text::Verdict::TooLarge:
            return fail(k太大);
        case save_text::Verdict::NotExport:
            return fail(k不是存档);
        case save_text::Verdict::Incomplete:
            return fail(k不完整);
        case save_text::Verdict::Newer:
            return fail(TextFormat(k更新版本, checked.version));
    }
    const auto files = checked.doc.find("文件");
    Zdy_存档集 out;
    for (auto it = files->begin(); it != files->end(); ++it) {
        const Zdy_存档文件* f = Fun_查找存档文件(it.key());
        // One unknown name or non-string value refuses the whole text; files already collected in
        // `out` are discarded.
        if (!f || !it.value().is_string()) return fail(TextFormat(k文件损坏, it.key()));
        std::string bytes = it.value().get<std::string>();
        if (!Fun_校验存档文件(*f, bytes).empty()) return fail(TextFormat(k文件损坏, it.key()));
        out[it.key()] = std::move(bytes);
    }
    // A text without a file its build wrote would start that part of the game afresh (without the
    // version record, the gate would even move the imported save aside).
    auto gameVersion = checked.doc.find("游戏版本");
    // A missing or non-string version becomes empty text, which VersionParts rejects, so only the
    // files with an empty 起始版本 are then required.
    const std::string textVersion = gameVersion != checked.doc.end() && gameVersion->is_string()
                                        ? gameVersion->get<std::string>()
                                        : std::string();
    for (const auto& f : Fun_存档文件表())
        if (!out.count(f.文件) && Fun_导出必需(f, textVersion)) return fail(TextFormat(k缺少文件, f.文件));
    return out;
}
