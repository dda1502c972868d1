// The entry gate: installation identifier, then the game scene.
#include "game/app/fcm.hpp"

#include <cstdint>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/ui/mod_scene.hpp"

// Gives the installation its identifier and then leads into the game. Load keeps the text's path,
// and Awake resolves it, reads or creates the identifier, shows it and, except on Android, loads
// the game scene. The static copy in 当前标识 lets Fun_补写标识 restore a missing file without this
// object.
void Fcm::Load(const nlohmann::ordered_json& props) {
    engine::Behaviour::Load(props);
    if (auto it = props.find("txt"); it != props.end() && it->is_string()) txtPath_ = it->get<std::string>();
}

std::string Fcm::Fun_新标识() {
    std::random_device rd;
    auto word = [&rd] { return (static_cast<std::uint64_t>(rd()) << 32) | rd(); };
    std::uint64_t hi = word(), lo = word();
    // A version-4 layout, as a random UUID without its hyphens.
    hi = (hi & ~0xF000ull) | 0x4000ull;
    // The masks fix six of the 128 bits: the 13th hex digit becomes 4, and the top two bits of lo
    // become 10, so the 17th digit is 8, 9, a or b.
    lo = (lo & ~(0xC000ull << 48)) | (0x8000ull << 48);
    return fmt::format("{:016x}{:016x}", hi, lo);
}

// A missing key and a failed read both fall through to a new identifier. If saving fails, the
// identifier is still returned and serves for this run.
std::string Fcm::Fun_读取或创建标识() {
    try {
        if (engine::save::KeyExists(存储键, 存储文件))
            return engine::save::Load<std::string>(存储键, 存储文件);
    } catch (const std::exception& e) {
        engine::Log(std::string(存储键) + " 读取失败：" + e.what());
    }
    std::string id = Fun_新标识();
    try {
        engine::save::Save(存储键, id, 存储文件);
    } catch (const std::exception& e) {
        engine::Log(std::string(存储键) + " 保存失败：" + e.what());
    }
    return id;
}

void Fcm::Fun_补写标识() {
    // Empty means Awake has not set an identifier yet; an existing file is never overwritten here.
    if (当前标识.empty() || engine::save::FileExists(存储文件)) return;
    try {
        engine::save::Save(存储键, 当前标识, 存储文件);
        engine::Log("userIdentifier.qdat 已补写");  // a whole literal: GCC 12 misreads the concatenation
    } catch (const std::exception& e) {
        engine::Log(std::string(存储键) + " 保存失败：" + e.what());
    }
}

void Fcm::Awake() {
    if (!txt && !txtPath_.empty()) {
        engine::GameObject* go = gameObject().Find(txtPath_);
        if (!go) go = engine::GameObject::FindIncludingInactive(txtPath_);
        if (auto* t = go ? go->GetComponent<engine::ui::Text>() : nullptr)
            txt = engine::Handle<engine::ui::Text>(t);
    }
    userIdentifier = Fun_读取或创建标识();
    当前标识 = userIdentifier;
    if (auto* t = txt.get()) t->SetText(userIdentifier);
    Fun_防沉迷初始化();
    if (auto* button = gameObject().GetComponent<engine::ui::Button>()) button->onClick.AddListener([] {});
}

void Fcm::Fun_防沉迷初始化() {
    if (engine::IsAndroid()) return;
    Mod_场景::GetInstance().LoadScene(游戏场景, nullptr);
}
