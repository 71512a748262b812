#pragma once
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QLabel;
class QTimer;

// The "Status" form of the Read tab's left pane: the server and newsgroup selected
// in the server tree, the article counts of that newsgroup's article database in
// the current mode, and the length of the posting queue.
class CTopLeftPane1 : public QWidget
{
    Q_OBJECT
public:
    enum Control
    {
        IDC_HOST = 1079,
        IDC_NEWSGROUP = 1083,
        IDC_TOTAL = 1161,
        IDC_READ = 1162,
        IDC_UNREAD = 1163,
        IDC_POST_QUEUE = 1085,
    };
    // What the server tree has selected: the server two levels above the selection
    // and the newsgroup when a newsgroup is selected (empty otherwise), with the
    // operating mode that picks the article database.
    struct CSelection
    {
        std::string host;
        std::string newsgroup;
        bool syncMode = false;
    };
    // Nothing when there is no server tree.
    using SelectionSource = std::function<std::optional<CSelection>()>;

    static const char* const PlaceholderHost;
    static const char* const PlaceholderNewsgroup;

    explicit CTopLeftPane1(QWidget* parent = nullptr);

    void SetSelectionSource(SelectionSource source) { m_source = std::move(source); }
    // The data root of the article databases; the current directory when empty.
    void SetDataRoot(std::string root) { m_dataRoot = std::move(root); }
    QString ControlText(int control) const;

    // 1234567 -> "1,234,567".
    static QString FormatCount(long long count);

public slots:
    // Recomputes the selection and the counts now.
    void Refresh();
    // Articles were stored or marked read: a refresh soon, several calls making one.
    void ArticlesChanged();
    // Any thread (the posting thread calls it): the queue length, plain decimal.
    void SetPostQueueCount(unsigned count);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* AddRow(class QGridLayout* grid, int row, const QString& caption, int control, bool count);
    void SetCounts(const QString& total, const QString& read, const QString& unread);
    void CountArticles(const CSelection& selection);

    std::map<int, QLabel*> m_texts;
    SelectionSource m_source;
    std::string m_dataRoot;
    QTimer* m_refreshSoon = nullptr;
};
