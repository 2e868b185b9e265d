#pragma once

#include "servers/MailServers.h"

#include <gtest/gtest.h>

#include <memory>

namespace parcelo::test {

// A fixture whose mail servers are started once for its whole test suite (a
// suite that needs other options starts them itself with startServers); each
// test stops at once, with the reason, when they did not come up.
class SharedMailServers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startServers(); }
    static void TearDownTestSuite() { s_servers.reset(); }
    static void startServers(const MailServers::Options& options = {})
    {
        s_servers = std::make_unique<MailServers>(options);
        s_startError = s_servers->start();
    }

    void SetUp() override { ASSERT_TRUE(s_startError.isEmpty()) << s_startError.toStdString(); }

    static inline std::unique_ptr<MailServers> s_servers;
    static inline QString s_startError;
};

}  // namespace parcelo::test
