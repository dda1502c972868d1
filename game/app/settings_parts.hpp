// What the settings window's files share: settings_window.cpp (the window itself) and the parts
// it is split into — settings_redeem.cpp (the redeem client), settings_rewards.cpp (crediting a
// redeem answer), settings_export.cpp (export and import of the save) and settings_backups.cpp (the
// backup list). Nothing else includes it.
#pragma once

#include <string>

namespace settings_parts {

// The window's plain message box.
void Info(const std::string& text);

// Credits every line of a redeem answer to the warehouse; an answer that is not sound credits
// nothing and says so.
void CreditRedeemAnswer(const std::string& answer);

}  // namespace settings_parts
