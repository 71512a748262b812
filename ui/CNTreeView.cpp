/*
 * Shows a four-level tree of root, servers, categories and subscribed newsgroups, read from the
 * catalogue through CTreeConfig. Each item stores its level in a custom data role, and that level
 * picks the item's icon, its context-menu table and which commands act on it. Context-menu actions
 * and the Delete key both go through RunCommand, which calls a handler or emits a signal. The
 * enabling of menu entries follows the attached scheduler's sync mode and whether its worker is
 * running. Every change of the current item passes through OnCurrentChanged, which announces
 * newsgroup selections with their server.
 */
#include "ui/CNTreeView.h"

#include "core/CCustomException.h"
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CTreeConfig.h"
#include "download/CAutoscanScheduler.h"
#include "ui/CToolbarIcons.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

namespace
{
// Level is kept in column 0 under a role past Qt::UserRole. An item that never received it reads
// back as 0, which is RootLevel.
constexpr int LevelRole = Qt::UserRole + 1;

struct CMenuEntry
{
    // Zero marks a separator. A negative command still gets an action, but BuildContextMenu
    // connects no handler to it.
    int command; // 0: separator
    const char* text;
};

// The context menus by level; a server's own name completes 32791.
const std::vector<CMenuEntry>& MenuOf(int level)
{
    // The tables are function statics because MenuOf hands out references to them. Any level other
    // than 0 to 2, including -1 from a null item, gets the newsgroup menu.
    static const std::vector<CMenuEntry> root = {{CNTreeView::AddServer, "Add Server"}};
    static const std::vector<CMenuEntry> server = {
        {CNTreeView::DownloadGroupList, "Download News Group List"},
        {CNTreeView::UpdateServer, "Update Server"},
        {CNTreeView::DeleteServer, "Delete Server"},
        {0, nullptr},
        {CNTreeView::AddCategory, "Add Category"}};
    static const std::vector<CMenuEntry> category = {
        {CNTreeView::UpdateCategory, "Update Category"},
        {CNTreeView::DeleteCategory, "Delete Category"},
        {CNTreeView::DeleteAllNewsGroups, "Delete All News Groups"},
        {0, nullptr},
        {CNTreeView::AddGroupFromServer, "Add News Group from "},
        {CNTreeView::AddGroupFromDefault, "Add News Group from Default"}};
    static const std::vector<CMenuEntry> newsgroup = {
        {CNTreeView::RefreshArticles, "Refresh Articles / Reset Filter"},
        {0, nullptr},
        {CNTreeView::SwitchToSync, "Switch To Synchronization (On-Line) Mode"},
        {CNTreeView::SwitchToBatch, "Switch To Batch (Off-Line) Mode"},
        {0, nullptr},
        {CNTreeView::SynchronizeHeaders, "Synchronize Headers"},
        {CNTreeView::SynchronizeNewHeaders, "Synchronize New Headers Only"},
        {CNTreeView::BatchDownloadGroup, "Batch download only this news group"},
        {0, nullptr},
        {CNTreeView::DeleteExpiredHeaders, "Delete Expired Headers"},
        {CNTreeView::DeleteNewsGroup, "Delete News Group"},
        {-1, "Exit"}};
    switch (level)
    {
    case CNTreeView::RootLevel:
        return root;
    case CNTreeView::ServerLevel:
        return server;
    case CNTreeView::CategoryLevel:
        return category;
    default:
        return newsgroup;
    }
}

// Levels outside 0 to 2 get the newsgroup icon, in the same way MenuOf falls back to the newsgroup
// menu.
QIcon LevelIcon(int level)
{
    switch (level)
    {
    case CNTreeView::RootLevel:
        return CToolbarIcons::Icon(CToolbarIcons::TreeRoot);
    case CNTreeView::ServerLevel:
        return CToolbarIcons::Icon(CToolbarIcons::TreeServer);
    case CNTreeView::CategoryLevel:
        return CToolbarIcons::Icon(CToolbarIcons::TreeCategory);
    default:
        return CToolbarIcons::Icon(CToolbarIcons::TreeNewsgroup);
    }
}
} // namespace

CNTreeView::CNTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("CNTreeView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setAnimated(true);
    setExpandsOnDoubleClick(true);
    // Every selection change goes through OnCurrentChanged, whether the user makes it or
    // setCurrentItem does in Reload or a command. The previous item is ignored.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentChanged(current); });
}

int CNTreeView::Level(const QTreeWidgetItem* item)
{
    // Null gives -1, so tests such as Level(item) > ServerLevel are false for a missing item.
    return item ? item->data(0, LevelRole).toInt() : -1;
}

QTreeWidgetItem* CNTreeView::AddItem(QTreeWidgetItem* parent, ELevel level, const QString& text)
{
    // Constructing with a parent item or with this view inserts the new item at the end and hands
    // it to Qt's ownership. A null parent makes it a top-level item.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, LevelRole, static_cast<int>(level));
    item->setIcon(0, LevelIcon(level));
    return item;
}

void CNTreeView::Reload()
{
    clear();
    CAfxDataAccessNNTP catalogue;
    CTreeItem tree;
    // The result of Run is not checked. If the read fails, tree stays default-constructed and the
    // loop below adds nothing, so the view shows only the root.
    CFunctionHandler("CNTreeView::OnInitialUpdate").Run([&] { tree = CTreeConfig(catalogue).ReadEx(); });
    QTreeWidgetItem* root = AddItem(nullptr, RootLevel, QStringLiteral("News Servers"));
    for (const CTreeItem& server : tree.children)
    {
        QTreeWidgetItem* serverItem = AddItem(root, ServerLevel, QString::fromStdString(server.text));
        for (const CTreeItem& category : server.children)
        {
            QTreeWidgetItem* categoryItem =
                AddItem(serverItem, CategoryLevel, QString::fromStdString(category.text));
            for (const CTreeItem& newsgroup : category.children)
                AddItem(categoryItem, NewsgroupLevel, QString::fromStdString(newsgroup.text));
        }
    }
    expandAll();
    // Selecting the root emits nothing, because only newsgroup items raise newsgroupSelected.
    setCurrentItem(root);
}

QTreeWidgetItem* CNTreeView::FindItem(const QStringList& path) const
{
    // Starts at the first top-level item and matches one path element per level against child
    // text. The first exact match wins. For {"hostA", "Tech"} it returns the Tech category under
    // hostA. An empty path returns the root, and any miss, or an empty tree, returns null.
    QTreeWidgetItem* item = Root();
    for (const QString& text : path)
    {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; item && i < item->childCount() && !found; ++i)
            if (item->child(i)->text(0) == text)
                found = item->child(i);
        item = found;
    }
    return item;
}

QString CNTreeView::ServerOf(const QTreeWidgetItem* item)
{
    // Climbs until the level is at most 1. From a newsgroup (3) it goes through its category (2)
    // to the server (1) and returns that text. The root, or a null item, yields an empty string.
    while (item && Level(item) > ServerLevel)
        item = item->parent();
    return Level(item) == ServerLevel ? item->text(0) : QString();
}

QString CNTreeView::CategoryOf(const QTreeWidgetItem* item)
{
    // For a server item the climb stops at level 1 and the result is empty. OpenNewsgroupLink
    // relies on that to skip offering a subscription.
    while (item && Level(item) > CategoryLevel)
        item = item->parent();
    return Level(item) == CategoryLevel ? item->text(0) : QString();
}

void CNTreeView::OpenNewsgroupLink(const QString& newsgroup)
{
    QTreeWidgetItem* current = currentItem();
    // The host comes from the selection, so the selection must be at server level or below. Empty
    // names are ignored.
    if (newsgroup.isEmpty() || !current || Level(current) < ServerLevel)
        return;
    const QString host = ServerOf(current);
    const QString category = CategoryOf(current);
    CFunctionHandler("CViewArticle::OnNewsGroupClick")
        .Run(
            [&]
            {
                CAfxDataAccessNNTP catalogue;
                if (catalogue.IsSubscribed(newsgroup.toStdString(), host.toStdString()))
                {
                    // Searches every category of the host for the newsgroup and selects the first
                    // one found. A subscription that has no matching tree item changes nothing.
                    QTreeWidgetItem* server = FindItem({host});
                    for (int c = 0; server && c < server->childCount(); ++c)
                        if (QTreeWidgetItem* item = FindItem({host, server->child(c)->text(0), newsgroup}))
                        {
                            setCurrentItem(item);
                            // This returns from the lambda; since nothing follows Run, the method
                            // ends here as well.
                            return;
                        }
                    return;
                }
                // With only a server selected, category is empty. No parent exists then, so an
                // unsubscribed newsgroup is not offered.
                QTreeWidgetItem* parent = category.isEmpty() ? nullptr : FindItem({host, category});
                if (!parent)
                    return;
                const std::string question = "Do you want to add this news group - " + newsgroup.toStdString() + "?";
                if (CSeams::Prompt().Ask(question, "Confirmation", EButtons::YesNo) != EAnswer::Yes)
                    return;
                catalogue.Subscribe(category.toStdString(), host.toStdString(), newsgroup.toStdString());
                // Subscription is checked again after Subscribe, and a failure is reported with
                // RaiseError.
                if (!catalogue.IsSubscribed(newsgroup.toStdString(), host.toStdString()))
                    RaiseError("The news group " + newsgroup.toStdString() + " is not in the news group list of " +
                               host.toStdString() + ".");
                setCurrentItem(AddItem(parent, NewsgroupLevel, newsgroup));
            });
}

void CNTreeView::OnCurrentChanged(QTreeWidgetItem* current)
{
    // Only newsgroup items emit. The host comes from the item's server ancestor.
    if (Level(current) == NewsgroupLevel)
        emit newsgroupSelected(ServerOf(current), current->text(0));
}

bool CNTreeView::IsSyncMode() const
{
    // With no scheduler set, the menu treats the state as batch mode with no worker running.
    return m_scheduler && m_scheduler->IsSyncMode();
}

bool CNTreeView::IsWorkerRunning() const
{
    return m_scheduler && m_scheduler->IsRunning();
}

QMenu* CNTreeView::BuildContextMenu(QTreeWidgetItem* item)
{
    // The menu is parented to this view but the caller deletes it; contextMenuEvent uses
    // deleteLater.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("treeMenu"));
    for (const CMenuEntry& entry : MenuOf(Level(item)))
    {
        if (entry.command == 0)
        {
            menu->addSeparator();
            continue;
        }
        QString text = QString::fromLatin1(entry.text);
        if (entry.command == AddGroupFromServer)
            text += ServerOf(item);
        QAction* action = menu->addAction(text);
        // ApplyMenuState reads this data to find each action's command. The object name becomes,
        // for example, "cmd32791".
        action->setData(entry.command);
        action->setObjectName(QStringLiteral("cmd%1").arg(entry.command));
        // The command is captured by value, so the lambda does not depend on the static table
        // entry.
        if (entry.command > 0)
            connect(action, &QAction::triggered, this,
                    [this, command = entry.command] { RunCommand(command); });
    }
    ApplyMenuState(*menu);
    return menu;
}

void CNTreeView::ApplyMenuState(QMenu& menu) const
{
    // Mode and worker state are read once for the whole menu. In sync mode, Switch To Sync is
    // checked and disabled while Switch To Batch is unchecked and enabled. The header commands
    // need sync mode. Batch download needs batch mode with no worker running. Separators carry no
    // data, read as 0 and fall to default.
    const bool sync = IsSyncMode();
    const bool running = IsWorkerRunning();
    for (QAction* action : menu.actions())
    {
        switch (action->data().toInt())
        {
        case SwitchToSync:
            action->setCheckable(true);
            action->setChecked(sync);
            action->setEnabled(!sync);
            break;
        case SwitchToBatch:
            action->setCheckable(true);
            action->setChecked(!sync);
            action->setEnabled(sync);
            break;
        case SynchronizeHeaders:
        case SynchronizeNewHeaders:
        case DeleteExpiredHeaders:
            action->setEnabled(sync);
            break;
        case BatchDownloadGroup:
            action->setEnabled(!sync && !running);
            break;
        case DeleteNewsGroup:
            action->setEnabled(!running);
            break;
        default:
            break;
        }
    }
}

void CNTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item =
        event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : currentItem();
    if (!item)
        return;
    // RunCommand acts on currentItem, so the clicked item must become current before any action
    // fires.
    setCurrentItem(item);
    QMenu* menu = BuildContextMenu(item);
    // For a keyboard menu, the item's bottom-left corner is mapped from viewport coordinates to
    // the screen.
    const QPoint where = event->reason() == QContextMenuEvent::Mouse
                             ? event->globalPos()
                             : viewport()->mapToGlobal(visualItemRect(item).bottomLeft());
    // exec blocks until the menu closes, and a triggered command runs inside this call.
    // deleteLater defers freeing the menu to the event loop.
    menu->exec(where);
    menu->deleteLater();
}

void CNTreeView::keyPressEvent(QKeyEvent* event)
{
    // Delete on a newsgroup, a category or a server runs its delete command.
    if (event->key() == Qt::Key_Delete && currentItem())
    {
        switch (Level(currentItem()))
        {
        case NewsgroupLevel:
            // While a worker runs, a newsgroup is not deleted, matching its disabled menu entry.
            // The key is still consumed.
            if (!IsWorkerRunning())
                RunCommand(DeleteNewsGroup);
            return;
        case CategoryLevel:
            RunCommand(DeleteCategory);
            return;
        case ServerLevel:
            RunCommand(DeleteServer);
            return;
        default:
            break;
        }
    }
    // Other keys, and Delete on the root, reach the base class.
    QTreeWidget::keyPressEvent(event);
}

void CNTreeView::RunCommand(int command)
{
    // With no current item, level is -1 and host is empty. Handlers check the level themselves,
    // while the signal cases below check for a newsgroup here.
    QTreeWidgetItem* item = currentItem();
    const int level = Level(item);
    const QString host = ServerOf(item);
    switch (command)
    {
    case AddServer:
        OnAddServer();
        break;
    case UpdateServer:
        OnUpdateServer(item);
        break;
    case DeleteServer:
        OnDeleteServer(item);
        break;
    case DownloadGroupList:
        OnDownloadGroupList(item);
        break;
    case AddCategory:
        OnAddCategory(item);
        break;
    case UpdateCategory:
        OnUpdateCategory(item);
        break;
    case DeleteCategory:
        OnDeleteCategory(item);
        break;
    case DeleteAllNewsGroups:
        OnDeleteAllNewsGroups(item);
        break;
    case AddGroupFromServer:
        OnAddGroupFromServer(item, host);
        break;
    case AddGroupFromDefault:
        // Uses the list stored under the host name "Default" instead of the tree's server.
        OnAddGroupFromServer(item, QStringLiteral("Default"));
        break;
    case RefreshArticles:
        if (level == NewsgroupLevel)
            emit refreshRequested(host, item->text(0));
        break;
    case SwitchToSync:
    case SwitchToBatch:
        emit switchModeRequested();
        break;
    case SynchronizeHeaders:
    case SynchronizeNewHeaders:
        if (level == NewsgroupLevel)
            InvokeHeaderThread(host, item->text(0), command == SynchronizeNewHeaders);
        break;
    case BatchDownloadGroup:
        if (level == NewsgroupLevel)
            emit batchDownloadRequested(host, item->text(0));
        break;
    case DeleteExpiredHeaders:
        OnDeleteExpiredHeaders(item);
        break;
    case DeleteNewsGroup:
        OnDeleteNewsGroup(item);
        break;
    default:
        break;
    }
}
