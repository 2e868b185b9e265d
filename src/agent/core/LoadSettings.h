#pragma once

#include "agent/core/clsMailSettings.h"

#include <QSqlDatabase>
#include <QString>

namespace parcelo {

inline constexpr const char* kNotSetUpText = "Parcelo Application Is Not Set Up !";

struct LoadSettingsResult {
    bool ok = false;
    QString messageBoxText;  // what the user is told when ok is false
};

// Fills `settings` from the settings row and the ini file's "FTP" section.
// Properties set before a failure keep their values; nothing uses them then.
[[nodiscard]] LoadSettingsResult LoadSettings(QSqlDatabase db, const QString& iniPath, clsMailSettings& settings);

}  // namespace parcelo
