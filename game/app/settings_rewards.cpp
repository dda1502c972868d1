// Crediting a redeem answer: read strictly (all or nothing), then every line into the warehouse.
#include "game/app/settings_window.hpp"

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/app/settings_parts.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/state/warehouse.hpp"

using settings_parts::Info;

std::optional<std::vector<Zdy_兑换码>> Fun_解析兑换码(std::string_view text) {
    // The JSON reader takes a NUL byte for the end of its input and would accept a list followed
    // by anything after one; a JSON text never holds a raw NUL, so such an answer is refused whole.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return std::nullopt;
    std::vector<Zdy_兑换码> out;
    for (const auto& e : j) {
        if (!e.is_object()) return std::nullopt;
        auto name = e.find("资源");
        auto amount = e.find("数量");
        if (name == e.end() || amount == e.end()) return std::nullopt;
        if (!name->is_string() || name->get<std::string>().empty()) return std::nullopt;
        if (!amount->is_number_integer()) return std::nullopt;
        if (amount->is_number_unsigned() &&
            amount->get<unsigned long long>() >
                static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        long long n = amount->get<long long>();
        if (n < 0) return std::nullopt;
        out.push_back({name->get<std::string>(), n});
    }
    return out;
}

void 设置窗口::Fun_资源获得兑换码解析(const std::string& xx) {
    settings_parts::CreditRedeemAnswer(xx);
}

void settings_parts::CreditRedeemAnswer(const std::string& xx) {
    std::optional<std::vector<Zdy_兑换码>> list = Fun_解析兑换码(xx);
    if (!list) {
        Info("兑换码有问题");
        return;
    }
    for (const Zdy_兑换码& e : *list)
        Date_仓库数据::GetInstance().Fun_资源增加(e.资源, LNumber(static_cast<double>(e.数量)));
}
