// 设置窗口's redeem client: the built-in codes, the used ones refused locally, the rest asked of the
// server with the installation identifier, the answer credited (settings_rewards.cpp).
#include "game/app/settings_window.hpp"

#include <algorithm>
#include <string>

#include "engine/platform/http.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/online_limits.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/fcm.hpp"
#include "game/app/online_services.hpp"
#include "game/app/settings_parts.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/state/resources.hpp"

using engine::ui::InputField;
using settings_parts::CreditRedeemAnswer;
using settings_parts::Info;

namespace {
// The identifier as the server takes it: 1 to 64 of A-Z a-z 0-9 - _ (ours are 32 hex digits). A
// damaged one is not sent; the redeem then works as for a client that sends none.
bool Fun_可发送的标识(const std::string& id) {
    if (id.empty() || id.size() > engine::online::kMaxInstallationBytes) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}
}  // namespace

void 设置窗口::Fun_一键兑换() {
    std::string code;
    if (auto* f = Fun_Get控件<InputField>("InputField_兑换码")) code = f->text();
    if (!code.empty()) engine::Log("兑换码 " + Fun_遮住兑换码(code));
    if (code.empty()) {
        if (Fun_作者工具可用())
            Fun_作者自用();
        else
            Info("兑换码不可以为空哦!");
        return;
    }
    const Zdy_客户端配置& config = ClientConfig();
    if (code == config.测试码) Fun_作者自用();
    if (code == config.平衡码) {
        Date_资源数据::GetInstance().Fun_所有设施最大等级();
        Info("所有设施最大等级");
        return;
    }
    if (!设置数据) 设置数据 = &Date_设置数据::GetInstance().设置数据;
    const auto& used = 设置数据->List_已用注册码;
    if (std::find(used.begin(), used.end(), code) != used.end()) {
        Info("抱歉，这个兑换码已经使用过了！");
        return;
    }
    Fun_锁定按钮(false);
    Mod_协程::GetInstance().StartCoroutine(Fun_联网校验兑换码(engine::Handle<设置窗口>(this), code));
}

engine::Routine 设置窗口::Fun_联网校验兑换码(engine::Handle<设置窗口> self, std::string 兑换码) {
    std::string url = ServerUrl(kPath兑换码);
    // The code is in the address: the log shows the address with the code masked.
    std::string shown = url.empty() ? url : url + Fun_遮住兑换码(兑换码);
    if (!url.empty()) url += engine::UrlEncodeSegment(兑换码);
    engine::Log(shown);
    std::string response;
    int status = 0;
    // The installation goes with the request: when an answer is lost on the way, asking again
    // brings the same reward instead of a used-up code.
    engine::HttpHeaders headers;
    if (std::string id = Fcm::Fun_读取或创建标识(); Fun_可发送的标识(id))
        headers.emplace_back(engine::online::kInstallationHeader, std::move(id));
    co_await Fun_请求文本(url, &response, std::move(headers), &status, shown);
    if (Fun_服务器繁忙(status)) {
        // Appended piece by piece: GCC 12 misreads the chain of + inside this routine (-Warray-bounds).
        std::string line = kServerBusyText;
        line += " (HTTP " + std::to_string(status) + ")";
        engine::Log(line);
        Info(kServerBusyText);
    } else if (response.empty()) {
        const char* failed = "领取失败，检测兑换码是否正确或者是否打开网络链接！";
        engine::Log(failed);
        Info(failed);
    } else {
        Info(response);
        Date_设置数据::GetInstance().设置数据.List_已用注册码.push_back(兑换码);
        CreditRedeemAnswer(response);  // also when the window went meanwhile
    }
    if (auto* w = self.get()) w->Fun_锁定按钮(true);
}
