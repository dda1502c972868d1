// Mod_日志: a log shown in a scroll view on a fixed set of rows. The rows are copies of the hidden
// template "Scroll View/Viewport/Content/日志内容模板" (each with a child "Text"); lines fill them
// top to bottom, and the line after the last row hides them all and starts again at the first.
//
//   auto* log = panel->GetComponent<Mod_日志>();
//   log->Fun_初始化(0);           // as many rows as 50-unit lines fit in the object's height
//   log->Fun_日志输出("舰队出发");
#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "engine/ui/widgets.hpp"

class Mod_日志 : public engine::Behaviour {
  public:
    std::vector<engine::Handle<engine::ui::Text>> List_日志内容模板;  // each row's text
    engine::Handle<engine::GameObject> 日志内容模板;                  // the hidden template row
    int 最大可显示数 = 0;
    int 当前下标 = 0;  // the next row to fill

    inline static constexpr float 行高 = 50;  // the row height that sizes a log given no count

    // Makes the rows: 可显示数量 of them, or (0) the object's height ÷ 行高. Called again, it
    // replaces the rows it made before.
    void Fun_初始化(int 可显示数量);
    void Fun_日志输出(const std::string& log);  // a log without rows drops the line
    void Fun_隐藏所有();                        // the texts stay until overwritten

    static void Register();  // the type name "Mod_日志" for scene files

  private:
    std::vector<engine::Handle<engine::GameObject>> rows_;
};
