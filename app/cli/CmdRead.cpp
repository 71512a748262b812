// tarnwick-cli articles | mark | search, and show --text: reading a newsgroup's
// header list in the terminal, over the same article queries as the desktop's list.
#include "app/cli/CmdRead.h"

#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CCustomException.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CArticleSearch.h"
#include "db/CArticleTable.h"
#include "text/CArticlePlainText.h"
#include "text/CArticleRenderer.h"
#include "text/CEncodedWords.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

namespace
{
const char* const kArticlesUsage =
    "  articles HOST GROUP [--unread|--read|--found] [--sort COLUMN [--desc]] [--limit N] [--batch]\n"
    "      the header list: number, date, read mark, thread size, subject, sender; newest first\n"
    "      unless sorted (COLUMN: number, date, subject, sender, thread, read); --found lists\n"
    "      the last search's result; --batch reads the autoscan's database, not the on-line one";
const char* const kMarkUsage = "  mark HOST GROUP NUMBER... --read|--unread [--batch]";
const char* const kSearchUsage =
    "  search HOST GROUP TEXT [--and|--or] [--subject|--sender|--message] [--phrase] [--match-case]\n"
    "         [--batch]\n"
    "      flag the articles whose subject (the default), sender or stored body contain every\n"
    "      word of TEXT (--and, the default) or any (--or), and list them";

// Rows fetched from the list at a time.
constexpr int PageRows = 200;

struct SColumnName
{
    const char* name;
    int column;
};
// "author" is a second name for the sender column. SortColumn scans this table in order and takes
// the first match.
const SColumnName ColumnNames[] = {
    {"number", CArticleTable::ColArticleID},  {"date", CArticleTable::ColArticleDate},
    {"subject", CArticleTable::ColSubject},   {"sender", CArticleTable::ColSenderInfo},
    {"author", CArticleTable::ColSenderInfo}, {"thread", CArticleTable::ColThreadCount},
    {"read", CArticleTable::ColReadTag},
};

int Mode(CCliArgs& args)
{
    // On-line (1) is the default; --batch selects the autoscan's database (0).
    return args.Flag("--batch") ? 0 : 1;
}

// The newsgroup's article database of the mode (1 on-line, 0 batch), with its list queries.
std::unique_ptr<CArticleTable> OpenTable(const std::string& host, const std::string& newsgroup, int mode)
{
    // The server is checked in the catalogue before the newsgroup's own database path is looked
    // up.
    PrepareDataRoot();
    CAfxDataAccessNNTP catalogue;
    RequireServerId(catalogue, host);
    CAfxDataAccessNNTP articles(host, newsgroup, mode);
    return std::make_unique<CArticleTable>(articles.ArticleDatabasePath());
}

long long NumberArgument(const std::string& text)
{
    // Only plain digits are allowed, at most 18 of them, so std::stoll cannot overflow:
    // 999999999999999999 is below the long long maximum. "-1", "+5" and "1e3" are rejected.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw CCliUsageError("NUMBER is an article number: " + text + " is not");
    return std::stoll(text);
}

CArticleTable::EDisplay DisplayOption(CCliArgs& args)
{
    const bool unread = args.Flag("--unread");
    const bool read = args.Flag("--read");
    const bool found = args.Flag("--found");
    // Adding the bools counts how many of the flags were given.
    if (unread + read + found > 1)
        throw CCliUsageError("--unread, --read and --found exclude each other");
    // With none of the flags, every article is listed.
    return unread  ? CArticleTable::DisplayUnread
           : read  ? CArticleTable::DisplayRead
           : found ? CArticleTable::DisplaySearchResult
                   : CArticleTable::DisplayAll;
}

int SortColumn(const std::string& name)
{
    for (const SColumnName& entry : ColumnNames)
        if (name == entry.name)
            return entry.column;
    // Reached only when no entry matches, e.g. "--sort size".
    throw CCliUsageError("--sort takes number, date, subject, sender, thread or read, not " + name);
}

void PrintRow(const CArticleRow& row)
{
    // Subjects and senders are stored raw; the list shows them decoded, as here.
    std::string subject = CEncodedWords::DecodeHeaderValue(row.subject);
    // Leading blanks are removed. For an all-blank subject find_first_not_of gives npos, which min
    // clamps to size, so the whole string is erased.
    subject.erase(0, std::min(subject.find_first_not_of(' '), subject.size()));
    const std::string sender = CEncodedWords::DecodeHeaderValue(row.senderInfo);
    // The number is right-aligned in 8 columns, the date left-aligned in 19 and the thread count
    // right-aligned in 6. Subject and sender pass through TerminalText.
    std::printf("%8lld  %-19s  %-6s  %6d  %s  %s\n", static_cast<long long>(row.articleId),
                row.articleDate.c_str(), row.IsRead() ? "read" : "unread", row.threadCount,
                TerminalText(subject).c_str(), TerminalText(sender).c_str());
}

// Rows of the current display and order through the list's paged reads, at most limit (0: all).
int64_t PrintRows(CArticleTable& table, int64_t limit)
{
    std::printf("%8s  %-19s  %-6s  %6s  %s  %s\n", "NUMBER", "DATE", "READ", "THREAD", "SUBJECT", "SENDER");
    int64_t printed = 0;
    // With limit 0 the loop ends only on a short page. With limit 450 it asks for 200, 200 and
    // then 50 rows, and stops when printed reaches 450.
    for (int64_t position = 0; limit == 0 || printed < limit; position += PageRows)
    {
        const int rows =
            limit == 0 ? PageRows : static_cast<int>(std::min<int64_t>(PageRows, limit - printed));
        const std::vector<CArticleRow> page = table.Page(position, rows);
        for (const CArticleRow& row : page)
            PrintRow(row);
        printed += static_cast<int64_t>(page.size());
        // A page shorter than requested means the list is exhausted. An exactly full last page
        // costs one more empty read.
        if (static_cast<int>(page.size()) < rows)
            break;
    }
    return printed;
}

int Articles(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string newsgroup = args.Next("GROUP");
    const CArticleTable::EDisplay display = DisplayOption(args);
    const std::optional<std::string> sort = args.Option("--sort");
    const bool descending = args.Flag("--desc");
    // 0 stands for no limit, which is why --limit 0 is refused below.
    int64_t limit = 0; // every row
    if (auto text = args.Option("--limit"))
    {
        limit = NumberArgument(*text);
        if (limit == 0)
            throw CCliUsageError("--limit needs a number above 0");
    }
    const int mode = Mode(args);
    args.ExpectEnd();
    // Checked after all options are read, so the order of --desc and --sort on the line does not
    // matter.
    if (descending && !sort)
        throw CCliUsageError("--desc goes with --sort");
    std::unique_ptr<CArticleTable> table = OpenTable(host, newsgroup, mode);
    table->SetDisplay(display);
    if (sort)
        table->Sort(SortColumn(*sort), descending);
    PrintRows(*table, limit);
    return 0;
}

// Writes the read state, waiting a while for another writer (an autoscan) to let go.
void WriteReadState(CArticleTable& table, const std::vector<int64_t>& ids, bool read)
{
    // The first attempt is the write itself. After that, up to 50 Flush retries 100 ms apart give
    // roughly five seconds before the error is raised.
    if (table.SetReadState(ids, read))
        return;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (table.Flush())
            return;
    }
    RaiseError("The read marks could not be written: another program keeps the newsgroup's database busy.");
}

int Mark(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string newsgroup = args.Next("GROUP");
    const bool read = args.Flag("--read");
    const bool unread = args.Flag("--unread");
    // read == unread catches both "neither flag" and "both flags".
    if (read == unread)
        throw CCliUsageError("mark needs one of --read and --unread");
    const int mode = Mode(args);
    std::vector<int64_t> ids;
    for (const std::string& number : args.Rest())
        ids.push_back(NumberArgument(number));
    if (ids.empty())
        throw CCliUsageError("missing NUMBER");
    std::unique_ptr<CArticleTable> table = OpenTable(host, newsgroup, mode);
    // Every number is looked up before any is written, so one unknown number leaves every mark
    // unchanged.
    for (int64_t id : ids)
    {
        CArticleRow row;
        if (!table->Row(id, row))
            RaiseError("There is no article " + std::to_string(id) + " in " + newsgroup + " of " + host +
                       ".");
    }
    WriteReadState(*table, ids, read);
    return 0;
}

CFilterCondition::EField SearchField(CCliArgs& args)
{
    const bool subject = args.Flag("--subject");
    const bool sender = args.Flag("--sender");
    const bool message = args.Flag("--message");
    if (subject + sender + message > 1)
        throw CCliUsageError("--subject, --sender and --message exclude each other");
    // At most one flag can be set here; with none, the search is on the subject.
    return sender    ? CFilterCondition::Sender
           : message ? CFilterCondition::Message
                     : CFilterCondition::Subject;
}

int Search(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string newsgroup = args.Next("GROUP");
    // all is used only in the exclusion check below; the condition takes any, and --and is the
    // default.
    const bool all = args.Flag("--and");
    const bool any = args.Flag("--or");
    if (all && any)
        throw CCliUsageError("--and and --or exclude each other");
    const CFilterCondition::EField field = SearchField(args);
    const bool phrase = args.Flag("--phrase");
    const bool matchCase = args.Flag("--match-case");
    const int mode = Mode(args);
    const std::vector<std::string> words = args.Rest();
    if (words.empty())
        throw CCliUsageError("missing TEXT");
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    std::unique_ptr<CArticleTable> table = OpenTable(host, newsgroup, mode);
    const CFilterCondition condition(text, any, field, phrase, matchCase);
    // Nothing sets this flag, so the search always runs to its end.
    std::atomic<bool> stop{false};
    const int found = CArticleSearch(*table, host, newsgroup).Run(condition, stop);
    // The result is listed through the search-result display, the same display as "articles
    // --found".
    table->SetDisplay(CArticleTable::DisplaySearchResult);
    PrintRows(*table, 0);
    std::printf("%d item(s) found\n", found);
    return 0;
}

CCliRegistrar g_articles("articles", kArticlesUsage, Articles);
CCliRegistrar g_mark("mark", kMarkUsage, Mark);
CCliRegistrar g_search("search", kSearchUsage, Search);
} // namespace

std::string TerminalText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls come as UTF-8 pairs C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
        {
            out += '?';
            ++i;
        }
        else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            out += '?';
        else
            out += static_cast<char>(c);
    }
    return out;
}

int PrintArticleText(const std::string& host, const std::string& newsgroup, long long number, int mode)
{
    const std::string stored = CArticleRenderer::ReadStoredArticle(host, newsgroup, std::to_string(number));
    // An empty result is taken to mean the article is not stored; the error comes before any table
    // is opened.
    if (stored.empty())
        RaiseError("Article " + std::to_string(number) + " of " + newsgroup + " is not stored.");
    std::fputs(TerminalText(CArticlePlainText::Render(stored)).c_str(), stdout);
    // The table is opened only after the text is printed. The read mark is written only when the
    // article has a row in that mode's database.
    std::unique_ptr<CArticleTable> table = OpenTable(host, newsgroup, mode);
    CArticleRow row;
    if (table->Row(number, row))
        WriteReadState(*table, {number}, true);
    return 0;
}
