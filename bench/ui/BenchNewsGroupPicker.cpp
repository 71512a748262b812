// The newsgroup picker over a server list of 300,000 names, as a user meets it:
// opening the dialog, a filter typed and searched (common, rare and absent
// words), "Display All", the subscribed-only toggle and scrolling far down.
// Beside it, in the same run, a list widget filled with every name and filtered
// by hiding rows (how a picker without paging works). Prints one line per step.
#include "bench/support/ProcessMemory.h"
#include "core/FileOps.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"
#include "ui/CNewsGroupListModel.h"
#include "ui/CSubscribeNewsGroupDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int Names = 300000;
const char* const Host = "news.example.org";

// The host is added and its id read back through the catalogue object, and the names are then
// inserted directly in one transaction. The ".g" + i suffix makes every name unique. Every 1000th
// name is subscribed, which gives 300 of them (i = 0, 1000, …, 299,000). For example, hierarchy r
// % 11 and words (r >> 4) % 14 and (r >> 8) % 14 give names like "sci.astro.games.g42".
void Fill()
{
    CAfxDataAccessNNTP catalogue;
    catalogue.AddHost({Host, "", "", "Default", "", ""});
    int serverId = 0;
    catalogue.GetHostID(Host, serverId);
    const char* const hierarchies[] = {"alt",  "comp", "rec", "sci", "soc", "misc",
                                       "news", "talk", "de",  "fr",  "uk"};
    const char* const words[] = {"binaries", "pictures", "music", "lang",    "os",
                                 "games",    "sport",    "test",  "discuss", "answers",
                                 "sources",  "hardware", "astro", "history"};
    std::mt19937 random(7);
    CADODatabase database;
    database.Open(CNewsSchema::CataloguePath(GetDataRoot()));
    CDbTransaction transaction(database);
    for (int i = 0; i < Names; ++i)
    {
        const unsigned r = random();
        const std::string name = std::string(hierarchies[r % 11]) + "." + words[(r >> 4) % 14] + "." +
                                 words[(r >> 8) % 14] + ".g" + std::to_string(i);
        database.Execute("INSERT INTO news (ServerID, News_Group, subscribed) VALUES (?, ?, ?)",
                         {serverId, name, i % 1000 == 0});
    }
    transaction.Commit();
}

// Time until the window has painted what the step changed.
double Step(const char* what, const std::function<void()>& action, QWidget& window)
{
    QElapsedTimer timer;
    timer.start();
    action();
    window.repaint();
    QApplication::processEvents();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("%-44s %9.1f ms   rss %6.1f MB\n", what, ms,
                static_cast<double>(ProcessMemoryKb("VmRSS")) / 1024);
    return ms;
}

void Picker()
{
    // During the open step the dialog does not exist yet, so an empty holder widget serves as the
    // repaint target.
    std::unique_ptr<CSubscribeNewsGroupDlg> dialog;
    QWidget holder;
    Step(
        "picker: open (first page shown)",
        [&]
        {
            dialog = std::make_unique<CSubscribeNewsGroupDlg>(nullptr, Host);
            dialog->show();
        },
        holder);
    // The button is found by its object name; findChild gives null if no child has that name.
    auto* search = dialog->findChild<QPushButton*>(QStringLiteral("search"));
    // These are common, rare and absent filters. The count printed after each is what the model
    // reports as its total for that filter.
    for (const char* filter : {"binaries", "sci.astro", "g29999", "no-such-name"})
    {
        const std::string what = std::string("picker: filter \"") + filter + "\"";
        Step(
            what.c_str(),
            [&]
            {
                dialog->FilterEdit()->setText(QString::fromLatin1(filter));
                search->click();
            },
            *dialog);
        std::printf("%-44s %9lld names\n", "", static_cast<long long>(dialog->Model()->TotalCount()));
    }
    Step(
        "picker: Display All",
        [&] { dialog->findChild<QPushButton*>(QStringLiteral("displayAll"))->click(); }, *dialog);
    Step(
        "picker: subscribed only", [&] { dialog->SubscribedToggle()->click(); }, *dialog);
    Step(
        "picker: all again", [&] { dialog->SubscribedToggle()->click(); }, *dialog);
    // Each pass sets the bar to its current maximum and lets events run. If rows are added
    // meanwhile, the maximum grows and the next pass goes further; the rows read are printed
    // afterwards.
    QScrollBar* bar = dialog->Grid()->verticalScrollBar();
    Step(
        "picker: scroll down 50 pages",
        [&]
        {
            for (int i = 0; i < 50; ++i)
            {
                bar->setValue(bar->maximum());
                QApplication::processEvents();
            }
        },
        *dialog);
    std::printf("%-44s %9d rows read\n", "", dialog->Model()->rowCount());
}

// Every name in a list widget, filtered by hiding the rows that do not match.
void FilledListWidget()
{
    std::unique_ptr<QListWidget> list;
    QWidget holder;
    Step(
        "list widget: open (every name read and added)",
        [&]
        {
            list = std::make_unique<QListWidget>();
            list->setSortingEnabled(true);
            for (const std::string& name : CAfxDataAccessNNTP().ListNewsgroups(Host))
                new QListWidgetItem(QString::fromStdString(name), list.get());
            list->resize(500, 500);
            list->show();
        },
        holder);
    for (const char* filter : {"binaries", "sci.astro", "g29999", "no-such-name"})
    {
        const std::string what = std::string("list widget: filter \"") + filter + "\"";
        Step(
            what.c_str(),
            [&]
            {
                // QString::contains is case-sensitive by default, so a row stays shown only if its
                // text contains the filter with the same case.
                for (int i = 0; i < list->count(); ++i)
                    list->item(i)->setHidden(!list->item(i)->text().contains(QLatin1String(filter)));
            },
            *list);
    }
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::string folder = (fs::temp_directory_path() / "tw-bench-picker-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    fs::current_path(folder);
    ::setenv("TARNWICK_CONFIG_DIR", (folder + "/config").c_str(), 1);
    CNewsSchema::EnsureDataRoot(folder);
    std::printf("filling %d newsgroup names...\n", Names);
    // elapsed() gives milliseconds, which are printed as they are.
    QElapsedTimer fill;
    fill.start();
    Fill();
    std::printf("%-44s %9.1f ms\n", "catalogue filled (one transaction)",
                static_cast<double>(fill.elapsed()));
    // The picker runs before the list widget, so the peak printed at the end covers both along
    // with filling.
    Picker();
    FilledListWidget();
    std::printf("peak rss %.1f MB\n", static_cast<double>(ProcessMemoryKb("VmHWM")) / 1024);
    // The process leaves the folder before deleting it.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
