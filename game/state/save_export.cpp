// Writing and checking the exported save text.
#include "game/state/save_export.hpp"

#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/save_files.hpp"

namespace {
// Packs the save files into one JSON text and unpacks such a text again. The export stores a hash
// of the files object's compact form beside it. The import tests size, syntax, marker, version,
// hash and then each file, and returns the set only when the last test has passed. Both directions
// share this hash function, so changing the dump form or the constants makes texts exported
// earlier fail the comparison.
std::string Checksum(const nlohmann::ordered_json& files) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : files.dump()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hex digits plus the terminating zero. The padding keeps the length fixed: a hash of
    // 0xab becomes 00000000000000ab.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

constexpr const char* k不是存档 = "这段文字不是银河放置的存档，请复制完整的导出文本后再试。";
constexpr const char* k不完整 = "存档文本不完整或已被改动（校验不符），没有导入任何内容。";
constexpr const char* k太大 = "存档文本太大（超过 16 MB），不是银河放置的存档，没有导入任何内容。";
constexpr const char* k更新版本 = "这个存档来自更新版本的游戏（存档格式{0}），请先更新游戏再导入。";
constexpr const char* k文件损坏 = "存档文本中的<color=red>{0}</color>已损坏，没有导入任何内容。";
}  // namespace

std::string Fun_导出存档文本(const Zdy_存档集& 存档, const std::string& 游戏版本) {
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    // Walking the table rather than the set fixes the order of the files and drops names the table
    // doesn't know. A file absent from the set is simply left out.
    for (const auto& f : Fun_存档文件表())
        if (auto it = 存档.find(f.文件); it != 存档.end()) files[f.文件] = it->second;
    nlohmann::ordered_json doc = {{"格式", k导出格式},
                                  {"格式版本", k导出格式版本},
                                  {"游戏版本", 游戏版本},
                                  {"文件", files},
                                  {"校验", Checksum(files)}};
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::optional<Zdy_存档集> Fun_解析存档文本(const std::string& 文本, std::string* 错误) {
    // The caller may pass null for 错误 when it doesn't need the reason.
    auto fail = [错误](std::string why) -> std::optional<Zdy_存档集> {
        if (错误) *错误 = std::move(why);
        return std::nullopt;
    };
    // Tested before parsing, so an oversized text costs no parse. A text of exactly 16777216 bytes
    // still passes.
    if (文本.size() > k导出最大字节) return fail(k太大);
    nlohmann::ordered_json doc;
    try {
        doc = engine::save::ParseSaveText(文本, "存档文本", k导出最大字节);
    } catch (const std::exception&) {
        // A text that begins like ours but does not parse was cut short.
        return fail(文本.find(k导出格式) != std::string::npos ? k不完整 : k不是存档);
    }
    auto marker = doc.find("格式");
    if (marker == doc.end() || !marker->is_string() || marker->get<std::string>() != k导出格式)
        return fail(k不是存档);
    auto version = doc.find("格式版本");
    if (version == doc.end() || !version->is_number_integer()) return fail(k不是存档);
    // Unsigned numbers are compared as unsigned: 18446744073709551615 read as long long would come
    // out as -1 and look like an invalid version instead of a newer one.
    if (version->is_number_unsigned()
            ? version->get<unsigned long long>() > static_cast<unsigned long long>(k导出格式版本)
            : version->get<long long>() > k导出格式版本)
        return fail(TextFormat(k更新版本, version->dump()));
    if (version->get<long long>() < 1) return fail(k不是存档);
    auto files = doc.find("文件");
    auto sum = doc.find("校验");
    if (files == doc.end() || !files->is_object() || sum == doc.end() || !sum->is_string())
        return fail(k不完整);
    // The hash is taken from the parsed object, so whitespace between the tokens doesn't matter,
    // but the order of the files does, because ordered_json keeps it.
    if (sum->get<std::string>() != Checksum(*files)) return fail(k不完整);
    Zdy_存档集 out;
    for (auto it = files->begin(); it != files->end(); ++it) {
        const Zdy_存档文件* f = Fun_查找存档文件(it.key());
        if (!f || !it.value().is_string()) return fail(TextFormat(k文件损坏, it.key()));
        std::string bytes = it.value().get<std::string>();
        // The hash only shows that the text is unchanged; this shows that the file itself can be
        // read. One bad file discards the whole set, since the result is still local.
        if (!Fun_校验存档文件(*f, bytes).empty()) return fail(TextFormat(k文件损坏, it.key()));
        out[it.key()] = std::move(bytes);
    }
    return out;
}
