#pragma once
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/IPrompt.h"
#include "db/CNewsSchema.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Records every box the code under test shows.
class CRecordingPrompt : public IPrompt
{
public:
    void Warning(const std::string& text) override { texts.push_back(text); }
    EAnswer Ask(const std::string& text, const std::string&, EButtons) override
    {
        texts.push_back(text);
        return EAnswer::Ok;
    }
    std::vector<std::string> texts;
};

// A fresh data root (the current directory) with its own settings, the catalogue
// and the template, and seams that record what is shown.
class DbTest : public ::testing::Test
{
protected:
    DbTest() : m_dir(CTempDir::MakeCurrent | CTempDir::OwnSettings), m_seams(&m_sink, &m_prompt)
    {
        CNewsSchema::EnsureDataRoot(Root());
    }
    const std::string& Root() const { return m_dir.Path(); }
    std::string Path(const std::string& relative) const { return m_dir / relative; }

    CTempDir m_dir;
    CQueueSink m_sink;
    CRecordingPrompt m_prompt;
    CScopedSeams m_seams;
};
