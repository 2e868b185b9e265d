#pragma once

#include "common/reportview/ReportPreview.h"

#include <QDateTime>
#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace parcelo {

// The main window's current "Out Mail" row as its grid shows it.
struct OutMailGridRow {
    QString id;       // column 0, "ID"
    QString subject;  // column 3, "Subject"
};

// frmMessageDetail, "Message Detail": one sent message in full (sender,
// subject, attachments, text), read from the database when the window is
// made, and "Print" for its detail report (rptMesDetailRep) in a preview.
// Not modal; it keeps nothing but its fields.
class frmMessageDetail : public QWidget {
    Q_OBJECT
public:
    // The current row at the moment of asking (nullopt: the grid has none).
    using CurrentRow = std::function<std::optional<OutMailGridRow>()>;
    // The CompanyName of the current settings record, the report's title.
    using CompanyName = std::function<QString()>;
    // Shows an error box (text, title) with an OK button.
    using ErrorSink = std::function<void(const QString& text, const QString& title)>;

    // Fills the fields from the row `currentRow` gives now. Errors go to
    // `errors`, a message box when empty; a failed load leaves the fields
    // filled so far and the window usable.
    frmMessageDetail(QSqlDatabase db, CurrentRow currentRow, CompanyName companyName, ErrorSink errors = {},
                     QWidget* parent = nullptr);

    // The date and time the report prints; the clock by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The preview the last "Print" opened, while it is open.
    [[nodiscard]] ReportPreview* reportPreview() const { return m_preview; }

    // "Print": the detail report of the row current now (the operator may
    // have moved on in the main window since this window opened), shown in a
    // preview window from which it is printed or saved as a PDF.
    void cmdPrint_Click();

private:
    void Form_Load();
    void fail(const char* action, int number, const QString& description);

    QSqlDatabase m_db;
    CurrentRow m_currentRow;
    CompanyName m_companyName;
    ErrorSink m_errors;
    std::function<QDateTime()> m_clock;
    QPointer<ReportPreview> m_preview;

    QLineEdit* txtFromTo;
    QLineEdit* txtSubject;
    QPlainTextEdit* txtAttach;
    QCheckBox* ChkShowMail;
    QPushButton* cmdPrint;
    QPlainTextEdit* txtLine;
};

}  // namespace parcelo
