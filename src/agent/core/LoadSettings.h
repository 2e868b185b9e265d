#pragma once

#include "agent/core/clsMailSettings.h"
#include "common/status/Status.h"

#include <QSqlDatabase>
#include <QString>

namespace parcelo {

inline constexpr const char* kNotSetUpText = "Parcelo Application Is Not Set Up !";

// Fills `settings` from the settings row, the ini file's "FTP" section and its
// "SMTP" section (the sending limits).
// Properties set before a failure keep their values; nothing uses them then.
// A failure's description is the text of the box the user is shown.
[[nodiscard]] Status LoadSettings(QSqlDatabase db, const QString& iniPath, clsMailSettings& settings);

}  // namespace parcelo
