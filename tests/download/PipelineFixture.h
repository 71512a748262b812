/*
 * Gives each pipeline test a fresh data root as its current directory. That root holds a catalogue
 * with one host, one newsgroup subscribed under a "Scan" category, and the group's Detach folder,
 * with TEMP pointed at the root's tmp folder. The corpus of article files is built once per suite
 * by a Python script and shared by every test. Tests copy corpus articles to numbered paths in the
 * group folder, run ProcessArticlesEx on those numbers, and then read logs, Detach contents or
 * database columns.
 */
#pragma once
#include "core/CControlFlags.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "download/CDownloadEx.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A data root with the catalogue, one subscribed newsgroup and its folders, the
// seams recorded, and the corpus of article files made by real encoders.
class PipelineFixture : public ::testing::Test
{
public:
    static constexpr const char* kHost = "news.example";
    static constexpr const char* kGroup = "alt.test";

    static void SetUpTestSuite()
    {
        s_corpus = std::make_unique<CTempDir>();
        // TW_SOURCE_DIR must be defined at build time; any nonzero exit status of the script fails
        // the suite setup.
        const std::string script = std::string(TW_SOURCE_DIR) + "/tests/download/make_pipeline_articles.py";
        const std::string python = FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        ASSERT_EQ(std::system((python + " " + script + " " + s_corpus->Path()).c_str()), 0);
    }
    static void TearDownTestSuite() { s_corpus.reset(); }

protected:
    // m_seams receives the addresses of m_sink and m_prompt, which are declared before it and so
    // are already constructed.
    PipelineFixture() : m_root(CTempDir::MakeCurrent | CTempDir::OwnSettings), m_seams(&m_sink, &m_prompt)
    {
        // The previous TEMP value, or its absence, is saved so the destructor can restore the
        // environment for later tests.
        const char* previous = std::getenv("TEMP");
        m_hadTemp = previous != nullptr;
        if (previous)
            m_previousTemp = previous;
        std::filesystem::create_directories(m_root / "tmp");
        ::setenv("TEMP", (m_root / "tmp").c_str(), 1);
        m_flags.Publish();
        CNewsSchema::EnsureDataRoot(m_root.Path());
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({kHost, "", "", "Default", "", ""});
        // GetHostID fills id through its reference argument, and the newsgroup is then added under
        // that host id.
        int id = 0;
        catalogue.GetHostID(kHost, id);
        catalogue.AddNewsgroup(id, kGroup);
        CCategoryOptions options;
        options.name = "Scan";
        options.expiration = 30;
        catalogue.AddCategory(kHost, options);
        catalogue.Subscribe("Scan", kHost, kGroup);
        // Detach must exist, because DetachFiles iterates it and
        // std::filesystem::directory_iterator throws on a missing directory.
        std::filesystem::create_directories(Detach());
    }
    ~PipelineFixture() override
    {
        if (m_hadTemp)
            ::setenv("TEMP", m_previousTemp.c_str(), 1);
        else
            ::unsetenv("TEMP");
    }

    std::string Group() const { return m_root / (std::string(kHost) + "/" + kGroup); }
    std::string Detach() const { return Group() + "/Detach"; }
    std::string Article(const std::string& number) const { return Group() + "/" + number; }
    static std::string Corpus(const std::string& name) { return s_corpus->Path() + "/" + name; }
    static std::string Payload(const std::string& name)
    {
        return CTempDir::ReadFile(Corpus(name + ".payload"));
    }

    // Puts a corpus article where the fetch would have written article n.
    void Deliver(const std::string& fixture, const std::string& number)
    {
        // overwrite_existing lets a test deliver to the same article number more than once.
        std::filesystem::copy_file(Corpus(fixture), Article(number),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void DeliverText(const std::string& text, const std::string& number)
    {
        CTempDir::WriteFile(Article(number), text);
    }

    void Run(const std::vector<std::string>& numbers, int mode = 0)
    {
        CDownloadEx(CEngineContext::Installed())
            .ProcessArticlesEx(kHost, kGroup, mode, Group(), Detach(), numbers);
    }
    void SetFilter(bool includeSubject, const std::string& includeText, bool excludeBody = false,
                   const std::string& excludeText = "")
    {
        CAfxDataAccessNNTP catalogue;
        // The stored category is read first, so only the four filter fields change and the rest,
        // such as the expiration, are kept.
        CCategoryOptions options;
        catalogue.GetCategory(kHost, "Scan", options);
        options.name = "Scan";
        options.includeSubject = includeSubject;
        options.includeText = includeText;
        options.excludeBody = excludeBody;
        options.excludeText = excludeText;
        catalogue.UpdateCategory(kHost, "Scan", options);
    }

    std::vector<std::string> Logs() const { return m_sink.Texts(Msg::UWM_LOG_MESSAGE); }
    std::string EventLog() const
    {
        // A missing Event.log gives an empty string.
        return FileExists(m_root / "Event.log") ? CTempDir::ReadFile(m_root / "Event.log") : std::string();
    }
    std::vector<std::string> DetachFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Detach()))
            names.push_back(entry.path().filename().string());
        // Sorted because the order of directory iteration is unspecified.
        std::sort(names.begin(), names.end());
        return names;
    }
    // One column of the article database, every row in the order of the statement.
    std::vector<std::string> Column(const std::string& statement, const std::string& column, int mode = 0)
    {
        CAfxDataAccessNNTP store(kHost, kGroup, mode);
        store.Query(statement);
        std::vector<std::string> values;
        // Rows are read until AtEnd, and the recordset is closed before the values are returned.
        for (; !store.AtEnd(); store.Recordset().MoveNext())
            values.push_back(store.Recordset().GetString(column));
        store.CloseRecordset();
        return values;
    }

    // The inline static member needs no separate definition outside the class. TearDownTestSuite
    // resets it after the suite's last test.
    static inline std::unique_ptr<CTempDir> s_corpus;
    CTempDir m_root;
    CControlFlags m_flags;
    CQueueSink m_sink;
    CRecordingPrompt m_prompt;
    CScopedSeams m_seams;
    bool m_hadTemp = false;
    std::string m_previousTemp;
};
