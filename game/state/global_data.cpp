// The shortage prompt and the close-button lock of Date_全局数据.
#include "game/state/global_data.hpp"

#include "game/numbers/text_format.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/warehouse.hpp"

// 相差 is the cost minus the current warehouse stock: with 300 needed and 120 held, the text reports
// 180 missing. Nothing here checks that there is a shortage, so the caller has to establish that
// first.
std::string Date_全局数据::Fun_资源不足文本(const std::string& 资源名称, const LNumber& 消耗的数据) {
    LNumber 拥有 = Date_仓库数据::GetInstance().Fun_获取资源数量(资源名称);
    LNumber 相差 = 消耗的数据 - 拥有;
    return TextFormat(
        "抱歉，你的【{0}】不足，检测到您的仓库内【{0}】只有【{1}】，而此次操作需要的【{0}】为：【{2}】，"
        "两者相差【{3}】，建议可【升级】该资源对应的设施，或者前往【星际掠夺】或者【肝帝】获得大量资源，"
        "或者前往商城兑换该资源。",
        资源名称, 拥有, 消耗的数据, 相差);
}

void Date_全局数据::Fun_资源不足提示(const std::string& 资源名称, const LNumber& 消耗的数据) {
    Hooks().信息框_普通(Fun_资源不足文本(资源名称, 消耗的数据));
}

void Date_全局数据::Fun_按钮激活失活(bool bol) {
    Hooks().关闭按钮激活失活(bol);
}
