#pragma once
#include "core/CControlFlags.h"
#include "db/CArticleListenerRelay.h"
#include "download/CAutoscanScheduler.h"
#include "nntp/CAfxRas.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>

class CADODatabase;
class CFrameHistoryLog;
class CFrameSlideShow;
class CFrameView;
class CHistoryLogView;
class CNTreeView;
class CNzbActions;
class CPostArticleForm;
class CTopLeftPane1;
class CWindowMessage;
class QLabel;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolBar;

// The program's top-level window: four tabs with one toolbar each, the menus,
// the status bar, the autoscan and the operating mode, the window messages of
// the workers, and the close sequence that keeps the workspace.
class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    enum ETab
    {
        ReadTab = 0,
        PostTab = 1,
        ViewTab = 2,
        LogTab = 3,
    };
    // Command numbers of the toolbars and menus.
    enum ECommand
    {
        SwitchModeCmd = 32843,
        LaunchAutoscanCmd = 32786,
        StartAutoscanCmd = 32852,
        StopAutoscanCmd = 32803,
        NextArticleCmd = 32792,
        PreviousArticleCmd = 32793,
        ReplySenderCmd = 32817,
        ReplyGroupCmd = 32818,
        SearchCmd = 32819,
        SetupCmd = 32816,
        CompactCmd = 32823,
        ManualCmd = 218,
        AddAttachmentCmd = 32801,
        DeleteAttachmentCmd = 32802,
        ClearFormCmd = 32829,
        PostArticleCmd = 32799,
        AutoplayCmd = 32796,
        NextMediaCmd = 32815,
        PreviousMediaCmd = 32798,
        StopAutoplayCmd = 32797,
        SelectFolderCmd = 32810,
        StartLoggingCmd = 32825,
        StopLoggingCmd = 32826,
        ClearLogCmd = 32827,
        PrintSetupCmd = 57606,
        ExitCmd = 57665,
        UndoCmd = 57643,
        CutCmd = 57635,
        CopyCmd = 57634,
        PasteCmd = 57637,
        StatusBarCmd = 59393,
    };
    static constexpr int TooltipMaxChars = 79;

    // developerMode: the post form shows its developer button.
    explicit CMainFrame(QWidget* parent = nullptr, bool developerMode = false);
    ~CMainFrame() override;

    // Layout style read at construction ("OutlookStyle").
    int LayoutStyle() const { return m_style; }
    CFrameView* FrameView() const { return m_frameView; }
    CNTreeView* Tree() const;
    QTabWidget* Tabs() const { return m_tabs; }
    CHistoryLogView* LogPane() const;
    CPostArticleForm* PostForm() const { return m_postForm; }
    CFrameSlideShow* SlideShow() const { return m_slideShow; }
    CTopLeftPane1* StatusPane() const;
    CAutoscanScheduler& Scheduler() { return m_scheduler; }
    QAction* Command(int command) const;
    QToolBar* ToolBar(int tab) const;
    // The tooltip text of a command: at most 79 characters, empty when unknown.
    QString ToolTipText(int command) const;
    QString StatusText() const;
    QProgressBar* Progress() const { return m_progress; }
    bool IsBusyIndicator() const { return m_busy; }
    bool IsTimerRunning() const;

    // Shows the toolbar of tab i alone in the top bar.
    void ShowToolBar(int tab);
    // Operations of the autoscan and the mode.
    void CreateScanStruct();
    void StartAutoscan();
    void StopAutoscan();
    // The second half of a stop: after the worker's end (message 1100) or the stop's wait.
    void FinishStop(uint64_t ticket);
    // Batch mode: what an autoscan stored is listed once it has ended.
    void OnWorkerEnded();
    void SwitchMode();
    void CreateTimer();
    void KillTimer();
    void OnTimerTick();
    // Re-evaluates which commands are enabled.
    void UpdateCommandState();
    // The newsgroup selected in the server tree.
    QString CurrentHost() const { return m_host; }
    QString CurrentNewsgroup() const { return m_newsgroup; }

signals:
    // A settings section changed, in this process or (seen on the file) another.
    void settingsChanged(const QString& keyPath);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A dropped .nzb file is imported.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Construction (CMainFrame.cpp).
    void ReadLayoutStyle();
    void FillToolTips();
    void CreateActions();
    void CreateToolBars();
    void CreateMenus();
    void CreateStatusBar();
    void CreateTabs();
    void CreatePostTab();
    void CreateViewTab();
    void CreateLogTab();
    // The tab windows' own actions stand in for the toolbar commands they serve.
    void AdoptAction(int command, QAction* action);
    void OnTabChanged(int tab);
    void ConnectStatusPane();
    QString PickNewsgroups(const QString& host, const QString& current);
    void ApplyModeLook();
    void ConnectTree();
    void SaveWorkspace();

    // Messages (CMainFrameMessages.cpp).
    void HandleMessage(CWindowMessage& message);
    void OnUpdateScreen(CWindowMessage& message);
    void OnShowArticle(int number);
    void SetIndicator(bool busy);
    void CountsMayHaveChanged();
    void SetWaitCursor(bool on);
    void ForwardTo(int window, CWindowMessage& message, bool send);

    // Commands (CMainFrameCommands.cpp).
    void RunCommand(int command);
    void OnCompactRequest();
    void OnReplySender();
    void FollowSettings();
    void OnSettingsChanged(const QString& keyPath);
    void OnManual();
    void OnSetup();
    void OnReplyGroup();
    void OnSearch();
    void ClearPostForm();
    void RouteEdit(const char* slot);
    void OnNewsgroupSelected(const QString& host, const QString& newsgroup);
    void OnBatchDownloadGroup(const QString& host, const QString& newsgroup);

    // What the window's workers report to: the program's sink and prompt.
    const CEngineContext m_context = CEngineContext::Installed();
    // The header list's row listener, for the autoscan worker's stores.
    const std::shared_ptr<CArticleListenerRelay> m_rowEvents = std::make_shared<CArticleListenerRelay>();
    CControlFlags m_flags;
    std::atomic<HRasConn> m_dialUpHandle{0};
    CAutoscanScheduler m_scheduler;
    int m_style = 0;
    bool m_developerMode = false;
    std::map<int, QString> m_toolTips;
    std::map<int, QAction*> m_actions;
    QToolBar* m_toolBars[4] = {};
    QTabWidget* m_tabs = nullptr;
    CFrameView* m_frameView = nullptr;
    CPostArticleForm* m_postForm = nullptr;
    CFrameSlideShow* m_slideShow = nullptr;
    CFrameHistoryLog* m_logFrame = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_indicator = nullptr;
    QTimer* m_autoscanTimer = nullptr;
    QTimer* m_idleUpdate = nullptr;
    bool m_busy = false;
    int m_waitCursor = 0;
    bool m_closing = false;
    CNzbActions* m_nzb = nullptr;
    QString m_host;
    QString m_newsgroup;
    std::shared_ptr<CADODatabase> m_headerConnection;
    std::optional<uint64_t> m_stopTicket;
    int m_settingsListener = 0;
};
