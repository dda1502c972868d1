// The server's answers to a save transfer, read strictly: a damaged or foreign answer is never
// taken for a code or a save.
#include <gtest/gtest.h>

#include <string>

#include "game/app/save_transfer.hpp"

namespace {

TEST(SaveTransferAnswers, UploadAnswer) {
    struct Case {
        const char* body;
        const char* code;  // nullptr: refused
        long long expires;
    } cases[] = {
        {R"({"code":"K7QM-3FXD-92WP","expires":1700604800})", "K7QM-3FXD-92WP", 1700604800},
        {R"({"code":"k7qm3fxd92wp","expires":1})", "K7QM-3FXD-92WP", 1},  // shown in its groups
        {R"({"code":"K7QM-3FXD-92WO","expires":1})", nullptr, 0},         // not a code
        {R"({"code":"K7QM-3FXD-92WP","expires":"1"})", nullptr, 0},
        {R"({"code":"K7QM-3FXD-92WP"})", nullptr, 0},
        {R"({"expires":1})", nullptr, 0},
        {R"(["K7QM-3FXD-92WP", 1])", nullptr, 0},
        {"<html>busy</html>", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto got = Fun_解析上传应答(c.body);
        if (!c.code) {
            EXPECT_FALSE(got) << c.body;
            continue;
        }
        ASSERT_TRUE(got) << c.body;
        EXPECT_EQ(got->转移码, c.code);
        EXPECT_EQ(got->到期, c.expires);
    }
}

TEST(SaveTransferAnswers, DownloadAnswer) {
    const auto got = Fun_解析下载应答(R"({"uploaded":1700000000,"text":"{\"格式\": \"银河放置存档\"}\n"})");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->上传时间, 1700000000);
    EXPECT_EQ(got->文本, "{\"格式\": \"银河放置存档\"}\n");
    for (const char* bad : {R"({"uploaded":1})", R"({"text":"x"})", R"({"uploaded":"1","text":"x"})",
                            R"({"uploaded":1,"text":7})", "null", "not json"})
        EXPECT_FALSE(Fun_解析下载应答(bad)) << bad;
}

}  // namespace
