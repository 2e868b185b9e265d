#pragma once

#include "settings/MailSettings.h"
#include "settings/MessageSink.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace parcelo {

// Tab "Parcelo": the agent's own settings (prefixes, zip password and
// extension, package counter, folders, report mode, send-only) and the purge days.
//
// The zip file extension is checked whenever the person leaves its field (not
// when another window takes the focus): a rejected text shows the box
// kAttExtentionRejected, becomes one blank and gets the focus back (as soon as
// the event that left it is done), so the field cannot be left until it holds
// an accepted extension.
class ParceloTab : public QWidget {
    Q_OBJECT
public:
    ParceloTab(MessageSink& messages, QWidget* parent = nullptr);

    // Fills the fields; the report mode shows the item AppMode selects, or none.
    void fill(const MailSettings& s);
    // Copies the fields into `s` in the window's order; the days go as their
    // text, the report mode only when its text names an item, SendOnly unless
    // the box is cleared.
    void copyTo(MailSettings& s) const;

    // True when the extension differs from what fill() put there.
    [[nodiscard]] bool extensionEdited() const;
    // Runs the extension check as leaving the field does; true when accepted.
    // The focus returns to a rejected field from the event loop.
    bool checkExtension();

Q_SIGNALS:
    // A rejected extension took the focus back: the tab must be the one shown.
    void extensionRejected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageSink& m_messages;
    QLineEdit* m_txtSystemMailPrfx;
    QLineEdit* m_txtZipPswd;  // shown in clear, as the operator keeps it
    QLineEdit* m_txtOutMailPrfx;
    QLineEdit* m_txtOutMailCount;
    QComboBox* m_cboPrinTranLog;
    QLineEdit* m_txtAttExtention;
    QCheckBox* m_chkSendOnly;
    QLineEdit* m_txtOutMailDir;
    QLineEdit* m_txtInSysMailDir;
    QLineEdit* m_txtInRmvDays;
    QLineEdit* m_txtOutRmvDays;
    QString m_filledExtension;
    bool m_checking = false;
};

}  // namespace parcelo
