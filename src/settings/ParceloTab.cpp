/*
 * Builds the "Parcelo" settings page: a client group of prefixes, zip password, package count,
 * report mode, zip extension, send-only and two directories, and a group of two purge periods.
 * fill copies a MailSettings record into the controls and remembers the extension as filled, and
 * copyTo writes them back. The zip extension is checked whenever it loses the focus to another
 * control of the window, and by the main window before a save when its text differs from the
 * filled one. A rejection shows a box, sets the field to one space, then queues a step that emits
 * extensionRejected and returns the focus, while m_checking keeps the focus moves of that sequence
 * from checking again.
 */
#include "settings/ParceloTab.h"

#include "settings/FormParts.h"
#include "settings/FormRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace parcelo {

// NamedField makes each named line edit as a child of this page; the layout places them later.
ParceloTab::ParceloTab(MessageSink& messages, QWidget* parent)
    : QWidget(parent),
      m_messages(messages),
      m_txtSystemMailPrfx(NamedField("txtSystemMailPrfx", this)),
      m_txtZipPswd(NamedField("txtZipPswd", this)),
      m_txtOutMailPrfx(NamedField("txtOutMailPrfx", this)),
      m_txtOutMailCount(NamedField("txtOutMailCount", this)),
      m_cboPrinTranLog(new QComboBox(this)),
      m_txtAttExtention(NamedField("txtAttExtention", this)),
      m_chkSendOnly(new QCheckBox(QStringLiteral("Send Only"), this)),
      m_txtOutMailDir(NamedField("txtOutMailDir", this)),
      m_txtInSysMailDir(NamedField("txtInSysMailDir", this)),
      m_txtInRmvDays(NamedField("txtInRmvDays", this)),
      m_txtOutRmvDays(NamedField("txtOutRmvDays", this))
{
    m_cboPrinTranLog->setObjectName(QStringLiteral("cboPrinTranLog"));
    // A drop-down list whose text can also be typed; typing never adds an item.
    m_cboPrinTranLog->setEditable(true);
    m_cboPrinTranLog->setInsertPolicy(QComboBox::NoInsert);
    // Item positions are what ReportModeIndex returns in fill.
    m_cboPrinTranLog->addItems(ReportModes());
    m_chkSendOnly->setObjectName(QStringLiteral("chkSendOnly"));
    // Wide enough for about six wide characters.
    m_txtAttExtention->setMaximumWidth(m_txtAttExtention->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
    // This filter is what runs the check when the field is left.
    m_txtAttExtention->installEventFilter(this);
    for (QLineEdit* days : {m_txtInRmvDays, m_txtOutRmvDays})
        days->setMaximumWidth(days->fontMetrics().horizontalAdvance(QStringLiteral("000000")));

    auto* client = new QGroupBox(QStringLiteral("Parcelo Client"), this);
    auto* grid = new QGridLayout(client);
    grid->addWidget(Caption(QStringLiteral("System Mail Prefix"), m_txtSystemMailPrfx, client), 0, 0);
    grid->addWidget(Caption(QStringLiteral("Zip Password"), m_txtZipPswd, client), 0, 1);
    grid->addWidget(Caption(QStringLiteral("Out Package Prefix"), m_txtOutMailPrfx, client), 0, 2);
    grid->addWidget(Caption(QStringLiteral("Out Package Count"), m_txtOutMailCount, client), 0, 3);
    // Captions sit on row 0 and their fields on row 1, column by column.
    grid->addWidget(m_txtSystemMailPrfx, 1, 0);
    grid->addWidget(m_txtZipPswd, 1, 1);
    grid->addWidget(m_txtOutMailPrfx, 1, 2);
    grid->addWidget(m_txtOutMailCount, 1, 3);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(Caption(QStringLiteral("Print Transmission Log"), m_cboPrinTranLog, client));
    modeRow->addWidget(m_cboPrinTranLog);
    modeRow->addSpacing(16);
    modeRow->addWidget(Caption(QStringLiteral("Zip File Extention"), m_txtAttExtention, client));
    modeRow->addWidget(m_txtAttExtention);
    modeRow->addSpacing(16);
    modeRow->addWidget(m_chkSendOnly);
    modeRow->addStretch(1);
    // The mode row, then the two directories, each span all four columns.
    grid->addLayout(modeRow, 2, 0, 1, 4);
    grid->addWidget(Caption(QStringLiteral("Outgoing Mail Directory"), m_txtOutMailDir, client), 3, 0, 1, 4);
    grid->addWidget(m_txtOutMailDir, 4, 0, 1, 4);
    grid->addWidget(Caption(QStringLiteral("Incoming Mail Extract Default Directory"), m_txtInSysMailDir, client), 5, 0, 1,
                    4);
    grid->addWidget(m_txtInSysMailDir, 6, 0, 1, 4);

    auto* purge = new QGroupBox(QStringLiteral("Remove Processed Mail"), this);
    auto* purgeGrid = new QGridLayout(purge);
    purgeGrid->addWidget(Caption(QStringLiteral("Remove Received and Processed Mail in"), m_txtInRmvDays, purge), 0, 0);
    purgeGrid->addWidget(m_txtInRmvDays, 0, 1);
    purgeGrid->addWidget(new QLabel(QStringLiteral("Days (0 to disable)"), purge), 0, 2);
    purgeGrid->addWidget(Caption(QStringLiteral("Remove Sent and Delivered Mail in"), m_txtOutRmvDays, purge), 1, 0);
    purgeGrid->addWidget(m_txtOutRmvDays, 1, 1);
    purgeGrid->addWidget(new QLabel(QStringLiteral("Days (0 to disable)"), purge), 1, 2);
    purgeGrid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(client);
    layout->addWidget(purge);
    layout->addStretch(1);
}

void ParceloTab::fill(const MailSettings& s)
{
    m_txtSystemMailPrfx->setText(s.SystemMailPrfx());
    m_txtOutMailCount->setText(s.OutMailCount());
    m_txtOutMailDir->setText(s.OutMailDir());
    m_txtOutMailPrfx->setText(s.OutMailPrfx());
    // The two periods are shown via toString; copyTo hands back the typed text as it stands.
    m_txtOutRmvDays->setText(s.OutRmvDays().toString());
    m_txtInRmvDays->setText(s.InRmvDays().toString());
    m_txtInSysMailDir->setText(s.InSysMailDir());
    m_txtZipPswd->setText(s.ZipPswd());
    m_txtAttExtention->setText(s.AttExtention());
    // Reset on every fill; extensionEdited compares against it.
    m_filledExtension = s.AttExtention();
    m_cboPrinTranLog->setCurrentIndex(ReportModeIndex(s.AppMode()));
    m_chkSendOnly->setChecked(s.SendOnly());
}

void ParceloTab::copyTo(MailSettings& s) const
{
    s.setSystemMailPrfx(m_txtSystemMailPrfx->text());
    s.setOutMailCount(m_txtOutMailCount->text());
    s.setOutMailDir(m_txtOutMailDir->text());
    s.setOutMailPrfx(m_txtOutMailPrfx->text());
    s.setOutRmvDays(m_txtOutRmvDays->text());
    s.setInRmvDays(m_txtInRmvDays->text());
    s.setInSysMailDir(m_txtInSysMailDir->text());
    s.setZipPswd(m_txtZipPswd->text());
    s.setAttExtention(m_txtAttExtention->text());
    // A typed text ReportModeOf does not recognise leaves AppMode as it was.
    if (const std::optional<int> mode = ReportModeOf(m_cboPrinTranLog->currentText()))
        s.setAppMode(*mode);
    // A partially checked box counts as checked.
    s.setSendOnly(m_chkSendOnly->checkState() != Qt::Unchecked);
}

bool ParceloTab::extensionEdited() const
{
    // After a rejection the field holds one space, so it still counts as edited unless the filled
    // text was that space.
    return m_txtAttExtention->text() != m_filledExtension;
}

bool ParceloTab::checkExtension()
{
    // An accepted extension returns at once, with no box and no focus change.
    if (IsAcceptedAttExtention(m_txtAttExtention->text()))
        return true;
    // The box, and whatever took the focus (another tab being shown), move the
    // focus on while the check runs: those are not a second leaving. The focus
    // comes back once the event that left the field has run its course.
    m_checking = true;
    m_messages.messageBox(QString::fromLatin1(kAttExtentionRejected));
    m_txtAttExtention->setText(QStringLiteral(" "));
    // Queued so it runs after the focus-out or close event that started the check has finished;
    // the signal comes before the focus so the page is already shown.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT extensionRejected();
            m_txtAttExtention->setFocus(Qt::OtherFocusReason);
            m_checking = false;
        },
        Qt::QueuedConnection);
    return false;
}

bool ParceloTab::eventFilter(QObject* watched, QEvent* event)
{
    // m_checking set means a check is under way, so this focus-out is one of its own moves.
    if (watched == m_txtAttExtention && event->type() == QEvent::FocusOut && !m_checking) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window or a popup taking the focus is not leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            checkExtension();
    }
    // The event is never consumed: the focus still leaves even when the check rejects.
    return QWidget::eventFilter(watched, event);
}

}  // namespace parcelo
