// Writing and checking the exported save text.
#include "game/state/save_export.hpp"

#include <nlohmann/json.hpp>

#include "game/numbers/text_format.hpp"
#include "game/state/save_files.hpp"

namespace {
constexpr const char* k不是存档 = "这段文字不是银河放置的存档，请复制完整的导出文本后再试。";
constexpr const char* k不完整 = "存档文本不完整或已被改动（校验不符），没有导入任何内容。";
constexpr const char* k太大 = "存档文本太大（超过 16 MB），不是银河放置的存档，没有导入任何内容。";
constexpr const char* k更新版本 = "这个存档来自更新版本的游戏（存档格式{0}），请先更新游戏再导入。";
constexpr const char* k文件损坏 = "存档文本中的<color=red>{0}</color>已损坏，没有导入任何内容。";
}  // namespace

std::string Fun_导出存档文本(const Zdy_存档集& 存档, const std::string& 游戏版本) {
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    for (const auto& f : Fun_存档文件表())
        if (auto it = 存档.find(f.文件); it != 存档.end()) files[f.文件] = it->second;
    nlohmann::ordered_json doc = {{"格式", k导出格式},
                                  {"格式版本", k导出格式版本},
                                  {"游戏版本", 游戏版本},
                                  {"文件", files},
                                  {"校验", save_text::Checksum(files)}};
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
        if (!f || !it.value().is_string()) return fail(TextFormat(k文件损坏, it.key()));
        std::string bytes = it.value().get<std::string>();
        if (!Fun_校验存档文件(*f, bytes).empty()) return fail(TextFormat(k文件损坏, it.key()));
        out[it.key()] = std::move(bytes);
    }
    return out;
}
