#pragma once

#include "settings/MailSettings.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace parcelo {

// Tab "Mail Settings": the mail account, the mail servers and the attachment folder.
class MailSettingsTab : public QWidget {
public:
    explicit MailSettingsTab(QWidget* parent = nullptr);

    void fill(const MailSettings& s);
    // Copies the fields into `s`, in the order of the window's fields.
    void copyTo(MailSettings& s) const;
    // Puts a button under the fields (the window's "Test connection").
    void addButton(QPushButton* button);

private:
    QLineEdit* m_txtCommUserName;
    QLineEdit* m_txtCommUserPassword;  // shown in clear, as the operator keeps it
    QLineEdit* m_txtDefMailAddr;
    QLineEdit* m_txtCommSMTP;
    QLineEdit* m_txtCommPOP3;
    QLineEdit* m_txtCommAttachDir;
    QVBoxLayout* m_layout;
};

}  // namespace parcelo
