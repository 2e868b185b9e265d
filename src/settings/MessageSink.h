#pragma once

#include <QString>

namespace parcelo {

// The title of every message box of the settings editor.
inline constexpr const char* kSettingsTitle = "Parcelo Settings";

// Where the editor's message boxes go: a modal box with an OK button and the
// title "Parcelo Settings" in the program, a list of texts in tests.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Returns once the box has been acknowledged.
    virtual void messageBox(const QString& text) = 0;
};

}  // namespace parcelo
