// Fcm: the entry screen's gate. It gives the installation a lasting random identifier, shows it,
// and (everywhere but Android) opens the game scene at once. The identifier lives in its own save
// file, which clearing the save leaves alone.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/core/handle.hpp"
#include "engine/ui/widgets.hpp"

class Fcm : public engine::Behaviour {
  public:
    engine::Handle<engine::ui::Text> txt;  // where the identifier is shown
    std::string userIdentifier;
    bool 是否通过 = false;

    inline static constexpr const char* 存储键 = "userIdentifier";
    inline static constexpr const char* 存储文件 = "userIdentifier.qdat";
    inline static constexpr const char* 游戏场景 = "Game";

    // Scene property "txt": the path of the Text, relative to this object or from the roots.
    void Load(const nlohmann::ordered_json& props) override;
    void Awake() override;

    // The stored identifier, or a new one saved at once. An unreadable file is logged and replaced
    // by a new identifier (the damaged bytes are kept aside by the save library).
    static std::string Fun_读取或创建标识();
    static std::string Fun_新标识();  // 32 lowercase hexadecimal digits from 128 random bits
    // Writes the identifier of this run again when its file is missing (the data folder emptied
    // while playing), so the next start does not make a new one. Nothing before the entry gate ran.
    static void Fun_补写标识();
    inline static std::string 当前标识;  // the identifier read or made by the entry gate

  private:
    void Fun_防沉迷初始化();
    std::string txtPath_;
};
