/*
 * Shows one mail table read-only, filtered by its System column to system or free mail. The
 * constructor builds the caption, the grid and the option pair, and ties each option click to
 * showMail. showMail re-runs the query and resets the captions, widths and current row.
 * currentText reads the current row, for buttons placed through addButton. A failed read clears
 * the grid and reports through the message sink.
 */
#include "settings/MailLogTab.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace parcelo {

MailLogTab::MailLogTab(QSqlDatabase db, MailLog layout, MessageSink& messages, QWidget* parent)
    : QWidget(parent),
      m_db(std::move(db)),
      m_layout(std::move(layout)),
      m_messages(messages),
      m_model(new QSqlQueryModel(this)),
      m_grid(new QTableView(this)),
      m_options(new QButtonGroup(this)),
      m_controls(new QHBoxLayout)
{
    m_model->setObjectName(m_layout.dataName);
    m_grid->setObjectName(m_layout.gridName);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Columns fit what the first page shows, a long subject at most this wide.
    m_grid->horizontalHeader()->setMaximumSectionSize(m_grid->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);

    auto* caption = new QLabel(m_layout.caption, this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(m_layout.optionName);
    auto* system = new QRadioButton(QStringLiteral("System Mail"), frame);
    auto* free = new QRadioButton(QStringLiteral("Free Mail"), frame);
    // System mail starts checked, matching the starting value of m_system.
    system->setChecked(true);
    m_options->addButton(system, kSystemMail);
    m_options->addButton(free, kFreeMail);
    auto* optionRow = new QHBoxLayout(frame);
    optionRow->addWidget(system);
    optionRow->addWidget(free);
    // idClicked passes the button's id, which is the System value itself, straight to showMail.
    connect(m_options, &QButtonGroup::idClicked, this, &MailLogTab::showMail);

    m_controls->addWidget(frame);
    // The note takes the spare width. addButton inserts at index 0, so added buttons come before
    // the option frame.
    m_controls->addWidget(new QLabel(m_layout.statusNote, this), 1);

    auto* box = new QVBoxLayout(this);
    box->addWidget(caption);
    box->addWidget(m_grid, 1);
    box->addLayout(m_controls);
}

void MailLogTab::showMail(int system)
{
    m_system = system;
    // When showMail is called from code, the matching option is checked here. setChecked does not
    // emit idClicked, so this does not call back into showMail.
    if (QAbstractButton* option = m_options->button(system); option && !option->isChecked())
        option->setChecked(true);
    // With no open database, the chosen System is still remembered, but the grid keeps what it
    // already showed.
    if (!m_db.isOpen())
        return;
    QStringList columns;
    for (const auto& c : m_layout.columns)
        columns << c.first;
    // The query model fetches a page of rows at a time as the grid scrolls;
    // the query must therefore stay scrollable (not forward-only).
    QSqlQuery query(m_db);
    // The column names and the table name are placed into the text from the layout; only System is
    // bound.
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE System = ? ORDER BY message_id")
                      .arg(columns.join(QStringLiteral(", ")), m_layout.table));
    query.addBindValue(system);
    if (!query.exec()) {
        const QSqlError e = query.lastError();
        bool ok = false;
        // The native error code is shown when it reads as a number, and -1 otherwise.
        const int number = e.nativeErrorCode().toInt(&ok);
        m_model->clear();
        m_messages.messageBox(QStringLiteral("Error during reading the messages ") + QString::number(ok ? number : -1) +
                              QStringLiteral("\r\n") + e.text());
        return;
    }
    m_model->setQuery(std::move(query));
    // Captions are set by position, so the layout's column list must match the order of the
    // SELECT.
    for (int c = 0; c < m_layout.columns.size(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, m_layout.columns.at(c).second);
    // Widths fit only the rows fetched so far, each capped by the maximum section size set in the
    // constructor.
    m_grid->resizeColumnsToContents();
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

std::optional<QString> MailLogTab::currentText(int column) const
{
    const QModelIndex current = m_grid->currentIndex();
    // A column outside the model, for example 5 in a 5-column grid, gives nothing, just as having
    // no current row does.
    if (!current.isValid() || column < 0 || column >= m_model->columnCount())
        return std::nullopt;
    return m_model->index(current.row(), column).data(Qt::DisplayRole).toString();
}

void MailLogTab::addButton(QPushButton* button)
{
    button->setParent(this);
    m_controls->insertWidget(0, button);
}

}  // namespace parcelo
