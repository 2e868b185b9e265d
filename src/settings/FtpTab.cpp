/*
 * Builds the FTP setup form and moves FtpSettings into and out of it. fill puts settings into the
 * fields. values reads the fields back and needs the settings that were loaded, so a cleared box
 * can keep an "off" value other than 1. Texts are trimmed on the way out but not on the way in.
 */
#include "settings/FtpTab.h"

#include "settings/FormParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace parcelo {

FtpTab::FtpTab(QWidget* parent)
    : QWidget(parent),
      m_Check1(new QCheckBox(QStringLiteral("Allow Automatic FTP"), this)),
      m_txtFTPServer(NamedField("txtFTPServer", this)),
      m_txtFTPLogin(NamedField("txtFTPLogin", this)),
      m_txtFTPPassword(NamedField("txtFTPPassword", this)),
      m_Text1(NamedField("Text1", this))
{
    // The checkbox is not made through NamedField, so it is given its name here, as the fields
    // are.
    m_Check1->setObjectName(QStringLiteral("Check1"));
    auto* frame = new QGroupBox(QStringLiteral("FTP Setup"), this);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(m_Check1, 0, 0, 1, 2);
    grid->addWidget(Caption(QStringLiteral("Host Name"), m_txtFTPServer, frame), 1, 0);
    grid->addWidget(m_txtFTPServer, 1, 1);
    grid->addWidget(Caption(QStringLiteral("User Name"), m_txtFTPLogin, frame), 2, 0);
    grid->addWidget(m_txtFTPLogin, 2, 1);
    grid->addWidget(Caption(QStringLiteral("Password"), m_txtFTPPassword, frame), 3, 0);
    grid->addWidget(m_txtFTPPassword, 3, 1);
    grid->addWidget(Caption(QStringLiteral("Account"), m_Text1, frame), 4, 0);
    grid->addWidget(m_Text1, 4, 1);
    // Only the field column stretches, so the captions keep their width as the tab widens.
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addStretch(1);
}

void FtpTab::fill(const FtpSettings& s)
{
    m_Check1->setChecked(s.allowFtp == 1);
    m_txtFTPServer->setText(s.hostName);
    m_txtFTPLogin->setText(s.userName);
    m_txtFTPPassword->setText(s.password);
    m_Text1->setText(s.account);
}

FtpSettings FtpTab::values(const FtpSettings& loaded) const
{
    FtpSettings s;
    s.hostName = m_txtFTPServer->text().trimmed();
    s.userName = m_txtFTPLogin->text().trimmed();
    s.password = m_txtFTPPassword->text().trimmed();
    s.account = m_Text1->text().trimmed();
    // Worked example: loaded 5, the box is shown unchecked because 5 is not 1, and left unchecked
    // it stays 5, so no key is written. Loaded 1 and then cleared gives 0.
    if (m_Check1->isChecked())
        s.allowFtp = 1;
    else
        s.allowFtp = loaded.allowFtp == 1 ? 0 : loaded.allowFtp;
    return s;
}

}  // namespace parcelo
