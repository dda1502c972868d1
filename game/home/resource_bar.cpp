// The resource strip under the top bar.
#include "game/home/resource_bar.hpp"

#include <iterator>
#include <string_view>

#include "engine/core/game_object.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/time/timers.hpp"
#include "engine/ui/widgets.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/next_step.hpp"
#include "game/state/warehouse.hpp"

namespace {
bool g_无人观看 = false;  // see Fun_下一步观看
// Sent when watched frames resume: each strip works its line out again.
struct Event_下一步观看 {};
}  // namespace

void Fun_下一步观看(bool 有人看) {
    // The flag is stored inverted, so equality here means nothing changed and no event goes out.
    if (g_无人观看 == !有人看) return;
    // Set before the send: the strips' handler checks this flag and would return early if it still
    // said unwatched.
    g_无人观看 = !有人看;
    if (有人看) engine::Events().Send(Event_下一步观看{});
}

void 资源栏::Start() {
    // Both listeners are registered with this strip as owner, which lets OnDestroy drop them in
    // one call; they capture a raw this and must not outlive it.
    engine::Events().Register<Event_仓库更新>([this](const Event_仓库更新& e) { Fun_仓库更新(e); }, this);
    engine::Events().Register<Event_下一步观看>([this](const Event_下一步观看&) { Fun_下一步刷新(); }, this);
    Fun_刷新();
    Fun_下一步刷新();
    engine::Handle<资源栏> self(this);
    engine::timers::RepeatForever(engine::OwnerWhileAlive(*this), 1.0, [self] {
        if (auto* bar = self.get()) bar->Fun_下一步刷新();
    });
}

void 资源栏::Fun_下一步刷新() {
    // The timer keeps running while the strip is hidden, so each tick tests here before working
    // out the hint.
    if (g_无人观看 || !gameObject().activeInHierarchy()) return;
    engine::ui::Text* text = 下一步_.get();
    if (!text) {
        engine::GameObject* line = gameObject().Find("Text_下一步/Text");
        text = line ? line->GetComponent<engine::ui::Text>() : nullptr;
        if (!text) return;
        下一步_ = engine::Handle<engine::ui::Text>(text);
    }
    std::string next = Fun_下一步提示();
    if (next != text->text()) text->SetText(std::move(next));
}

void 资源栏::OnDestroy() {
    engine::Events().UnregisterOwner(this);
}

namespace {
// The names of 资源栏::资源 with their lengths, for the event's key to be told apart quickly.
constexpr std::string_view kNames[] = {资源栏::资源[0], 资源栏::资源[1], 资源栏::资源[2]};
// A resource added to 资源 stops the build here until kNames has it too; kKeys and cells_ must grow
// with it.
static_assert(std::size(kNames) == std::size(资源栏::资源));
}  // namespace

void 资源栏::Fun_仓库更新(const Event_仓库更新& e) {
    for (std::size_t i = 0; i < std::size(资源); ++i) {
        if (std::string_view(e.key) != kNames[i]) continue;
        // An event without a rate keeps the last one, yet the cell is still redrawn for its new
        // stock. The rate is stored first because the redraw reads it.
        if (!e.每秒增加效率.empty()) {
            cells_[i].rate = e.每秒增加效率;
            cells_[i].hasRate = true;
        }
        Fun_刷新(i);
        return;
    }
}

namespace {
const std::string kNoRate = "0";
const std::string kKeys[] = {资源栏::资源[0], 资源栏::资源[1], 资源栏::资源[2]};  // for the warehouse
}  // namespace

void 资源栏::Fun_刷新() {
    for (std::size_t i = 0; i < std::size(资源); ++i) Fun_刷新(i);
}

void 资源栏::Fun_刷新(std::size_t i) {
    const char* name = 资源[i];
    Cell& c = cells_[i];
    engine::ui::Text* text = c.text.get();
    // A changed tree version forces a new lookup even when the old handle still resolves.
    if (!text || c.tree != engine::TreeVersion()) {
        engine::GameObject* cell = gameObject().Find(std::string("Text_") + name);
        text = cell ? cell->GetComponent<engine::ui::Text>() : nullptr;
        c.text = text ? engine::Handle<engine::ui::Text>(text) : engine::Handle<engine::ui::Text>();
        c.tree = engine::TreeVersion();
    }
    if (!text) return;
    const LNumber held = Date_仓库数据::GetInstance().Fun_获取资源数量(kKeys[i]);
    const std::string& rate = c.hasRate ? c.rate : kNoRate;
    // The key joins the two values that vary in this line, stock and rate; the name is fixed for
    // each cell.
    std::string& key = key_;
    key.clear();
    AppendTextKey(key, held);
    key += rate;
    SetTextFrom(*text, c.shown, key, [&] {
        // Only an unsigned rate gains a plus: "12" shows as "+12/s", "-3" stays "-3/s", and the
        // default "0" reads "+0/s".
        const bool plus = !rate.empty() && rate[0] != '-' && rate[0] != '+';
        return TextFormat("{0} {1} <color=#9AA7C7>{2}{3}/s</color>", name, held, plus ? "+" : "", rate);
    });
}
