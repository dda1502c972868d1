// The installation identifier never changes: its file, gone while playing (the data folder
// emptied), is written again with the same identifier by the next save-all.
#include "engine/save/save.hpp"
#include "game/app/fcm.hpp"
#include "game/app/main_behaviour.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

class Identifier : public StateTest {};

TEST_F(Identifier, IsWrittenAgainWhenItsFileWent) {
    Fcm::当前标识.clear();
    const std::string id = Fcm::Fun_读取或创建标识();
    Fcm::当前标识 = id;
    fs::remove(dir / "userIdentifier.qdat");
    engine::save::DropCache();
    Main::Fun_存储数据();
    EXPECT_EQ(engine::save::Load<std::string>(Fcm::存储键, Fcm::存储文件), id);
    Fcm::当前标识.clear();
}

}  // namespace
}  // namespace state_test
