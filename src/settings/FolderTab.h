#pragma once

#include "settings/MessageSink.h"

#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QTableView;

namespace parcelo {

// What a folder tab shows: which table, under which names and captions.
struct FolderGrid {
    QString table;        // OutFileLoc, InFileLoc
    QString gridName;     // the grid's name: t, grdInFiles
    QString dataName;     // the table model's name: adoOutFileLoc, adoInFileLoc
    QStringList captions; // one per column of the table, in column order
    QString note;         // the label under the grid, or empty
    QVariantMap newRow;   // values an added row starts with (an added folder starts inactive)
};

// The table model of a folder grid: every change is written to the table at
// once, and a change the database refuses is told through `refused` and
// dropped, so the grid shows the table as it is.
class FolderTableModel : public QSqlTableModel {
    Q_OBJECT
public:
    FolderTableModel(QSqlDatabase db, QObject* parent);
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void refused(const QSqlError& error);
};

// Tabs "Out Loc" and "In Loc": a folder table edited in place. Rows are added
// and deleted with the buttons under the grid; a cell is written when its edit
// ends. The table is re-read each time the tab is chosen, a page of rows at a
// time as the grid scrolls.
class FolderTab : public QWidget {
public:
    FolderTab(QSqlDatabase db, FolderGrid layout, MessageSink& messages, QWidget* parent = nullptr);

    // Re-reads the table; the grid keeps no edit of its own.
    void requery();
    // Adds a row holding `newRow`'s values and makes it the current row.
    void addRow();
    // Deletes the grid's current row.
    void deleteRow();

    [[nodiscard]] QTableView* grid() const { return m_grid; }
    [[nodiscard]] QSqlTableModel* model() const { return m_model; }

private:
    void refused(const QString& what, const QSqlError& error);

    FolderGrid m_layout;
    MessageSink& m_messages;
    FolderTableModel* m_model;
    QTableView* m_grid;
};

}  // namespace parcelo
