#pragma once

#include "settings/FtpSettings.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace parcelo {

// Tab "FTP": the FTP account of the site's Parcelo.ini, which the agent reads
// for packaging's and distribution's FTP steps.
class FtpTab : public QWidget {
public:
    explicit FtpTab(QWidget* parent = nullptr);

    // "Allow Automatic FTP" is checked when ALLOWFTP is exactly 1.
    void fill(const FtpSettings& s);
    // The fields as settings, the texts trimmed as the agent reads them.
    // ALLOWFTP becomes 1 when checked; cleared, it keeps a loaded value other
    // than 1 (which already means "off") and is 0 otherwise.
    [[nodiscard]] FtpSettings values(const FtpSettings& loaded) const;

private:
    QCheckBox* m_Check1;
    QLineEdit* m_txtFTPServer;
    QLineEdit* m_txtFTPLogin;
    QLineEdit* m_txtFTPPassword;
    QLineEdit* m_Text1;
};

}  // namespace parcelo
