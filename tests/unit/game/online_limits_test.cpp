// The limits the game shares with its server hold in the game's own layout: the code field stops
// where the server's code length stops, so no code the field takes is refused for its length.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/platform/online_limits.hpp"

namespace {

const nlohmann::json* FindNamed(const nlohmann::json& node, const std::string& name) {
    if (node.is_object()) {
        if (auto it = node.find("name"); it != node.end() && *it == name) return &node;
        for (const auto& [key, value] : node.items())
            if (const auto* hit = FindNamed(value, name)) return hit;
    } else if (node.is_array()) {
        for (const auto& value : node)
            if (const auto* hit = FindNamed(value, name)) return hit;
    }
    return nullptr;
}

int CharacterLimit(const nlohmann::json& node) {
    if (node.is_object()) {
        if (auto it = node.find("characterLimit"); it != node.end() && it->is_number_integer())
            return it->get<int>();
        for (const auto& [key, value] : node.items())
            if (const int n = CharacterLimit(value)) return n;
    } else if (node.is_array()) {
        for (const auto& value : node)
            if (const int n = CharacterLimit(value)) return n;
    }
    return 0;
}

TEST(OnlineLimits, TheCodeFieldTakesWhatTheServerTakes) {
    std::ifstream in(std::string(GI_ASSET_DIR) + "/Resources/UI/窗口大全/设置窗口.json");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const auto layout = nlohmann::json::parse(text.str());
    const nlohmann::json* field = FindNamed(layout, "InputField_兑换码");
    ASSERT_TRUE(field);
    EXPECT_EQ(CharacterLimit(*field), static_cast<int>(engine::online::kMaxCodeCharacters));
}

}  // namespace
