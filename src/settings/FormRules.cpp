/*
 * Converts between the report-mode list and the stored AppMode, and checks the zip extension
 * field. The position of an item in ReportModes is the AppMode value it stands for, so an index
 * and a mode are the same number.
 */
#include "settings/FormRules.h"

namespace parcelo {

const QStringList& ReportModes()
{
    static const QStringList modes = {QStringLiteral("Standard"), QStringLiteral("Full report"),
                                      QStringLiteral("Unattended")};
    return modes;
}

int ReportModeIndex(const QVariant& appMode)
{
    if (!appMode.isValid() || appMode.isNull())
        return -1;
    bool ok = false;
    // Going through text accepts both a stored 2 and a stored "2". For example, " 1 " gives 1,
    // while "3", "-1" or "abc" give -1 because the list has 3 items.
    const qlonglong mode = appMode.toString().trimmed().toLongLong(&ok);
    return ok && mode >= 0 && mode < ReportModes().size() ? static_cast<int>(mode) : -1;
}

std::optional<int> ReportModeOf(const QString& text)
{
    const qsizetype i = ReportModes().indexOf(text);
    if (i < 0)
        return std::nullopt;
    return static_cast<int>(i);
}

bool IsAcceptedAttExtention(const QString& text)
{
    return text.trimmed().size() <= 3 && text != QLatin1String("") && text != QLatin1String(" ");
}

}  // namespace parcelo
