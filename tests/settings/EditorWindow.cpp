/*
 * Builds the settings site and the main window the way start-up does, with one RecordedMessages
 * sink shared by both, and wraps the few actions tests take on the window.
 */
#include "EditorWindow.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace parcelo::test {

EditorWindow::EditorWindow(EditorSite& site)
    : m_site(std::make_unique<SettingsSite>(site.dir(), m_messages)),
      m_window(std::make_unique<ParceloMain>(*m_site, m_messages))
{
}

// The window is reset first because it was built over *m_site and must not outlive it.
EditorWindow::~EditorWindow()
{
    m_window.reset();
    m_site.reset();
}

void EditorWindow::type(const char* field, const QString& text)
{
    if (QLineEdit* edit = control<QLineEdit>(field))
        edit->setText(text);
}

void EditorWindow::chooseTab(ParceloMain::Tab tab)
{
    m_window->tabs()->setCurrentIndex(tab);
}

void EditorWindow::showActive()
{
    m_window->show();
    m_window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get(), 5000));
}

bool EditorWindow::close()
{
    return m_window->close();
}

}  // namespace parcelo::test
