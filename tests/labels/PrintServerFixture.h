#pragma once

#include "PrivatePrintServer.h"

#include <gtest/gtest.h>

// A test with a print server of its own whose default queue "label" is a PDF
// queue; skipped where no such server can run.
class PrintServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartServer();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(m_server.AddDefaultQueue("label", &error)) << error.toStdString();
    }

    // The server alone, for a test that sets up queues of its own.
    void StartServer()
    {
        const QString why = PrivatePrintServer::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << "no print server of the test's own can run here: " << why.toStdString();
        QString error;
        ASSERT_TRUE(m_server.Start(&error)) << error.toStdString();
    }

    PrivatePrintServer m_server;
};
