// 设置窗口's export and import of the save: one text on the clipboard and in a file, and an imported
// text checked whole, then switched in after a confirmation.
#include "game/app/settings_window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/app_info.hpp"
#include "engine/save/text_transfer.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/app/settings_parts.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/backups.hpp"
#include "game/state/save_export.hpp"

using settings_parts::Info;

void 设置窗口::Fun_导出存档() {
    Main::Fun_存储数据();  // the text holds the progress of this very moment
    // Every file or none: a text without one would start that part afresh where it is imported.
    std::string why;
    std::optional<Zdy_存档集> files = Fun_读取导出存档(&why);
    if (!files) {
        Info(why);
        return;
    }
    const std::string text = Fun_导出存档文本(*files, engine::AppVersion());
    const bool copied = engine::Transfer().SetClipboardText(text);
    const std::string where = engine::Transfer().OfferFile(k导出文件名, text);
    if (!copied && where.empty()) {
        Info("存档导出失败：剪贴板和存档位置都无法写入。");
        return;
    }
    std::string message = "存档已导出";
    if (copied) message += "并复制到剪贴板";
    if (!where.empty()) message += TextFormat("，也保存成了文件：{0}", where);
    Info(message + "。在另一台设备上点「导入存档」即可继续这个进度。");
}

void 设置窗口::Fun_导入存档() {
    engine::Transfer().GetClipboardText([](std::string clip) {
        if (clip.find(k导出格式) != std::string::npos) return Fun_检查并导入(clip);
        engine::Transfer().PickFile(k导出文件名, k导出最大字节, [clip](std::optional<std::string> text) {
            if (text) return Fun_检查并导入(*text);
            if (!clip.empty()) return Fun_检查并导入(clip);
            Info("没有找到存档文本：请先复制导出的存档文本，或把导出的存档文件放到存档位置。");
        });
    });
}

void 设置窗口::Fun_检查并导入(const std::string& 文本, const std::string& 说明,
                              std::function<void()> 换入后) {
    std::string why;
    std::optional<Zdy_存档集> files = Fun_解析存档文本(文本, &why);
    if (!files) {
        Info(why);
        return;
    }
    std::string question = kImportQuestion;
    if (!说明.empty()) {
        Zdy_备份信息 summary;
        Fun_概要(*files, summary);
        std::string line = 说明;
        if (!summary.星系.empty()) line += "\n" + summary.星系;
        if (!summary.能源.empty())
            line += (summary.星系.empty() ? "\n" : "\u3000") + std::string("能源 ") + summary.能源;
        question = line + "\n" + question;
    }
    auto shared = std::make_shared<Zdy_存档集>(std::move(*files));
    Mod_确定框::GetInstance().Fun_确定框_普通(
        question,
        [shared, 换入后] {
            std::string error;
            if (!Main::Fun_换入存档(*shared, &error)) {
                Info(error.empty() ? "存档导入失败，当前存档没有改变。" : error);
                return;
            }
            if (换入后) 换入后();
        },
        true);
}
