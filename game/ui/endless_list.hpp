// The endless list: a grid of cells over a scroll view's content in which only the cells that meet
// the viewport exist. Cells come from the object pool and go back to it when they scroll out, so
// a list of any length keeps about (viewport height ÷ row pitch + 1) rows of cells alive.
//
//   Mod_无限列表<Zdy_邮件, 邮件格子> list;               // 邮件格子 implements Mod_列表方法<Zdy_邮件>
//   list.Fun_初始化格子资源路径("UI/邮件/邮件格子");
//   list.Fun_初始化Content父对象(content);              // the content's parent is the viewport
//   list.Fun_初始化格子间隔大小(900, 100, 0, 10, 1);
//   list.Fun_初始化数据(mails);
//   Mod_协程::GetInstance().AddUpdateListener([&] { list.Fun_更新格子显示(); });  // follows the scroll
//
// The scroll offset is the content's anchored Y (a ScrollRect moves it up as the player scrolls
// down); an update whose visible range did not change costs only that comparison.
// Cells are laid out from the content's top-left corner: cell i sits at column i mod c, row i / c,
// so the cell template is anchored top-left with its pivot there too.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/rect_transform.hpp"
#include "game/ui/mod_pool.hpp"

// What a cell of an endless list does with its item.
template <class T>
class Mod_列表方法 {
  public:
    virtual ~Mod_列表方法() = default;
    virtual void Fun_初始化(T info) = 0;  // binds the cell to an item
    virtual void Fun_刷新() = 0;          // redraws the cell from its item
};

// T: the item type; K: the cell's behaviour, which implements Mod_列表方法<T>.
template <class T, class K>
class Mod_无限列表 {
  public:
    engine::Handle<engine::ui::RectTransform> content;
    int viewPortH = 0;
    // The cells present by item index; an empty handle while the index's cell is on its way.
    std::map<int, engine::Handle<engine::GameObject>> nowShowItems;
    std::vector<T> items;
    int oldMinIndex = -1;
    int oldMaxIndex = -1;
    int itemW = 0;
    int itemH = 0;
    int itemW_ = 0;
    int itemH_ = 0;
    int 格子列数 = 1;
    std::string itemResName;
    bool 是否初始化 = false;

    Mod_无限列表() = default;
    Mod_无限列表(const Mod_无限列表&) = delete;  // pending cells report back to this list
    Mod_无限列表& operator=(const Mod_无限列表&) = delete;

    void Fun_初始化格子资源路径(std::string name) { itemResName = std::move(name); }

    void Fun_初始化Content父对象(engine::ui::RectTransform* trans) {
        content = trans;
        Fun_获取viewPortH();
    }

    void Fun_获取viewPortH() {
        engine::ui::RectTransform* c = content.get();
        if (!c) return;
        if (engine::GameObject* parent = c->gameObject().parent())
            if (auto* viewport = engine::ui::RectOf(parent)) viewPortH = static_cast<int>(viewport->rect().h);
    }

    void Fun_初始化格子间隔大小(int w, int h, int 间隔宽, int 间隔高, int col) {
        itemW = w;
        itemH = h;
        itemW_ = 间隔宽;
        itemH_ = 间隔高;
        格子列数 = col;
    }

    void Fun_初始化数据(std::vector<T> list) {
        items = std::move(list);
        if (items.empty()) return;
        Fun_刷新长度();
        是否初始化 = true;
    }

    // The content's height: whole rows at the row pitch, plus one cell height for a partial last row.
    void Fun_刷新长度() {
        engine::ui::RectTransform* c = content.get();
        if (!c) return;
        const int n = static_cast<int>(items.size());
        const int cols = Columns();
        int height = (n / cols) * (itemH + itemH_);
        if (cols != 1 && n % cols != 0) height += itemH;
        c->sizeDelta = {0, static_cast<float>(height)};
    }

    // Run on every scroll change: recycles the cells that left the visible rows and asks the pool
    // for the ones that entered them.
    void Fun_更新格子显示() {
        engine::ui::RectTransform* c = content.get();
        if (!c) return;
        const double y = std::isfinite(c->anchoredPosition.y) ? c->anchoredPosition.y : 0.0;
        const int cols = Columns();
        const int n = static_cast<int>(items.size());
        const int pitch = itemH + itemH_;
        if (pitch <= 0) return;  // no row height: there is no visible range to speak of
        long long min = cols * Rows(y / pitch);
        if (min < 0) min = 0;
        long long max = cols + Rows((y + viewPortH) / pitch) * cols - 1;
        if (max >= n) max = n - 1;
        // Far past either end the range is empty; these bounds keep the int casts below exact.
        if (min > n) min = n;
        if (max < -1) max = -1;

        const int lo = static_cast<int>(min), hi = static_cast<int>(max);
        if (lo != oldMinIndex || hi != oldMaxIndex) {
            // Every present index lies in the previous range, so dropping those outside the new one
            // recycles exactly the indices between the two ranges' ends, however far the jump.
            for (auto it = nowShowItems.begin(); it != nowShowItems.end();) {
                if (it->first >= lo && it->first <= hi) {
                    ++it;
                    continue;
                }
                if (engine::GameObject* cell = it->second.get())
                    Mod_缓存池::GetInstance().PushObj(itemResName, cell);
                it = nowShowItems.erase(it);
            }
        }
        oldMinIndex = lo;
        oldMaxIndex = hi;

        for (int i = lo; i <= hi; ++i) {
            if (nowShowItems.count(i)) continue;
            nowShowItems.emplace(i, engine::Handle<engine::GameObject>());
            std::weak_ptr<Mod_无限列表*> self = alive_;
            Mod_缓存池::GetInstance().GetObj(
                itemResName, [self, i, path = itemResName](engine::GameObject* cell) {
                    if (auto list = self.lock())
                        (*list)->Place(i, cell);
                    else  // the list is gone: the cell has nowhere to go but back to the pool
                        Mod_缓存池::GetInstance().PushObj(path, cell);
                });
        }
    }

    void Fun_刷新可见格子() {
        for (auto& [index, handle] : nowShowItems)
            if (engine::GameObject* cell = handle.get())
                if (K* k = cell->GetComponent<K>()) k->Fun_刷新();
    }

  private:
    int Columns() const { return 格子列数 < 1 ? 1 : 格子列数; }
    // Whole rows in a scroll distance, toward zero; a broken offset (NaN, huge) cannot overflow.
    static long long Rows(double rows) {
        if (!std::isfinite(rows)) return 0;
        return static_cast<long long>(std::trunc(std::clamp(rows, -1e9, 1e9)));
    }

    // A cell for index i has arrived (null when the template is missing).
    void Place(int i, engine::GameObject* cell) {
        if (!cell) return;
        auto it = nowShowItems.find(i);
        // Scrolled out meanwhile, the data shrank under it, or a quicker request already filled the
        // slot (the index left and came back while this one was on its way): back to the pool.
        if (it == nowShowItems.end() || i >= static_cast<int>(items.size()) || it->second.get() ||
            !content.get()) {
            Mod_缓存池::GetInstance().PushObj(itemResName, cell);
            return;
        }
        cell->SetParent(&content->gameObject());
        if (auto* rt = engine::ui::RectOf(cell)) {
            rt->localScale = {1, 1};
            rt->anchoredPosition = {static_cast<float>((itemW + itemW_) * (i % Columns())),
                                    -static_cast<float>((i / Columns()) * (itemH + itemH_))};
            rt->sizeDelta = {static_cast<float>(itemW), static_cast<float>(itemH)};
        }
        if (K* k = cell->GetComponent<K>()) k->Fun_初始化(items[i]);
        // Binding may have run code that scrolled the list; the slot decides where the cell goes.
        it = nowShowItems.find(i);
        if (it != nowShowItems.end() && !it->second.get())
            it->second = cell;
        else
            Mod_缓存池::GetInstance().PushObj(itemResName, cell);
    }

    // Pending pool requests hold this weakly: a list destroyed before its cells arrive is not touched.
    std::shared_ptr<Mod_无限列表*> alive_ = std::make_shared<Mod_无限列表*>(this);
};
