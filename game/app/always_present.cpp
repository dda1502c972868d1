// The top bar's click handling.
#include "game/app/always_present.hpp"

#include "game/home/window_page.hpp"

void 一直存在::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_设置") Fun_激活对象(设置窗口);
}
