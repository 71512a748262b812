/*
 * Gathers the Article row changes SQLite reports on one connection and hands them to a listener as
 * one batch per committed transaction. The update hook feeds Record, which merges inserts into
 * number ranges, caps updated rows and counts deletes. The rollback hook drops that state, and the
 * WAL hook runs after each commit, delivers the batch and does the checkpointing. Notify flushes
 * what is pending before sending an event of its own.
 */
#include "db/CArticleChangeRecorder.h"

#include <algorithm>
#include <sqlite3.h>
#include <strings.h>

namespace
{
// SQLite's own automatic checkpoint threshold; our commit hook takes its place.
constexpr int CheckpointPages = 1000;
} // namespace

CArticleChangeRecorder::CArticleChangeRecorder(sqlite3* db, std::string database,
                                               std::shared_ptr<IArticleListener> listener, std::string host,
                                               std::string newsgroup)
    : m_db(db), m_database(std::move(database)), m_listener(std::move(listener)), m_host(std::move(host)),
      m_newsgroup(std::move(newsgroup))
{
    // Each hook receives this as its context, so the recorder must stay alive while they are
    // installed.
    sqlite3_update_hook(m_db, &CArticleChangeRecorder::OnUpdate, this);
    sqlite3_rollback_hook(m_db, &CArticleChangeRecorder::OnRollback, this);
    sqlite3_wal_hook(m_db, &CArticleChangeRecorder::OnWalCommit, this);
}

CArticleChangeRecorder::~CArticleChangeRecorder()
{
    sqlite3_update_hook(m_db, nullptr, nullptr);
    sqlite3_rollback_hook(m_db, nullptr, nullptr);
    // Setting the automatic checkpoint installs SQLite's own WAL hook in place of OnWalCommit,
    // restoring its default threshold.
    sqlite3_wal_autocheckpoint(m_db, CheckpointPages);
}

void CArticleChangeRecorder::OnUpdate(void* self, int operation, const char*, const char* table,
                                      long long rowId)
{
    // Only the Article table counts, matched ignoring case; changes to other tables are dropped.
    if (strcasecmp(table, "Article") == 0)
        static_cast<CArticleChangeRecorder*>(self)->Record(operation, rowId);
}

void CArticleChangeRecorder::OnRollback(void* self)
{
    auto* recorder = static_cast<CArticleChangeRecorder*>(self);
    recorder->m_added.clear();
    recorder->m_changed.clear();
    recorder->m_tooManyChanged = false;
    recorder->m_deleted = 0;
}

int CArticleChangeRecorder::OnWalCommit(void* self, sqlite3* db, const char* database, int pages)
{
    // Called once the commit is in the log and its write lock is released, so a
    // reader that acts on the events sees the rows.
    static_cast<CArticleChangeRecorder*>(self)->Deliver();
    // Once the log holds at least CheckpointPages pages, a checkpoint runs after the commit, as
    // SQLite would do by default.
    if (pages >= CheckpointPages)
        sqlite3_wal_checkpoint(db, database);
    return SQLITE_OK;
}

void CArticleChangeRecorder::Record(int operation, int64_t rowId)
{
    switch (operation)
    {
    case SQLITE_INSERT:
        // Consecutive numbers extend the last range: inserts 5, 6, 7 then 10 give (5,7) and
        // (10,10).
        if (!m_added.empty() && m_added.back().second + 1 == rowId)
            m_added.back().second = rowId;
        else
            m_added.emplace_back(rowId, rowId);
        break;
    case SQLITE_UPDATE:
        // Past MaxChangedRows only the flag is kept, which bounds memory for a mass update.
        if (m_changed.size() < MaxChangedRows)
            m_changed.push_back(rowId);
        else
            m_tooManyChanged = true;
        break;
    case SQLITE_DELETE:
        ++m_deleted;
        break;
    default:
        break;
    }
}

CArticleEvent CArticleChangeRecorder::Event(CArticleEvent::EKind kind) const
{
    CArticleEvent event;
    event.kind = kind;
    event.database = m_database;
    event.host = m_host;
    event.newsgroup = m_newsgroup;
    return event;
}

void CArticleChangeRecorder::Deliver()
{
    CArticleEvents batch;
    if (m_deleted > 0)
    {
        CArticleEvent event = Event(CArticleEvent::EKind::Expired);
        // For Expired, first carries the number of deleted rows, not an article number.
        event.first = m_deleted;
        batch.push_back(std::move(event));
    }
    for (const auto& [first, last] : m_added)
    {
        CArticleEvent event = Event(CArticleEvent::EKind::Added);
        event.first = first;
        event.last = last;
        batch.push_back(std::move(event));
    }
    if (!m_changed.empty() || m_tooManyChanged)
    {
        CArticleEvent event = Event(CArticleEvent::EKind::Changed);
        // Sorted and deduplicated, since one row may be updated several times in a transaction.
        std::sort(m_changed.begin(), m_changed.end());
        m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
        if (!m_tooManyChanged)
            event.articles = std::move(m_changed);
        batch.push_back(std::move(event));
    }
    // The state is reset before the listener runs, and clear also leaves the moved-from vector
    // empty, so the next transaction starts from nothing.
    OnRollback(this);
    if (!batch.empty())
        m_listener->OnArticleEvents(batch);
}

void CArticleChangeRecorder::Notify(CArticleEvent::EKind kind)
{
    Deliver();
    // Pending changes go out first, so the listener sees them before this event.
    m_listener->OnArticleEvents({Event(kind)});
}
