#pragma once
#include <QDateTime>
#include <QTimer>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;

// The media viewer's browser pane: steps through the pictures and media files of
// one folder. Every page it shows is generated here with the file's name escaped;
// nothing from the folder is loaded as a page of its own, and no page script runs.
class CSlideShow : public QWebEngineView
{
    Q_OBJECT

public:
    enum class EKind
    {
        None,
        Picture,
        Audio,
        Video,
    };

    struct CMediaFile
    {
        QString name;
        qint64 size = 0;
        QDateTime written;
    };

    // Asks for a folder, starting at the given one; an empty result means cancelled.
    using FolderBrowser = std::function<QString(const QString& start)>;

    explicit CSlideShow(QWidget* parent = nullptr);
    ~CSlideShow() override;

    // The substring test on the lower-cased name.
    static EKind Kind(const QString& name);
    // The player or picture page for one file of the folder.
    static QString PageFor(const QString& name);

    // The opening page: the data root's Help/MediaViewer.htm, or a short note.
    void ShowWelcome();
    // The "Select Folder to Scan" command: last folder or the browser, then LoadFolder.
    void SelectDir();
    // Lists the folder's media files and shows the first (or, on request, the last
    // one shown). False, with the list unchanged, when there is nothing to show.
    bool LoadFolder(const QString& folder);
    void SetFolderBrowser(FolderBrowser browser) { m_browser = std::move(browser); }

    QString Folder() const { return m_folder; }
    const QList<CMediaFile>& Files() const { return m_files; }
    int Count() const { return static_cast<int>(m_files.size()); }
    int CurrentIndex() const { return m_index; }
    QString CurrentName() const;
    bool Autoplay() const { return m_autoplay; }
    int IntervalMs() const { return m_intervalMs; }
    // The page last handed to the view, for the caption and for checks.
    const QString& CurrentPage() const { return m_page; }

    static QString AccessFile() { return QStringLiteral("access.dat"); }

public slots:
    void Next();
    void Previous();
    void StartAutoplay();
    // Also called by the frame when another tab comes to the front.
    void StopAutoplay();
    void SetIntervalSeconds(int seconds);
    // The slider's position; the file there is shown by the next step.
    void SetCurrentIndex(int index);

signals:
    void listLoaded(int count);
    void indexChanged(int index);
    // The shown file's name, for the main window's caption.
    void fileShown(const QString& name);
    void autoplayChanged(bool running);
    void statusText(const QString& text);

private:
    void Move(int step);
    void ShowCurrent();
    QString LastViewDir() const;
    QString ReadAccessFile() const;
    void WriteAccessFile() const;
    int IndexOf(const QString& name) const;

    QWebEngineProfile* m_profile;
    FolderBrowser m_browser;
    QString m_folder;
    QList<CMediaFile> m_files;
    int m_index = -1;
    bool m_autoplay = false;
    int m_intervalMs = 5000;
    QTimer m_timer;
    QString m_page;
};
