/*
 * Edits one folder table in a grid whose table, captions, object names, default values for new
 * rows and note all come from FolderGrid. FolderTableModel writes each edited cell to the database
 * at once. When the database refuses a write, the model reloads the table and emits refused. All
 * errors go to MessageSink as one message that holds the native error code and the error text.
 * requery must run before the grid shows anything, since the model gets its table only there.
 */
#include "settings/FolderTab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace parcelo {

FolderTableModel::FolderTableModel(QSqlDatabase db, QObject* parent) : QSqlTableModel(parent, std::move(db))
{
    // Each edited cell is written to the table as soon as it is set.
    setEditStrategy(QSqlTableModel::OnFieldChange);
}

bool FolderTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (QSqlTableModel::setData(index, value, role))
        return true;
    const QSqlError error = lastError();
    // A refusal that carries no database error returns false without reloading and without a
    // message.
    if (error.type() == QSqlError::NoError)
        return false;
    // The refused value stays in the model's cache unless dropped; the table is what counts.
    revertAll();
    select();
    Q_EMIT refused(error);
    return false;
}

FolderTab::FolderTab(QSqlDatabase db, FolderGrid layout, MessageSink& messages, QWidget* parent)
    : QWidget(parent),
      m_layout(std::move(layout)),
      m_messages(messages),
      m_model(new FolderTableModel(std::move(db), this)),
      m_grid(new QTableView(this))
{
    m_model->setObjectName(m_layout.dataName);
    m_grid->setObjectName(m_layout.gridName);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Each row is sized from the font: 8 px taller than one line of text.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    connect(m_model, &FolderTableModel::refused, this,
            [this](const QSqlError& e) { refused(QStringLiteral("Error during saving the row "), e); });

    auto* add = new QPushButton(QStringLiteral("Add Row"), this);
    add->setObjectName(QStringLiteral("cmdAddRow"));
    auto* remove = new QPushButton(QStringLiteral("Delete Row"), this);
    remove->setObjectName(QStringLiteral("cmdDeleteRow"));
    connect(add, &QPushButton::clicked, this, &FolderTab::addRow);
    connect(remove, &QPushButton::clicked, this, &FolderTab::deleteRow);

    auto* buttons = new QHBoxLayout;
    if (!m_layout.note.isEmpty())
        buttons->addWidget(new QLabel(m_layout.note, this));
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(remove);

    auto* box = new QVBoxLayout(this);
    box->addWidget(m_grid, 1);
    box->addLayout(buttons);
}

void FolderTab::requery()
{
    // With the database closed, the grid stays as it was.
    if (!m_model->database().isOpen())
        return;
    // The table is set only on the first call; later calls only re-select.
    if (m_model->tableName().isEmpty())
        m_model->setTable(m_layout.table);
    if (!m_model->select()) {
        refused(QStringLiteral("Error during reading the table "), m_model->lastError());
        return;
    }
    // Captions go to the leading columns, as many as both counts allow. For example, 3 captions
    // over 5 columns name columns 0 to 2.
    for (int c = 0; c < m_layout.captions.size() && c < m_model->columnCount(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, m_layout.captions.at(c));
    m_grid->resizeColumnsToContents();
}

void FolderTab::addRow()
{
    // Every column but the key, which the database hands out; Null where
    // `newRow` has no value.
    QSqlRecord row = m_model->record();
    const QSqlIndex key = m_model->primaryKey();
    for (int i = 0; i < row.count(); ++i) {
        const QString name = row.fieldName(i);
        // Key fields are left out of the INSERT, so the database assigns them.
        row.setGenerated(i, !key.contains(name));
        row.setValue(i, m_layout.newRow.value(name));
    }
    // Appends at the end. With OnFieldChange the row is written at once, and on failure revertAll
    // drops the pending row from the model.
    if (!m_model->insertRecord(-1, row)) {
        const QSqlError error = m_model->lastError();
        m_model->revertAll();
        refused(QStringLiteral("Error during adding a row "), error);
        return;
    }
    // The model re-reads the table after the insert; the new row is the last
    // one once every page is in (folder tables hold a handful of rows).
    m_grid->scrollToBottom();
    // The last row is the new one only when every row has been fetched; the cursor goes to that
    // row's second column.
    if (!m_model->canFetchMore() && m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 1));
}

void FolderTab::deleteRow()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    if (!m_model->removeRow(current.row())) {
        const QSqlError error = m_model->lastError();
        m_model->revertAll();
        refused(QStringLiteral("Error during deleting the row "), error);
        return;
    }
    // Re-reads the table so the grid, its captions and its column widths show the table after the
    // deletion.
    requery();
}

void FolderTab::refused(const QString& what, const QSqlError& error)
{
    bool ok = false;
    // A native code that is not a number is shown as -1. The number and the error text are
    // separated by CRLF.
    const int number = error.nativeErrorCode().toInt(&ok);
    m_messages.messageBox(what + QString::number(ok ? number : -1) + QStringLiteral("\r\n") + error.text());
}

}  // namespace parcelo
