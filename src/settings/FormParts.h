#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace parcelo {

// A one-line field named as the window's controls are named (txtCommSMTP, ...):
// tests and the detail window find controls by these names.
[[nodiscard]] inline QLineEdit* NamedField(const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

// A label that names `buddy`, so a click on it or its mnemonic reaches the field.
[[nodiscard]] inline QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace parcelo
