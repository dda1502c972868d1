// The resource strip under the top bar.
#include "game/home/resource_bar.hpp"

#include "engine/core/game_object.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/ui/widgets.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/warehouse.hpp"

void 资源栏::Start() {
    engine::Events().Register<Event_仓库更新>([this](const Event_仓库更新& e) { Fun_仓库更新(e); }, this);
    Fun_刷新();
}

void 资源栏::OnDestroy() {
    engine::Events().UnregisterOwner(this);
}

void 资源栏::Fun_仓库更新(const Event_仓库更新& e) {
    for (const char* name : 资源) {
        if (e.key != name) continue;
        if (!e.每秒增加效率.empty()) 速度_[name] = e.每秒增加效率;
        Fun_刷新();
        return;
    }
}

void 资源栏::Fun_刷新() {
    for (const char* name : 资源) {
        engine::GameObject* cell = gameObject().Find(std::string("Text_") + name);
        auto* text = cell ? cell->GetComponent<engine::ui::Text>() : nullptr;
        if (!text) continue;
        const LNumber held = Date_仓库数据::GetInstance().Fun_获取资源数量(name);
        auto it = 速度_.find(name);
        std::string rate = it == 速度_.end() ? "0" : it->second;
        if (!rate.empty() && rate[0] != '-' && rate[0] != '+') rate = "+" + rate;
        text->SetText(TextFormat("{0} {1} <color=#9AA7C7>{2}/s</color>", name, held, rate));
    }
}
