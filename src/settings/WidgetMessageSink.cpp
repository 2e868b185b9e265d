/*
 * Shows each message in a modal box with one OK button, titled kSettingsTitle, over the parent
 * while it still exists.
 */
#include "settings/WidgetMessageSink.h"

#include <QMessageBox>

namespace parcelo {

void WidgetMessageSink::messageBox(const QString& text)
{
    // m_parent is a QPointer, so a parent already deleted gives a box with no parent.
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kSettingsTitle), text, QMessageBox::Ok, m_parent);
    box.exec();
}

}  // namespace parcelo
