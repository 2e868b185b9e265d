#pragma once

#include "settings/MessageSink.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QSqlQueryModel;
class QTableView;

namespace parcelo {

// What a message list shows.
struct MailLog {
    QString table;       // InMail, OutMail
    QString gridName;    // dgInMail, dgOutMail
    QString dataName;    // the query model's name: adoInMail, adoOutMail
    QString caption;     // the list's caption: "In Mail", "Out Mail"
    QString optionName;  // the option group's name: optInSysMail, optOutSystemMail
    QList<QPair<QString, QString>> columns;  // column (or an expression over the row), caption; in grid order
    QString statusNote;  // the label explaining the Status codes
};

// Tabs "In Mail" and "Out Mail": the received or sent messages, read-only,
// system mail (System 1) or free mail (System 0) as the options choose; system
// mail first. Rows are read a page at a time as the grid scrolls, so a long
// table opens at once.
class MailLogTab : public QWidget {
public:
    // System values the options stand for.
    static constexpr int kSystemMail = 1;
    static constexpr int kFreeMail = 0;

    MailLogTab(QSqlDatabase db, MailLog layout, MessageSink& messages, QWidget* parent = nullptr);

    // Lists the rows whose System is `system` (kSystemMail or kFreeMail) and
    // makes the first row current.
    void showMail(int system);
    [[nodiscard]] int shownSystem() const { return m_system; }

    // The text the grid shows in `column` of its current row; nothing when no row is current.
    [[nodiscard]] std::optional<QString> currentText(int column) const;

    // Puts a button (the "View" of sent mail) beside the options.
    void addButton(QPushButton* button);

    [[nodiscard]] QTableView* grid() const { return m_grid; }
    [[nodiscard]] QSqlQueryModel* model() const { return m_model; }

private:
    QSqlDatabase m_db;
    MailLog m_layout;
    MessageSink& m_messages;
    QSqlQueryModel* m_model;
    QTableView* m_grid;
    QButtonGroup* m_options;
    QHBoxLayout* m_controls;
    int m_system = kSystemMail;
};

}  // namespace parcelo
