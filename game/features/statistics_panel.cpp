// The statistics window.
#include "game/features/statistics_panel.hpp"

#include <cstdint>
#include <ctime>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/widgets.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/statistics.hpp"

// Writes the statistics window as one block of text built from a single record, and rewrites it
// every second while the window is shown. OnEnable draws at once and starts the timer, whose ticks
// take the same path. Durations count negative values as zero and do not roll hours into days:
// 93784 seconds give 26小时3分4秒.
std::string Fun_统计时长文本(std::int64_t 秒) {
    if (秒 < 0) 秒 = 0;
    return TextFormat("{0}小时{1}分{2}秒", 秒 / 3600, 秒 / 60 % 60, 秒 % 60);
}

namespace {
std::string DateText(std::int64_t stamp) {
    if (stamp <= 0) return "未记录";
    std::time_t t = static_cast<std::time_t>(stamp);
    std::tm local{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order; both fill the caller's own struct
    // with local time.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}
}  // namespace

std::string Fun_统计文本() {
    const Zdy_统计数据& d = Date_统计数据::GetInstance().Fun_数据();
    std::string s;
    s += TextFormat("游戏时间（前台）：{0}\n", Fun_统计时长文本(d.前台时间));
    s += TextFormat("后台运行时间：{0}\n", Fun_统计时长文本(d.后台时间));
    s += TextFormat("离线领取时间：{0}\n", Fun_统计时长文本(d.离线时间));
    s += TextFormat("点击殖民次数：{0}\n", d.殖民点击次数);
    s += TextFormat("已殖民星球：{0}　已殖民星系：{1}\n", d.殖民星球数, d.殖民星系数);
    // The name array and the member-pointer arrays share the index k, so their orders must match.
    for (int k = 0; k < 3; ++k) s += TextFormat("累计生产{0}：{1}\n", k统计资源[k], d.*k累计生产[k]);
    for (int k = 0; k < 3; ++k) s += TextFormat("最大库存{0}：{1}\n", k统计资源[k], d.*k最大库存[k]);
    s += TextFormat("掠夺次数：{0}\n", d.掠夺次数);
    s += TextFormat("抽奖次数：{0}　最大奖金：{1}\n", d.抽奖次数, d.最大奖金);
    s += TextFormat("首次启动：{0}", DateText(d.首次启动时间戳));
    return s;
}

void 统计窗口::OnEnable() {
    Mod_悬浮窗::OnEnable();
    Fun_UI更新();
    // Cancelled before the restart, so that showing the window again leaves one timer running.
    刷新_.Cancel();
    engine::Handle<统计窗口> self(this);
    刷新_ = engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 1.0, [self] {
        if (auto* w = self.get()) w->Fun_UI更新();
    });
}

void 统计窗口::Fun_UI更新() {
    if (auto* t = Fun_Get控件<engine::ui::Text>("Text_统计")) t->SetText(Fun_统计文本());
}

void RegisterStatisticsComponents() {
    engine::RegisterComponentType<统计窗口>("统计窗口");
}
