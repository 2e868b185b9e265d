#pragma once

#include "settings/MessageSink.h"

#include <QPointer>
#include <QWidget>

namespace parcelo {

// The editor's message boxes as the person sees them: modal, an OK button,
// the title "Parcelo Settings", over `parent` once it is set.
class WidgetMessageSink : public MessageSink {
public:
    void setParent(QWidget* parent) { m_parent = parent; }
    void messageBox(const QString& text) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace parcelo
