/*
 * Lays out the mail account form and copies its six text fields between the form and a
 * MailSettings record. fill writes the record into the fields. copyTo goes through the record's
 * setters, so only a text that differs from the held one marks the record dirty. The record's
 * other fields are neither shown nor touched here.
 */
#include "settings/MailSettingsTab.h"

#include "settings/FormParts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace parcelo {

MailSettingsTab::MailSettingsTab(QWidget* parent)
    : QWidget(parent),
      m_txtCommUserName(NamedField("txtCommUserName", this)),
      m_txtCommUserPassword(NamedField("txtCommUserPassword", this)),
      m_txtDefMailAddr(NamedField("txtDefMailAddr", this)),
      m_txtCommSMTP(NamedField("txtCommSMTP", this)),
      m_txtCommPOP3(NamedField("txtCommPOP3", this)),
      m_txtCommAttachDir(NamedField("txtCommAttachDir", this)),
      m_layout(new QVBoxLayout(this))
{
    auto* client = new QGroupBox(QStringLiteral("E-Mail Client"), this);
    auto* clientGrid = new QGridLayout(client);
    // The client box puts its three captions in row 0, above their fields in row 1.
    clientGrid->addWidget(Caption(QStringLiteral("Name"), m_txtCommUserName, client), 0, 0);
    clientGrid->addWidget(Caption(QStringLiteral("Password"), m_txtCommUserPassword, client), 0, 1);
    clientGrid->addWidget(Caption(QStringLiteral("E-Mail"), m_txtDefMailAddr, client), 0, 2);
    clientGrid->addWidget(m_txtCommUserName, 1, 0);
    clientGrid->addWidget(m_txtCommUserPassword, 1, 1);
    clientGrid->addWidget(m_txtDefMailAddr, 1, 2);
    // Only the e-mail column stretches; the name and password fields keep their natural width.
    clientGrid->setColumnStretch(2, 1);

    auto* servers = new QGroupBox(QStringLiteral("E-Mail Servers"), this);
    auto* serverGrid = new QGridLayout(servers);
    serverGrid->addWidget(Caption(QStringLiteral("OutGoing Mail (SMTP) Server"), m_txtCommSMTP, servers), 0, 0);
    serverGrid->addWidget(m_txtCommSMTP, 0, 1);
    serverGrid->addWidget(Caption(QStringLiteral("Incoming Mail (POP3) Server"), m_txtCommPOP3, servers), 1, 0);
    serverGrid->addWidget(m_txtCommPOP3, 1, 1);
    serverGrid->setColumnStretch(1, 1);

    m_layout->addWidget(client);
    m_layout->addWidget(servers);
    // The attachment folder sits outside both group boxes, with its caption above the field.
    m_layout->addWidget(Caption(QStringLiteral("Local Mail (Attachments) Directory"), m_txtCommAttachDir, this));
    m_layout->addWidget(m_txtCommAttachDir);
    m_layout->addStretch(1);
}

void MailSettingsTab::addButton(QPushButton* button)
{
    button->setParent(this);
    // The button is inserted just before the final stretch, at index count() - 1. It therefore
    // follows the attachment field and earlier buttons, and the spare space stays at the bottom.
    m_layout->insertWidget(m_layout->count() - 1, button, 0, Qt::AlignLeft);
}

void MailSettingsTab::fill(const MailSettings& s)
{
    m_txtCommUserName->setText(s.CommUserName());
    m_txtCommUserPassword->setText(s.CommUserPassword());
    m_txtCommAttachDir->setText(s.CommAttachDir());
    m_txtCommSMTP->setText(s.CommSMTP());
    m_txtCommPOP3->setText(s.CommPOP3());
    m_txtDefMailAddr->setText(s.DefMailAddr());
}

void MailSettingsTab::copyTo(MailSettings& s) const
{
    // Texts go in as typed, without trimming. For example, a trailing blank in the SMTP field
    // differs from the stored text and marks the record dirty.
    s.setCommUserName(m_txtCommUserName->text());
    s.setCommUserPassword(m_txtCommUserPassword->text());
    s.setCommAttachDir(m_txtCommAttachDir->text());
    s.setCommSMTP(m_txtCommSMTP->text());
    s.setCommPOP3(m_txtCommPOP3->text());
    s.setDefMailAddr(m_txtDefMailAddr->text());
}

}  // namespace parcelo
