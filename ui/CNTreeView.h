#pragma once
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

class IArticleListener;

class CAutoscanScheduler;
class QMenu;

// The server tree: root, servers, categories and subscribed newsgroups, with the
// catalogue commands on its context menu by level.
class CNTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    enum ELevel
    {
        RootLevel = 0,
        ServerLevel = 1,
        CategoryLevel = 2,
        NewsgroupLevel = 3,
    };
    // Command numbers of the context menu.
    enum ECommand
    {
        AddServer = 32780,
        DeleteServer = 32781,
        AddCategory = 32782,
        DeleteCategory = 32783,
        AddGroupFromDefault = 32784,
        DeleteNewsGroup = 32785,
        DownloadGroupList = 32787,
        DeleteAllNewsGroups = 32788,
        AddGroupFromServer = 32791,
        UpdateCategory = 32811,
        RefreshArticles = 32828,
        UpdateServer = 32832,
        SynchronizeHeaders = 32842,
        SwitchToSync = 32844,
        SwitchToBatch = 32845,
        SynchronizeNewHeaders = 32847,
        DeleteExpiredHeaders = 32848,
        BatchDownloadGroup = 219,
    };

    explicit CNTreeView(QWidget* parent);

    // The scheduler whose mode and worker decide the menu's state.
    void SetScheduler(const CAutoscanScheduler* scheduler) { m_scheduler = scheduler; }
    // Who gets the rows a header synchronization stores (the header list, when it shows that newsgroup).
    using ListenerSource = std::function<std::shared_ptr<IArticleListener>(const QString&, const QString&)>;
    void SetHeaderListener(ListenerSource source) { m_headerListener = std::move(source); }
    // Rebuilds the tree from the catalogue.
    void Reload();
    static int Level(const QTreeWidgetItem* item);
    QTreeWidgetItem* Root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    QTreeWidgetItem* FindItem(const QStringList& path) const;
    // The level-1 and level-2 ancestors' texts of an item.
    static QString ServerOf(const QTreeWidgetItem* item);
    static QString CategoryOf(const QTreeWidgetItem* item);

    // The context menu of an item, with its enabling; the caller owns it.
    QMenu* BuildContextMenu(QTreeWidgetItem* item);
    // Runs a command on the current item, as the menu does.
    void RunCommand(int command);
    // A newsgroup link clicked in an article page: selects the newsgroup when it is
    // subscribed on the selection's server, else offers to add it to the selected category.
    void OpenNewsgroupLink(const QString& newsgroup);

    // The list download and the header synchronization behind the abort dialog.
    void InvokeNewsGroupThread(const QString& host);
    void InvokeHeaderThread(const QString& host, const QString& newsgroup, bool newOnly);

signals:
    void newsgroupSelected(const QString& host, const QString& newsgroup);
    void refreshRequested(const QString& host, const QString& newsgroup);
    void switchModeRequested();
    void batchDownloadRequested(const QString& host, const QString& newsgroup);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, ELevel level, const QString& text);
    void OnCurrentChanged(QTreeWidgetItem* current);
    void ApplyMenuState(QMenu& menu) const;
    bool IsSyncMode() const;
    bool IsWorkerRunning() const;

    // Commands (CNTreeViewCommands.cpp).
    void OnAddServer();
    void OnUpdateServer(QTreeWidgetItem* item);
    void OnDeleteServer(QTreeWidgetItem* item);
    void OnDownloadGroupList(QTreeWidgetItem* item);
    void OnAddCategory(QTreeWidgetItem* item);
    void OnUpdateCategory(QTreeWidgetItem* item);
    void OnDeleteCategory(QTreeWidgetItem* item);
    void OnDeleteAllNewsGroups(QTreeWidgetItem* item);
    void OnAddGroupFromServer(QTreeWidgetItem* item, const QString& listHost);
    void OnDeleteNewsGroup(QTreeWidgetItem* item);
    void OnDeleteExpiredHeaders(QTreeWidgetItem* item);
    bool Confirm(const QString& text);
    // Unsubscribes the newsgroup and empties its article databases.
    static void CleanGroupData(const std::string& host, const std::string& newsgroup);

    ListenerSource m_headerListener;
    const CAutoscanScheduler* m_scheduler = nullptr;
};
