/*
 * Creates the news databases and the data root's catalogue, and adds the list indexes to files
 * made before those indexes existed. CreateDatabase builds a file under a unique temporary name
 * next to the target, runs the schema and both index scripts, and only then links the file into
 * place. EnsureDataRoot creates the template this way when it is missing, and gives the catalogue
 * a copy of it. Both publishing paths go through a hard link, so an existing file is never
 * overwritten and a concurrent creator that finishes first keeps its file.
 */
#include "db/CNewsSchema.h"

#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/SqliteError.h"

#include <atomic>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Text columns that statements compare carry NOCASE, as text comparison in the
// original engine ignores case. AUTOINCREMENT: an id is never reused, so a stale
// CategoryID of a deleted category never points at a new one.
// Created in WAL mode, so copies open without rewriting their header.
const char* const SchemaStatements = R"SQL(
PRAGMA journal_mode=WAL;
BEGIN;
CREATE TABLE Host (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Host TEXT COLLATE NOCASE,
  UserID TEXT,
  Password TEXT,
  RasEntry TEXT,
  RasUserID TEXT,
  RasPassword TEXT,
  Port INTEGER NOT NULL DEFAULT 119,
  TlsMode TEXT NOT NULL DEFAULT 'none',
  TrustedCertificate TEXT
) STRICT;
CREATE TABLE Category (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  ServerID INTEGER NOT NULL DEFAULT 0,
  Category TEXT COLLATE NOCASE,
  AutoExpire INTEGER NOT NULL DEFAULT 0,
  Expiration INTEGER NOT NULL DEFAULT 0,
  AutoScan INTEGER NOT NULL DEFAULT 0,
  IncludeText TEXT,
  ExcludeText TEXT,
  IncludeSubject INTEGER NOT NULL DEFAULT 0,
  IncludeBody INTEGER NOT NULL DEFAULT 0,
  ExcludeSubject INTEGER NOT NULL DEFAULT 0,
  ExcludeBody INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE TABLE news (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  ServerID INTEGER NOT NULL DEFAULT 0,
  News_Group TEXT COLLATE NOCASE,
  subscribed INTEGER NOT NULL DEFAULT 0,
  CategoryID INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE INDEX news_ServerID_News_Group ON news (ServerID, News_Group);
CREATE TABLE Article (
  ArticleID INTEGER PRIMARY KEY,
  Subject TEXT COLLATE NOCASE,
  Re INTEGER NOT NULL DEFAULT 0,
  Sender TEXT,
  SenderEMail TEXT,
  Distribution TEXT,
  [References] TEXT,
  MessageID TEXT,
  LineCount INTEGER,
  ArticleDate TEXT,
  Attachment TEXT,
  MHT INTEGER NOT NULL DEFAULT 0,
  MultiPart INTEGER NOT NULL DEFAULT 0,
  ThreadCount INTEGER NOT NULL DEFAULT 0,
  ReadTag TEXT,
  [Filter] INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE INDEX Article_Subject ON Article (Subject);
CREATE TABLE Part (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Subject TEXT COLLATE NOCASE,
  TotalCount INTEGER NOT NULL DEFAULT 0,
  ReadCount INTEGER NOT NULL DEFAULT 0,
  ZeroBased INTEGER NOT NULL DEFAULT 0,
  EncodingType TEXT,
  PostDate TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
) STRICT;
CREATE INDEX Part_Subject ON Part (Subject);
CREATE TABLE PartTree (
  PartID INTEGER NOT NULL DEFAULT 0,
  FileIndex INTEGER NOT NULL DEFAULT 0,
  FileName TEXT
) STRICT;
CREATE INDEX PartTree_PartID ON PartTree (PartID);
COMMIT;
)SQL";

// The header list pages each of its six orders through an index on the column as
// it shows it (the expressions match the header list's columns).
const char* const ArticleListIndexStatements = R"SQL(
CREATE INDEX IF NOT EXISTS Article_ListReadTag ON Article (ifnull(ReadTag, ''));
CREATE INDEX IF NOT EXISTS Article_ListDate ON Article (ifnull(ArticleDate, ''));
CREATE INDEX IF NOT EXISTS Article_ListSubject ON Article
  ((CASE WHEN Re THEN '  Re: ' ELSE '' END || ifnull(Subject, '')) COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS Article_ListSender ON Article
  (ifnull(Sender, '') || ' <' || ifnull(SenderEMail, '') || '>');
CREATE INDEX IF NOT EXISTS Article_ListThreadCount ON Article (ThreadCount);
)SQL";

// The picker's subscribed-only pages: without it each page reads every newsgroup
// row of the server to find the few subscribed ones.
const char* const NewsgroupListIndexStatements = R"SQL(
CREATE INDEX IF NOT EXISTS news_Subscribed ON news (ServerID, News_Group) WHERE subscribed = 1;
)SQL";

std::string UniqueSibling(const std::string& path)
{
    // The process id and a per-process counter keep concurrent builders, in this process or
    // others, from sharing a temporary name.
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Moves a finished file into place without ever replacing an existing one.
bool PublishWithoutReplacing(const std::string& finished, const std::string& target)
{
    // link fails when target already exists, so the first file published wins. The temporary name
    // is removed either way, leaving target as the only name of the finished data.
    const bool linked = ::link(finished.c_str(), target.c_str()) == 0;
    ::unlink(finished.c_str());
    return linked;
}
} // namespace

bool CNewsSchema::EnsureArticleListIndexes(sqlite3* db)
{
    // IF NOT EXISTS makes this a no-op on a file that already has the indexes; the result is false
    // when the script fails, for example on a read-only file.
    return sqlite3_exec(db, ArticleListIndexStatements, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CNewsSchema::EnsureNewsgroupListIndex(sqlite3* db)
{
    return sqlite3_exec(db, NewsgroupListIndexStatements, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string CNewsSchema::CataloguePath(const std::string& dataRoot)
{
    return JoinPath(dataRoot, CatalogueName);
}

std::string CNewsSchema::TemplatePath(const std::string& dataRoot)
{
    return JoinPath({dataRoot, TemplateFolder, CatalogueName});
}

void CNewsSchema::CreateDatabase(const std::string& path)
{
    // The file is built apart from path, so nothing ever opens a half-made schema under the real
    // name; the unlink clears a leftover with the same name.
    const std::string building = UniqueSibling(path);
    ::unlink(building.c_str());
    ConfigureSqliteOnce();
    sqlite3* db = nullptr;
    // Only the temporary is opened with create; path itself is never opened here.
    int rc = sqlite3_open_v2(building.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, SchemaStatements, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, ArticleListIndexStatements, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, NewsgroupListIndexStatements, nullptr, nullptr, nullptr);
    // On any failure the half-built temporary is closed and deleted before the error is raised;
    // closing a null handle does nothing in SQLite.
    if (rc != SQLITE_OK)
    {
        const CComError error = MakeSqliteError(db, rc);
        sqlite3_close_v2(db);
        ::unlink(building.c_str());
        RaiseDatabaseError(error);
    }
    sqlite3_close_v2(db);
    // False here means the link failed, for example because path already existed; the built file
    // is gone either way.
    if (!PublishWithoutReplacing(building, path))
        RaiseError("Failed to create " + path);
}

void CNewsSchema::EnsureDataRoot(const std::string& dataRoot)
{
    const std::string templatePath = TemplatePath(dataRoot);
    if (!FileExists(templatePath))
    {
        std::error_code ignored;
        fs::create_directories(FolderOf(templatePath), ignored);
        // Errors from create_directories are ignored. This second check lets a template made
        // meanwhile by another creator stand without a second build.
        if (!FileExists(templatePath))
            CreateDatabase(templatePath);
    }
    const std::string catalogue = CataloguePath(dataRoot);
    // The catalogue is a copy of the template, not a fresh build. A failed copy is accepted when
    // the catalogue appeared meanwhile.
    if (!FileExists(catalogue) && !CopyTemplate(templatePath, catalogue) && !FileExists(catalogue))
        RaiseError("Failed to create " + catalogue);
}

bool CNewsSchema::CopyTemplate(const std::string& templatePath, const std::string& target)
{
    const std::string building = UniqueSibling(target);
    std::error_code error;
    fs::remove(building, error);
    // With copy_options::none the copy fails if building exists, which the remove above prevents;
    // on failure the partial copy is removed and false returned.
    if (!fs::copy_file(templatePath, building, fs::copy_options::none, error))
    {
        fs::remove(building, error);
        return false;
    }
    return PublishWithoutReplacing(building, target);
}
