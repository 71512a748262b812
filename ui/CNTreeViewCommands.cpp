// The server tree's catalogue commands.
#include "core/CDirectoryInfo.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "db/CNewsgroupListTable.h"
#include "nntp/CCatalogueHosts.h"
#include "nntp/CGroupNNTP.h"
#include "nntp/CNNTPHeader.h"
#include "ui/CAbortDownload.h"
#include "ui/CAddServer.h"
#include "ui/CNTreeView.h"
#include "ui/CQtPrompt.h"
#include "ui/CSubscribeNewsGroupDlg.h"
#include "ui/CUpdateCategorySheet.h"

#include <QApplication>
#include <QMessageBox>

namespace
{
QStringList ToQt(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

// The wait cursor for the length of a scope.
class CWaitCursor
{
public:
    // Qt keeps a stack of override cursors. Each object pushes one and its destructor pops it,
    // including on early returns and exceptions.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// What a list or header worker lives in: it outlives the dialog when a cancel
// gives up waiting for it.
template <class TWorker> struct CWorkerHome
{
    // Members are initialized in declaration order, so hosts and link exist before worker is given
    // references to them. Through the shared_ptr, the worker lambda and Exec keep the whole home
    // alive for as long as either holds it.
    explicit CWorkerHome(std::shared_ptr<IAbortDialog> dialog)
        : link(std::move(dialog)), worker(hosts, *link, CEngineContext::Installed())
    {
    }
    CCatalogueHosts hosts;
    std::shared_ptr<IAbortDialog> link;
    TWorker worker;
};
} // namespace

bool CNTreeView::Confirm(const QString& text)
{
    // Only an explicit Yes confirms. No, or closing the prompt, counts as refusal.
    return CQtPrompt::ShowQuestion(this, text, QStringLiteral("Warning"), EButtons::YesNo) == EAnswer::Yes;
}

void CNTreeView::OnAddServer()
{
    CAddServer dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string host = dialog.Record().host;
    int id = 0;
    // The connection test may have taken the server out again.
    if (!CAfxDataAccessNNTP().GetHostID(host, id))
        return;
    QTreeWidgetItem* item = AddItem(Root(), ServerLevel, QString::fromStdString(host));
    setCurrentItem(item);
}

void CNTreeView::OnUpdateServer(QTreeWidgetItem* item)
{
    if (Level(item) != ServerLevel)
        return;
    CAddServer dialog(this, item->text(0));
    // The tree text is kept whatever the dialog does.
    dialog.exec();
}

void CNTreeView::OnDeleteServer(QTreeWidgetItem* item)
{
    // The server check comes first, so the prompt appears only for server items.
    if (Level(item) != ServerLevel ||
        !Confirm(QStringLiteral("All the saved articles will be permanently deleted. Are you sure?")))
        return;
    const std::string host = item->text(0).toStdString();
    CWaitCursor wait;
    const bool deleted = CFunctionHandler("CNTreeView::OnDeleteServer")
                             .Run(
                                 [&]
                                 {
                                     CAfxDataAccessNNTP().DeleteServer(host);
                                     const std::string folder = JoinPath(GetDataRoot(), host);
                                     // The folder contents are removed only when IsSafeComponent
                                     // accepts the host name as a path component and the folder
                                     // exists.
                                     if (IsSafeComponent(host) && FileExists(folder))
                                     {
                                         CDirectoryInfo info(folder);
                                         info.SetRecursive(true);
                                         info.DeleteContents(folder, true, false);
                                     }
                                 });
    // Deleting a QTreeWidgetItem removes it from the tree. That happens only when Run reports that
    // every step succeeded.
    if (deleted)
        delete item;
}

void CNTreeView::OnDownloadGroupList(QTreeWidgetItem* item)
{
    // ServerOf climbs from any level below the root, so a category or newsgroup works too.
    const QString host = ServerOf(item);
    if (host.isEmpty())
    {
        QMessageBox::information(this, QApplication::applicationName(),
                                 QStringLiteral("Invalid news server"));
        return;
    }
    InvokeNewsGroupThread(host);
}

void CNTreeView::InvokeNewsGroupThread(const QString& host)
{
    CAbortDownload dialog(QStringLiteral("Downloading a list of news groups from server..."), this);
    auto home = std::make_shared<CWorkerHome<CGroupNNTP>>(dialog.Link());
    // The host is copied into the lambda as a std::string, so the worker keeps no reference to the
    // caller's QString.
    dialog.Exec(home, home->worker.StopFlag(),
                [home, name = host.toStdString()](IAbortDialog&) { home->worker.RunWorker(name); });
}

void CNTreeView::InvokeHeaderThread(const QString& host, const QString& newsgroup, bool newOnly)
{
    {
        CAbortDownload dialog(QStringLiteral("Downloading a list of headers from server..."), this);
        auto home = std::make_shared<CWorkerHome<CNNTPHeader>>(dialog.Link());
        // The listener is attached before Exec so it receives the rows stored during the run.
        if (m_headerListener)
            home->worker.SetArticleListener(m_headerListener(host, newsgroup));
        dialog.Exec(home, home->worker.StopFlag(),
                    [home, name = host.toStdString(), group = newsgroup.toStdString(), newOnly](IAbortDialog&)
                    {
                        home->worker.GetHeaderThread(name, group, newOnly);
                        home->worker.Quit();
                    });
    }
    emit refreshRequested(host, newsgroup);
}

void CNTreeView::OnAddCategory(QTreeWidgetItem* item)
{
    if (Level(item) != ServerLevel)
        return;
    // 'A' opens the sheet for adding under this server. The stored name, not the typed text,
    // labels the new item.
    CUpdateCategorySheet sheet(this, 'A', item->text(0));
    if (sheet.exec() != QDialog::Accepted)
        return;
    QTreeWidgetItem* category = AddItem(item, CategoryLevel, sheet.StoredName());
    item->setExpanded(true);
    setCurrentItem(category);
}

void CNTreeView::OnUpdateCategory(QTreeWidgetItem* item)
{
    if (Level(item) != CategoryLevel)
        return;
    // 'U' opens the sheet for updating the named category, and the item is relabelled only on
    // acceptance.
    CUpdateCategorySheet sheet(this, 'U', ServerOf(item), item->text(0));
    if (sheet.exec() == QDialog::Accepted)
        item->setText(0, sheet.StoredName());
}

void CNTreeView::CleanGroupData(const std::string& host, const std::string& newsgroup)
{
    CAfxDataAccessNNTP().Unsubscribe(host, newsgroup);
    // Mode 1 opens news.online.mdb and mode 0 opens news.offline.mdb. Rows are deleted only from
    // files that exist.
    for (int mode : {1, 0})
    {
        CAfxDataAccessNNTP store(host, newsgroup, mode);
        const std::string file =
            JoinPath(store.NewsgroupFolder(), mode ? "news.online.mdb" : "news.offline.mdb");
        if (FileExists(file))
            store.Execute("delete from article");
    }
}

void CNTreeView::OnDeleteCategory(QTreeWidgetItem* item)
{
    if (Level(item) != CategoryLevel ||
        !Confirm(QStringLiteral(
            "All the saved articles under this category will be permanently deleted. Are you sure?")))
        return;
    const std::string host = ServerOf(item).toStdString();
    const std::string category = item->text(0).toStdString();
    CWaitCursor wait;
    // Every group is cleaned first and then the category is removed from the catalogue, all in one
    // Run. A failure stops the remaining steps and the item stays in the tree.
    const bool deleted =
        CFunctionHandler("CNTreeView::CleanGroupData")
            .Run(
                [&]
                {
                    CAfxDataAccessNNTP catalogue;
                    for (const std::string& group : catalogue.ListSubscribedNewsgroups(host, category))
                        CleanGroupData(host, group);
                    catalogue.DeleteCategory(host, category);
                });
    if (deleted)
        delete item;
}

void CNTreeView::OnDeleteAllNewsGroups(QTreeWidgetItem* item)
{
    if (Level(item) != CategoryLevel ||
        !Confirm(
            QStringLiteral("All the news groups of this category will be removed and their saved articles "
                           "permanently deleted. Are you sure?")))
        return;
    const std::string host = ServerOf(item).toStdString();
    CWaitCursor wait;
    // Removes children from index 0 one by one, cleaning each in its own Run. The first failure
    // stops the loop, and the category item itself always stays.
    while (item->childCount() > 0)
    {
        QTreeWidgetItem* child = item->child(0);
        const std::string group = child->text(0).toStdString();
        if (!CFunctionHandler("CNTreeView::OnDeleteAllNewsGroups").Run([&] { CleanGroupData(host, group); }))
            return; // the tree keeps what is still stored
        delete child;
    }
}

void CNTreeView::OnAddGroupFromServer(QTreeWidgetItem* item, const QString& listHost)
{
    if (Level(item) != CategoryLevel)
        return;
    const QString host = ServerOf(item);
    CFunctionHandler("CNTreeView::OnAddGroupFromServer")
        .Run(
            [&]
            {
                CAfxDataAccessNNTP catalogue;
                // One name answers whether there is a list; it may hold hundreds of thousands.
                CNewsgroupListTable list(CNewsSchema::CataloguePath(GetDataRoot()));
                list.SetHost(listHost.toStdString());
                // Asks for a single row just to learn whether any list is stored for listHost.
                if (list.Page(std::nullopt, 1).empty())
                {
                    if (CQtPrompt::ShowQuestion(
                            this,
                            QStringLiteral("\tNo news groups available to choose from.\nDo you "
                                           "want to download news group from %1 now?")
                                .arg(listHost),
                            QStringLiteral("Confirmation"), EButtons::YesNo) != EAnswer::Yes)
                        return;
                    QMessageBox::information(
                        this, QApplication::applicationName(),
                        QStringLiteral("\tDownloading news groups will start.\nAfter the "
                                       "download is completed, please try this menu again."));
                    // Starts the list download and returns, so the user reopens this menu after it
                    // completes.
                    InvokeNewsGroupThread(listHost);
                    return;
                }
                QStringList subscribed;
                // Gathers this category's children and every newsgroup subscribed in any category
                // of the host. Duplicates are harmless because the list is only searched.
                for (int i = 0; i < item->childCount(); ++i)
                    subscribed << item->child(i)->text(0);
                for (const std::string& category : catalogue.ListCategories(host.toStdString()))
                    subscribed << ToQt(catalogue.ListSubscribedNewsgroups(host.toStdString(), category));
                CSubscribeNewsGroupDlg dialog(this, listHost);
                if (dialog.exec() != QDialog::Accepted)
                    return;
                // A newsgroup subscribed already keeps its category.
                QStringList chosen;
                std::vector<std::string> names;
                for (const QString& name : dialog.Chosen())
                    if (!subscribed.contains(name))
                    {
                        chosen << name;
                        names.push_back(name.toStdString());
                    }
                if (names.empty())
                    return;
                // The chosen names are subscribed into this category, and only then added as tree
                // items.
                catalogue.SubscribeAll(item->text(0).toStdString(), names, host.toStdString());
                for (const QString& name : chosen)
                    AddItem(item, NewsgroupLevel, name);
                item->setExpanded(true);
            });
}

void CNTreeView::OnDeleteNewsGroup(QTreeWidgetItem* item)
{
    if (Level(item) != NewsgroupLevel ||
        !Confirm(QStringLiteral("All of the saved articles will be permanently deleted. Are you sure?")))
        return;
    CWaitCursor wait;
    const std::string host = ServerOf(item).toStdString();
    const std::string group = item->text(0).toStdString();
    // The tree item goes away only if the unsubscribe and article deletion succeed.
    if (CFunctionHandler("CNTreeView::OnDeleteNewsGroup").Run([&] { CleanGroupData(host, group); }))
        delete item;
}

void CNTreeView::OnDeleteExpiredHeaders(QTreeWidgetItem* item)
{
    if (Level(item) != NewsgroupLevel)
        return;
    const std::string host = ServerOf(item).toStdString();
    const std::string group = item->text(0).toStdString();
    CCategoryOptions options;
    if (!CFunctionHandler("CNTreeView::OnDeleteExpiredHeaders")
             .Run([&] { CAfxDataAccessNNTP(host, group, 1).GetNewsgroupCategory(host, group, options); }))
        return;
    // With an expiration of 30, the prompt says headers older than 30 days will be deleted from
    // the newsgroup.
    if (!Confirm(QStringLiteral("The headers older than %1 days will be deleted from %2. Are you sure?")
                     .arg(options.expiration)
                     .arg(item->text(0))))
        return;
    CWaitCursor wait;
    if (CFunctionHandler("CNTreeView::OnDeleteExpiredHeaders")
            .Run([&] { CAfxDataAccessNNTP(host, group, 1).ExpireArticles(options.expiration); }))
        emit refreshRequested(ServerOf(item), item->text(0));
}
