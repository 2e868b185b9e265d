#pragma once

#include "EditorSite.h"
#include "settings/ParceloMain.h"
#include "settings/SettingsSite.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace parcelo::test {

// The editor as its start-up opens it on a site: the program-wide objects and
// the main window, with its message boxes recorded instead of shown.
class EditorWindow {
public:
    explicit EditorWindow(EditorSite& site);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    [[nodiscard]] ParceloMain& window() { return *m_window; }
    [[nodiscard]] const QStringList& messages() const { return m_messages.texts; }

    // The control of that name; fails the test when there is none.
    template <typename T>
    [[nodiscard]] T* control(const char* name)
    {
        T* c = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            ADD_FAILURE() << "no control " << name;
        return c;
    }
    void type(const char* field, const QString& text);
    void chooseTab(ParceloMain::Tab tab);
    // Shows the window and waits (bounded) until it is the active one, so focus moves as a person's would.
    void showActive();
    // Closes the window as a person would; true when it closed.
    bool close();

private:
    RecordedMessages m_messages;
    std::unique_ptr<SettingsSite> m_site;
    std::unique_ptr<ParceloMain> m_window;
};

}  // namespace parcelo::test
