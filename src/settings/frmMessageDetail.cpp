/*
 * Shows one sent message in full: the constructor builds read-only fields and runs Form_Load,
 * which takes the main window's current row, turns its ID text into a message id and fills the
 * sender, attachment and text fields from three queries on that id. cmdPrint_Click asks for the
 * current row again, builds the detail report with the company name and clock read at that moment,
 * and shows it in a single preview window. Every failure goes through fail to the error sink, a
 * warning box by default; a failed step ends the load and keeps the fields already filled.
 */
#include "settings/frmMessageDetail.h"

#include "common/database/Database.h"
#include "common/database/SqlStatus.h"
#include "common/reports/rptMesDetailRep.h"
#include "common/reportview/ReportPreview.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace parcelo {
namespace {

constexpr const char* kTitle = "Parcelo Settings";
// What the sender and attachment lists put after each entry, and drop after the last.
constexpr const char* kSeparator = "; \r\n";

// The message id as the statements take it: the integer part of the grid's text.
std::optional<qint32> messageIdOf(const QString& text)
{
    bool numeric = false;
    // Examples: " 12.9 " gives 12, "-0.5" gives -1, "abc" gives nullopt; a value outside the
    // qint32 range also gives nullopt rather than wrapping.
    const double value = std::floor(text.trimmed().toDouble(&numeric));
    if (!numeric || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// The first column of every row a statement returned; Null reads as an empty text.
struct ColumnRead {
    QStringList values;
    Status status;
};

// Binds the id to the statement's one placeholder; forward-only because each row is read once.
ColumnRead readColumn(QSqlDatabase& db, const char* sql, qint32 id)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(sql)))
        return {{}, SqlFailure(q.lastError())};
    q.addBindValue(id);
    if (!q.exec())
        return {{}, SqlFailure(q.lastError())};
    ColumnRead read;
    while (q.next())
        read.values << q.value(0).toString();
    // next() also returns false on an error, so the error is checked to keep a failure partway
    // through from passing as a shorter list.
    if (q.lastError().isValid())
        return {{}, SqlFailure(q.lastError())};
    return read;
}

// Each entry followed by the separator, the last one's separator dropped.
QString listed(const QString& start, const QStringList& entries)
{
    // Example: start " " with entries "a" and "b" gives " a; \r\nb" once the last separator is
    // chopped; callers pass at least one entry, since the chop would otherwise cut into start.
    QString text = start;
    for (const QString& entry : entries)
        text += entry + QLatin1String(kSeparator);
    text.chop(qsizetype(qstrlen(kSeparator)));
    return text;
}

QString withoutLeadingBlanks(QString text)
{
    // Only spaces count as blanks; a tab stops the count.
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == QLatin1Char(' '))
        ++blanks;
    return text.mid(blanks);
}

// The message text ends in the line break (and the stored blank) that closes
// its last line: only those are dropped, never a character of the text.
QString withoutClosingBreak(QString text)
{
    // Example: "hello\r\n " becomes "hello"; breaks and blanks inside the text stay.
    while (!text.isEmpty() && (text.back() == QLatin1Char('\r') || text.back() == QLatin1Char('\n') ||
                               text.back() == QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Stored line breaks are CR LF; the text fields break at LF.
QString forDisplay(QString text)
{
    // CR LF is replaced first so one break does not become two; a lone CR then becomes LF, as
    // "a\r\nb\rc" gives "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

frmMessageDetail::frmMessageDetail(QSqlDatabase db, CurrentRow currentRow, CompanyName companyName, ErrorSink errors,
                                   QWidget* parent)
    : QWidget(parent),
      m_db(std::move(db)),
      m_currentRow(std::move(currentRow)),
      m_companyName(std::move(companyName)),
      m_errors(std::move(errors)),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    // A window of its own even when the main window is its parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Message Detail"));
    if (!m_errors) {
        // The default sink shows its warning over this window.
        m_errors = [this](const QString& text, const QString& title) {
            QMessageBox::warning(this, title, text, QMessageBox::Ok);
        };
    }

    txtFromTo = new QLineEdit(this);
    txtFromTo->setObjectName(QStringLiteral("txtFromTo"));
    txtSubject = new QLineEdit(this);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtAttach = new QPlainTextEdit(this);
    txtAttach->setObjectName(QStringLiteral("txtAttach"));
    txtAttach->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtAttach->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Four lines of the field's font plus 12 pixels for the frame and margins.
    txtAttach->setFixedHeight(txtAttach->fontMetrics().lineSpacing() * 4 + 12);
    // The box is kept for the operator's eye; it changes nothing in this window.
    ChkShowMail = new QCheckBox(QStringLiteral("Show Mail Header"), this);
    ChkShowMail->setObjectName(QStringLiteral("ChkShowMail"));
    cmdPrint = new QPushButton(QStringLiteral("Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    txtLine = new QPlainTextEdit(this);
    txtLine->setObjectName(QStringLiteral("txtLine"));
    txtLine->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLine->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The fields show what was sent; nothing here is saved.
    for (QLineEdit* field : {txtFromTo, txtSubject})
        field->setReadOnly(true);
    for (QPlainTextEdit* field : {txtAttach, txtLine})
        field->setReadOnly(true);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("From"), txtFromTo);
    fields->addRow(QStringLiteral("Subject"), txtSubject);
    fields->addRow(QStringLiteral("Attachments"), txtAttach);
    auto* actions = new QHBoxLayout;
    actions->addWidget(ChkShowMail);
    actions->addStretch();
    actions->addWidget(cmdPrint);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(actions);
    // Stretch factor 1 gives the message text all spare height when the window grows.
    layout->addWidget(txtLine, 1);
    resize(640, 480);

    connect(cmdPrint, &QPushButton::clicked, this, &frmMessageDetail::cmdPrint_Click);
    // Loading happens once, here: the fields show the row current when the window was made and are
    // not refreshed.
    Form_Load();
}

void frmMessageDetail::fail(const char* action, int number, const QString& description)
{
    // Example: "Error during attemting to load -1\r\nThe Out Mail list has no current row", under
    // the title "Parcelo Settings".
    m_errors(QString::fromLatin1(action) + QString::number(number) + QStringLiteral("\r\n") + description,
             QString::fromLatin1(kTitle));
}

void frmMessageDetail::Form_Load()
{
    constexpr const char* kLoadError = "Error during attemting to load ";
    const std::optional<OutMailGridRow> row = m_currentRow();
    if (!row)
        return fail(kLoadError, -1, QStringLiteral("The Out Mail list has no current row"));
    // The From field shows the row's ID until senders are read, and keeps it when the message has
    // none.
    txtFromTo->setText(row->id);
    txtSubject->setText(row->subject);
    const std::optional<qint32> id = messageIdOf(row->id);
    if (!id)
        return fail(kLoadError, -1, QStringLiteral("\"%1\" is not a message id").arg(row->id));

    const ColumnRead senders = readColumn(m_db, "SELECT FromAddress FROM OutMail where message_ID = ?", *id);
    if (!senders.status.ok())
        return fail(kLoadError, senders.status.number(), senders.status.description());
    if (!senders.values.isEmpty())
        txtFromTo->setText(forDisplay(withoutLeadingBlanks(listed(QStringLiteral(" "), senders.values))));

    const ColumnRead attachments = readColumn(m_db, "SELECT Attachment FROM OutMailAttachment where message_ID = ?", *id);
    if (!attachments.status.ok())
        return fail(kLoadError, attachments.status.number(), attachments.status.description());
    if (!attachments.values.isEmpty())
        txtAttach->setPlainText(forDisplay(listed(QString(), attachments.values)));

    const ColumnRead lines = readColumn(m_db, "SELECT line FROM OutMailMessage where message_ID = ?", *id);
    if (!lines.status.ok())
        return fail(kLoadError, lines.status.number(), lines.status.description());
    if (!lines.values.isEmpty())
        txtLine->setPlainText(forDisplay(withoutClosingBreak(lines.values.join(QString()))));
}

void frmMessageDetail::cmdPrint_Click()
{
    constexpr const char* kPrintError = "Error during attemting to Print ";
    // The row is asked for again at click time, so the report follows the grid, not what this
    // window loaded.
    const std::optional<OutMailGridRow> row = m_currentRow();
    if (!row)
        return fail(kPrintError, -1, QStringLiteral("The Out Mail list has no current row"));
    const std::optional<qint32> id = messageIdOf(row->id);
    if (!id)
        return fail(kPrintError, -1, QStringLiteral("\"%1\" is not a message id").arg(row->id));

    const BuiltReport built = BuildMessageDetailReport(m_db, *id, m_companyName(), m_clock());
    if (!built.result.ok())
        return fail(kPrintError, built.result.number(), built.result.description());

    // One report window: a new print replaces the one still open.
    if (m_preview)
        m_preview->close();
    m_preview = new ReportPreview(built.document, this);
    // Closing the preview deletes it, which clears m_preview.
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->show();
}

}  // namespace parcelo
