/*
 * Checks frmConnect from outside through its named child controls. The display calls fill the
 * server, user, log, status and progress controls, and closing the window emits unloaded. A second
 * test runs a real event loop to show that closing does not end the program before the run's own
 * exit status takes effect.
 */
#include "agent/ui/frmConnect.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Finds a descendant by object name and records a failure naming it if absent.
template <typename T>
T* control(parcelo::frmConnect& form, const char* name)
{
    T* c = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST(frmConnect, ShowsTheRunAsItGoesAndUnloadsOnClose)
{
    parcelo::frmConnect form;
    EXPECT_EQ(form.windowTitle(), "Parcelo");
    form.showServers("smtp.example.test", "pop.example.test", "alice");
    form.appendLog("Logged into POP Server\r\n");
    form.appendLog("Done\r\n");
    form.showStatus("Done");
    form.setProgress(25);

    EXPECT_EQ(control<QLineEdit>(form, "TxtSMTPServer")->text(), "smtp.example.test");
    EXPECT_EQ(control<QLineEdit>(form, "txtPop3Server")->text(), "pop.example.test");
    EXPECT_EQ(control<QLineEdit>(form, "txtUserName")->text(), "alice");
    // The "\r\n" endings appended come back as plain "\n" line breaks in the log.
    EXPECT_EQ(control<QPlainTextEdit>(form, "txtLog")->toPlainText(), "Logged into POP Server\nDone\n");
    EXPECT_EQ(control<QLabel>(form, "lblCommand")->text(), "Done");
    EXPECT_EQ(control<QProgressBar>(form, "ProgressBar")->value(), 25);

    bool unloaded = false;
    QObject::connect(&form, &parcelo::frmConnect::unloaded, [&] { unloaded = true; });
    form.showWindow();
    form.close();
    EXPECT_TRUE(unloaded);
}

TEST(frmConnect, ClosingTheWindowLeavesTheExitStatusToTheRun)
{
    // The run ends the program with its own status once the window has unloaded
    // (3 here: closed before the run finished); the closing must not end it first with 0.
    parcelo::frmConnect form;
    QObject::connect(&form, &parcelo::frmConnect::unloaded, [] {
        // Queued, so the exit happens from the event loop after the close has finished.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(3); }, Qt::QueuedConnection);
    });
    form.showWindow();
    // The close is deferred until exec is running, since QCoreApplication::exit does nothing while
    // no event loop runs.
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    QTimer bound;
    bound.setSingleShot(true);
    // Gives up after 5 seconds with -1, which differs both from the expected 3 and from a 0 caused
    // by the closing itself.
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    bound.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 3);
}

}  // namespace
