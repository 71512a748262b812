#pragma once
#include "support/CNntpTestServer.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "nntp/IHostSource.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Warnings are collected; questions are answered No.
class CTableHosts : public IHostSource
{
public:
    std::optional<CHostRecord> FindHost(const std::string& host) override;
    std::map<std::string, CHostRecord> records;
};

// A data root and settings of its own, seams that record, a test server and a
// host record "127.0.0.1" pointing at it.
class NntpTestBed : public ::testing::Test
{
protected:
    NntpTestBed();
    void SetTimeouts(int connect, int receive, int retries);
    std::vector<std::string> LogLines() const;
    bool Logged(const std::string& line) const;
    CHostRecord& Host() { return hosts.records["127.0.0.1"]; }
    // How many commands the test server received that begin with prefix.
    size_t CountPrefix(const std::string& prefix) const;

    CTempDir dir{CTempDir::MakeCurrent | CTempDir::OwnSettings};
    CQueueSink sink;
    CRecordingPrompt prompt;
    CScopedSeams seams{&sink, &prompt};
    CNntpTestServer server;
    CTableHosts hosts;
};
