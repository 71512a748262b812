#pragma once
#include "db/CArticleTable.h"
#include "ui/CHeaderListModel.h"

#include <QPointer>
#include <QString>
#include <QTableView>
#include <memory>

class CADODatabase;
class CHeaderSearch;
class CSearchDlg;
class IPrompt;
class QMenu;
class QTimer;

// The header list: the articles of the newsgroup selected in the server tree, in
// six columns, paged from the newsgroup's article database.
//
// How the main window uses it:
//   auto* headers = new CHeaderViewUG(splitter, prompt, dataRoot);
//   tree selection / mode switch  -> headers->ShowNewsgroup(host, newsgroup, mode)
//   messages 1056 / 1057 / 1058   -> headers->DisplayAll() / DisplayRead() / DisplayUnread()
//   message 1052 (search dialog)  -> headers->StartSearch(dialog)
//   message 1055                  -> headers->StopSearch()
//   the search thread's end       -> headers->OnSearchEnded(ticket, finished, failure): the
//                                    search-result display, then the dialog closes
//   message 1061 (connection)     -> headers->Connection()
//   message 1064 (query in force) -> headers->Display() / QueryText()
//   header synchronization of the shown newsgroup: give headers->Listener() to
//     CNNTPHeader::SetArticleListener, so stored headers appear as they come
//   connect(headers, &CHeaderViewUG::articleSelected, ...)  message 1034: fetch and show it
//   connect(headers, &CHeaderViewUG::waitCursor, ...)       messages 1030 / 1031
// Column widths are read from and written to the WorkSpace settings ("ColWidth0".."ColWidth5").
class CHeaderViewUG : public QTableView
{
    Q_OBJECT
public:
    CHeaderViewUG(QWidget* parent, IPrompt& prompt, std::string dataRoot);
    ~CHeaderViewUG() override;

    // Lists the newsgroup's articles in the given mode (1 on-line, 0 batch) with the
    // "all" query, making its database from the template when missing. A failure
    // shows "CHeaderViewUG::Reload" with the error and keeps the list; false then.
    bool ShowNewsgroup(const QString& host, const QString& newsgroup, int mode);
    const QString& Host() const { return m_host; }
    const QString& Newsgroup() const { return m_newsgroup; }
    const std::string& DatabasePath() const { return m_databasePath; }

    CHeaderListModel* Model() const { return m_model; }
    CArticleTable::EDisplay Display() const { return m_model->Display(); }
    QString QueryText() const;
    std::shared_ptr<CADODatabase> Connection() const;
    std::shared_ptr<IArticleListener> Listener() const { return m_model->Listener(); }

    // The current row's article number, 0 without one; makes an article current
    // without showing it again.
    qint64 CurrentArticle() const;
    bool SelectArticle(qint64 articleId);
    void SaveColumnWidths() const;
    // The grid's context menu, its items greyed for the current row and query.
    std::unique_ptr<QMenu> CreateContextMenu();

    // Message 1052: searches the articles of the newsgroup shown with the dialog's
    // choices on the search thread; false when no newsgroup is shown.
    bool StartSearch(CSearchDlg* dialog);
    // Message 1055: the search stops at its next row and reports nothing more.
    void StopSearch();
    bool IsSearching() const;
    void OnSearchEnded(qint64 ticket, bool finished, const QString& failure);

public slots:
    void DisplayAll();
    void DisplayRead();
    void DisplayUnread();
    void DisplaySearchResult();
    // Messages 1035 / 1036: the next or previous row becomes current and is shown.
    void NextArticle();
    void PreviousArticle();
    void MarkCurrentArticle(bool read);
    void MarkSelectedArticles(bool read);
    void SelectAllArticles();
    void UnselectAllArticles();
    // Sorts as a click on the heading does: ascending first, then toggling.
    void SortByColumn(int column);

signals:
    // Message 1034: show this article.
    void articleSelected(const QString& host, const QString& newsgroup, qint64 articleId);
    // Messages 1030 / 1031.
    void waitCursor(bool on);
    // "Export Selected Articles as NZB...": the rows' article ids in the listed mode.
    void exportNzbRequested(const QString& host, const QString& newsgroup, int mode,
                            const std::vector<qint64>& articleIds);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowMessage(int row);
    void SetDisplay(CArticleTable::EDisplay display);
    void Warn(const char* context);
    void ReadColumnWidths();
    void ApplyColumnWidths();
    void KeepCurrentAcrossReset();
    static QFont ListFont();

    IPrompt& m_prompt;
    std::string m_dataRoot;
    CHeaderListModel* m_model;
    QTimer* m_flushTimer;
    QString m_host;
    QString m_newsgroup;
    std::string m_databasePath;
    int m_widths[CArticleTable::ColumnCount] = {};
    int m_sortColumn = -1;
    bool m_ascending = true;
    bool m_quiet = false; // current row set by the list itself: nothing to show
    bool m_bulkMarking = false;
    int m_mode = 0;
    qint64 m_keptArticle = 0;
    std::unique_ptr<CHeaderSearch> m_search;
    QPointer<CSearchDlg> m_searchDialog;
};
