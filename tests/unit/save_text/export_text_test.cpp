// The export text's envelope as both the game and the server check it.
#include <gtest/gtest.h>

#include "game/save_text/export_text.hpp"

namespace {

using save_text::CheckExportText;
using save_text::Verdict;

// The checksum is computed from the same `files` that go in, so the envelope is consistent and a
// caller can spoil one thing alone, such as the version.
std::string Text(const nlohmann::ordered_json& files, int version = k导出格式版本) {
    nlohmann::ordered_json doc = {{"格式", k导出格式},
                                  {"格式版本", version},
                                  {"游戏版本", "1.2"},
                                  {"文件", files},
                                  {"校验", save_text::Checksum(files)}};
    return doc.dump();
}

TEST(ExportText, ChecksumIsFnv1aOverTheCompactFiles) {
    // FNV-1a 64 of "{}" and of a known object, computed independently.
    EXPECT_EQ(save_text::Checksum(nlohmann::ordered_json::object()), "9bf65e00c699fdaf");
    // A pair that starts with a string becomes an object member, so these braces hash as {"a":"b"}
    // and not as a nested array.
    EXPECT_EQ(save_text::Checksum(nlohmann::ordered_json{{"a", "b"}}), "f112b1e6b9020648");
}

TEST(ExportText, Verdicts) {
    const nlohmann::ordered_json files = {{"版本校验.qdat", R"({"版本校验": {"版本": 3}})"}};
    const std::string good = Text(files);
    std::string edited = good;
    // The file's content is a JSON string inside the JSON, so its quotes stand as \" in the text.
    // The match is 11 bytes (two 3-byte characters, then \": 3) and the replacement is as long, so
    // the text still parses and just the checksum no longer fits.
    edited.replace(edited.find("版本\\\": 3"), 11, "版本\\\": 4");
    // The rows also pin which check comes first: `huge version` has no files and no checksum, yet
    // must be Newer, not Incomplete.
    struct Case {
        const char* name;
        std::string text;
        Verdict want;
    } cases[] = {
        {"good", good, Verdict::Ok},
        {"cut short", good.substr(0, good.size() / 2), Verdict::Incomplete},
        {"a file edited", edited, Verdict::Incomplete},
        {"no checksum", R"({"格式": "银河放置存档", "格式版本": 1, "文件": {}})", Verdict::Incomplete},
        {"files not an object", R"({"格式": "银河放置存档", "格式版本": 1, "文件": [], "校验": "0"})",
         Verdict::Incomplete},
        {"another marker", R"({"格式": "别的", "格式版本": 1, "文件": {}, "校验": "9bf65e00c699fdaf"})",
         Verdict::NotExport},
        {"version zero", Text(files, 0), Verdict::NotExport},
        {"version a text", R"({"格式": "银河放置存档", "格式版本": "1", "文件": {}})", Verdict::NotExport},
        {"newer", Text(files, k导出格式版本 + 1), Verdict::Newer},
        {"huge version", R"({"格式": "银河放置存档", "格式版本": 18446744073709551615})", Verdict::Newer},
        {"plain words", "hello", Verdict::NotExport},
        {"a JSON list", "[1, 2]", Verdict::NotExport},
        {"empty", "", Verdict::NotExport},
        {"deep nesting", std::string(100000, '['), Verdict::NotExport},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckExportText(c.text).verdict, c.want) << c.name;
    EXPECT_EQ(CheckExportText(Text(files, 7)).version, "7");
    // The limit is inclusive: a text of exactly that many bytes passes, one byte more does not.
    EXPECT_EQ(CheckExportText(good, good.size()).verdict, Verdict::Ok);
    EXPECT_EQ(CheckExportText(good, good.size() - 1).verdict, Verdict::TooLarge);
}

}  // namespace
