// The client's settings: the game server's address, the two built-in redeem codes and the default
// player-group link. Built-in defaults, each overridable from the data folder's config.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Client settings; the values here are the build's defaults. <data folder>/config.json may override
// each of them: {"server": "http://host:port", "testCode": "...", "balanceCode": "...",
// "groupLink": "https://..."}.
struct Zdy_客户端配置 {
    std::string 测试码 = "qk318";
    std::string 平衡码 = "潮汐校准";
    std::string 默认群链接 = "https://www.taptap.cn/";
};
Zdy_客户端配置& ClientConfig();
void ResetClientConfig();  // back to the defaults (tests)

// Reads <folder>/config.json. A missing file is fine; a damaged one, or a member of the wrong kind,
// is logged and leaves the defaults. The server address is taken only when none is set yet, so the
// command line's --server wins.
void LoadClientConfig(const std::filesystem::path& folder);

// The server's base address followed by an endpoint path ("" when no server is set).
std::string ServerUrl(std::string_view path);
