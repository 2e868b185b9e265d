// "Test connection" runs the agent's check on what the form shows and shows its report.
#include "EditorWindow.h"
#include "servers/MailServers.h"
#include "settings/ConnectionTestDialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace parcelo;
using namespace parcelo::test;

namespace {

// Each test gets fresh mail servers and a site whose stored settings point SMTP at the servers'
// TLS SMTP address and POP3 at port 1 on 127.0.0.1. The INI's [TLS] CAFILE names the test CA for
// the agent.
class TestConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString error = m_servers.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        m_site.writeSettings({{"CommUserName", "testuser"},
                              {"CommUserPassword", "secret"},
                              {"CommPOP3", "127.0.0.1:1"},
                              {"CommSMTP", m_servers.smtps()},
                              {"SendOnly", 0}});
        m_site.writeFile("Parcelo.ini", "[TLS]\nCAFILE=" + m_servers.caFile().toUtf8() + "\n");
        // Releases the fixture's hold on the site database before each test opens an EditorWindow
        // on the same site.
        m_site.closeDb();
    }

    // Presses the button and waits, bounded, for the report window to show the report.
    ConnectionTestDialog* pressAndWait(EditorWindow& editor)
    {
        editor.control<QPushButton>("cmdTestConnection")->click();
        auto* dialog = editor.window().findChild<ConnectionTestDialog*>("frmConnectionTest");
        if (!dialog) {
            ADD_FAILURE() << "no test window";
            return nullptr;
        }
        // A local event loop lets the dialog and the agent process run. It ends on reportShown or
        // after 120 seconds, whichever comes first, so a hung agent fails the checks that follow
        // instead of blocking the suite.
        QEventLoop loop;
        QObject::connect(dialog, &ConnectionTestDialog::reportShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        return dialog;
    }

    MailServers m_servers;
    EditorSite m_site;
};

// Only the form's POP3 field is changed. The report and the stored row both show that address, so
// the form must be saved before the agent checks it. The report must end by counting exactly two
// passed servers.
TEST_F(TestConnection, SavesTheFormThenShowsTheAgentsReport)
{
    EditorWindow editor(m_site);
    editor.window().setAgentProgram(PARCELO_AGENT_BIN);
    editor.type("txtCommPOP3", m_servers.pop3s());  // the stored 127.0.0.1:1 would fail

    ConnectionTestDialog* dialog = pressAndWait(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->verdict(), "Every server accepted the settings.");
    const QString report = dialog->reportText();
    EXPECT_TRUE(report.contains("POP3  " + m_servers.pop3s())) << report.toStdString();
    EXPECT_TRUE(report.contains("  authentication  accepted for testuser")) << report.toStdString();
    EXPECT_TRUE(report.endsWith("All 2 servers passed.\n")) << report.toStdString();
    EXPECT_EQ(m_site.settingsRow()["CommPOP3"].toString(), m_servers.pop3s());
    EXPECT_TRUE(editor.messages().isEmpty()) << editor.messages().join('\n').toStdString();
}

TEST_F(TestConnection, AFailingServerAndAMissingAgentAreShownAsSuch)
{
    EditorWindow editor(m_site);
    editor.window().setAgentProgram(PARCELO_AGENT_BIN);
    // With the stored POP3 address on port 1, the report marks POP3 as failed and the verdict says
    // so.
    ConnectionTestDialog* failing = pressAndWait(editor);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->verdict(), "The settings do not work with every server: see below.");
    EXPECT_TRUE(failing->reportText().contains("\nPOP3 FAILED: could not connect: ")) << failing->reportText().toStdString();
    // The dialog is closed and its deferred deletion flushed, so that the second press's findChild
    // finds the new dialog and not the old one.
    failing->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(editor.window().findChildren<ConnectionTestDialog*>().isEmpty());

    // A program path that does not exist in the site folder gives a report that opens with the
    // start failure instead of a server list.
    editor.window().setAgentProgram(m_site.path("no-such-agent"));
    ConnectionTestDialog* missing = pressAndWait(editor);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->reportText().startsWith("The agent " + m_site.path("no-such-agent") + " could not be started"))
        << missing->reportText().toStdString();
}

}  // namespace
