/*
 * Shows log lines on a fixed ring of rows cloned from a hidden template. Fun_初始化 has to run first:
 * it settles the row count, destroys earlier rows and fills two parallel lists, the row objects
 * and their texts, which share one index. Fun_日志输出 then writes at 当前下标 and advances it.
 */
#include "game/ui/log_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "game/numbers/text_format.hpp"

void Mod_日志::Fun_初始化(int 可显示数量) {
    if (可显示数量 != 0) {
        最大可显示数 = 可显示数量;
    } else {
        const auto* rt = engine::ui::RectOf(&gameObject());
        const float h = rt ? rt->rect().h / 行高 : 0;
        // A height of 430 gives 8.6, so 8 rows; the finite test and the cap keep the cast to int
        // in range.
        最大可显示数 = std::isfinite(h) && h > 0 ? static_cast<int>(std::min(h, 10000.f)) : 0;
    }
    if (最大可显示数 < 0) 最大可显示数 = 0;
    engine::Log(TextFormat("日志最大可显示数量{0}", 最大可显示数));

    for (auto& row : rows_)
        if (row) engine::Destroy(row.get());
    rows_.clear();
    List_日志内容模板.clear();
    当前下标 = 0;

    engine::GameObject* tpl = gameObject().Find("Scroll View/Viewport/Content/日志内容模板");
    日志内容模板 = tpl;
    if (!tpl) {
        engine::Log(gameObject().path() + " 没有日志内容模板");
        最大可显示数 = 0;
        return;
    }
    tpl->SetActive(false);
    for (int i = 0; i < 最大可显示数; ++i) {
        engine::GameObject* row = engine::Instantiate(tpl, tpl->parent());
        row->SetActive(false);
        rows_.push_back(row);
        engine::GameObject* text = row->Find("Text");
        // A row without a text still gets an entry, so both lists keep the same indices.
        List_日志内容模板.push_back(text ? text->GetComponent<engine::ui::Text>() : nullptr);
    }
}

void Mod_日志::Fun_日志输出(const std::string& log) {
    if (rows_.empty()) return;
    if (当前下标 >= static_cast<int>(rows_.size())) {
        Fun_隐藏所有();
        当前下标 = 0;
    }
    if (auto* text = List_日志内容模板[当前下标].get()) text->SetText(log);
    if (auto* row = rows_[当前下标].get()) row->SetActive(true);
    当前下标 += 1;
}

void Mod_日志::Fun_隐藏所有() {
    for (auto& row : rows_)
        if (auto* r = row.get()) r->SetActive(false);
}

void Mod_日志::Register() {
    engine::RegisterComponentType<Mod_日志>("Mod_日志");
}
