/*
 * Shows the media files of one folder in a web view, one generated page per file. LoadFolder lists
 * and sorts the files into m_files; Next, Previous and the autoplay timer step m_index through
 * them via Move, which saves the current name to the folder's access.dat and has ShowCurrent load
 * that file's page. The last folder is kept in the user settings and the last file in access.dat,
 * and both are offered when a folder is opened.
 */
#include "ui/CSlideShow.h"

#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/FileOps.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>

namespace
{
const char* const kPictures[] = {".gif", ".jpg", ".jpeg", ".png", ".webp"};
const char* const kAudio[] = {".mp3", ".ogg", ".flac", ".m4a"};
const char* const kVideo[] = {".avi", ".mpg", ".asf", ".mp4", ".webm"};

// True when any ending occurs anywhere in the lower-cased name, not only at its end.
template <size_t N> bool ContainsAny(const QString& lower, const char* const (&endings)[N])
{
    return std::any_of(std::begin(endings), std::end(endings),
                       [&](const char* ending) { return lower.contains(QLatin1String(ending)); });
}

// No script, no plug-in, no remote load; the page may only show files of the folder.
const char* const kPageHead =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src file:; "
    "media-src file:; style-src 'unsafe-inline'\">"
    "<style>html,body{margin:0;height:100%;background:#1e1e1e;color:#ddd;font:14px sans-serif}"
    "body{display:flex;flex-direction:column;align-items:center;justify-content:center}"
    "img{max-width:100%;max-height:100%;object-fit:contain}p{margin:8px}</style>";

// The name as a relative address inside an attribute: every reserved character
// percent-encoded, so '#', '?' and '%' stay part of the name.
QString Source(const QString& name)
{
    // Percent-encoding covers '/' as well, so the address stays one name relative to the folder's
    // base URL: "a#b.jpg" becomes "a%23b.jpg".
    return QString::fromLatin1(QUrl::toPercentEncoding(name)).toHtmlEscaped();
}

QString WelcomePage()
{
    return QString::fromLatin1(kPageHead) +
           "<title>Media Viewer</title></head><body><p>Media Viewer</p>"
           "<p>Choose \"Select Folder to Scan\" to show the pictures, sound and video files of a folder.</p>"
           "</body></html>";
}

// Oldest write time first; equal times fall back to the name, so the order does not hang on the
// listing order.
bool ByWriteTime(const CSlideShow::CMediaFile& a, const CSlideShow::CMediaFile& b)
{
    return a.written != b.written ? a.written < b.written : a.name < b.name;
}
} // namespace

CSlideShow::CSlideShow(QWidget* parent)
    : QWebEngineView(parent), m_profile(new QWebEngineProfile(this)),
      m_browser(
          [this](const QString& start)
          {
              // The default browser; SetFolderBrowser replaces it, and an empty function makes
              // SelectDir act as cancelled.
              return QFileDialog::getExistingDirectory(this, "Browse for media file directory", start,
                                                       QFileDialog::ShowDirsOnly);
          })
{
    // An off-the-record profile keeps no cache; the page gets no history either.
    auto* page = new QWebEnginePage(m_profile, this);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Kept on so the generated page's relative src can reach the folder given as base URL in
    // ShowCurrent.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // Lets audio and video start without a click.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    setPage(page);
    // A file dropped on the view or a context-menu command would open it outside our pages.
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadStarted, this,
            [this] { emit statusText("Loading media file... Please wait."); });
    connect(this, &QWebEngineView::loadFinished, this,
            [this]
            {
                // Each finished load clears the history, so no earlier page can be gone back to.
                this->page()->history()->clear();
                emit statusText(QString());
            });
    // Repeating: every timeout steps on until Move reaches the end and stops autoplay.
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &CSlideShow::Next);
}

CSlideShow::~CSlideShow()
{
    // The page has to go before the profile it was made with.
    delete page();
}

CSlideShow::EKind CSlideShow::Kind(const QString& name)
{
    const QString lower = name.toLower();
    // Picture endings are tried first, then audio, then video; a name holding endings of two kinds
    // takes the first that matches.
    if (ContainsAny(lower, kPictures))
        return EKind::Picture;
    if (ContainsAny(lower, kAudio))
        return EKind::Audio;
    if (ContainsAny(lower, kVideo))
        return EKind::Video;
    return EKind::None;
}

QString CSlideShow::PageFor(const QString& name)
{
    // The escaped name goes into the title and the text, the src uses Source; a name of kind None
    // gets an empty body.
    const QString shown = name.toHtmlEscaped();
    QString page = QString::fromLatin1(kPageHead) + "<title>" + shown + "</title></head><body>";
    switch (Kind(name))
    {
    case EKind::Picture:
        page += "<img src=\"" + Source(name) + "\" alt=\"" + shown + "\">";
        break;
    case EKind::Audio:
        page += "<p>Playing " + shown + "...</p><audio controls autoplay src=\"" + Source(name) +
                "\" style=\"height:64px;width:300px\"></audio>";
        break;
    case EKind::Video:
        page += "<p>Playing " + shown + "...</p><video controls autoplay src=\"" + Source(name) +
                "\" height=\"300\" width=\"300\"></video>";
        break;
    case EKind::None:
        break;
    }
    return page + "</body></html>";
}

void CSlideShow::ShowWelcome()
{
    // A help page in the data root is preferred to the built-in note.
    const QString help = QString::fromStdString(JoinPath({GetDataRoot(), "Help", "MediaViewer.htm"}));
    if (QFile::exists(help))
        setUrl(QUrl::fromLocalFile(help));
    else
        setHtml(WelcomePage());
}

QString CSlideShow::CurrentName() const
{
    // Empty while m_index is -1, before the first step.
    return m_index >= 0 && m_index < Count() ? m_files[m_index].name : QString();
}

QString CSlideShow::LastViewDir() const
{
    CEditReg settings;
    std::string folder;
    try
    {
        folder = settings.ReadText(CEditReg::UserKey(), "LastViewDir");
    }
    catch (const std::exception&)
    {
        folder.clear(); // never set: start at the sample folder below
    }
    if (folder.empty())
    {
        folder = JoinPath(GetDataRoot(), "sample");
        // The sample folder is written back, so later reads find it set.
        settings.WriteText(CEditReg::UserKey(), "LastViewDir", folder);
    }
    return QString::fromStdString(folder);
}

void CSlideShow::SelectDir()
{
    CFunctionHandler("CSlideShow::SelectDir")
        .Run(
            [this]
            {
                StopAutoplay();
                QString folder = LastViewDir();
                // Yes keeps the last folder; any other answer opens the browser there, and only a
                // chosen folder is stored and loaded.
                if (CSeams::Prompt().Ask("Do you want to go to the last directory that you accessed?",
                                         "Select Directory", EButtons::YesNo) != EAnswer::Yes)
                {
                    folder = m_browser ? m_browser(folder) : QString();
                    // Cancelling leaves the folder, the settings and the list as they were.
                    if (folder.isEmpty())
                        return;
                    CEditReg().WriteText(CEditReg::UserKey(), "LastViewDir", folder.toStdString());
                }
                LoadFolder(folder);
            });
}

bool CSlideShow::LoadFolder(const QString& folder)
{
    StopAutoplay();
    QList<CMediaFile> files;
    {
        // The notice lives only in this block and closes once the listing is done; processEvents
        // lets it and the wait cursor paint first.
        QMessageBox notice(QMessageBox::NoIcon, "Media Viewer", "Navigating directories... Please wait.",
                           QMessageBox::NoButton, this);
        notice.setStandardButtons(QMessageBox::NoButton);
        notice.show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents();
        const QFileInfo info(folder);
        // Listing a folder needs read and execute (search) permission.
        const bool readable = info.isDir() && info.isReadable() && info.isExecutable();
        if (readable)
            for (const QFileInfo& entry :
                 QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort))
                if (Kind(entry.fileName()) != EKind::None)
                    files.push_back({entry.fileName(), entry.size(), entry.lastModified()});
        QApplication::restoreOverrideCursor();
        if (!readable)
        {
            // On both failure paths the cursor is already restored and m_files is untouched.
            ShowWarning("File not found");
            return false;
        }
    }
    if (files.isEmpty())
    {
        ShowWarning("No Media File Found");
        return false;
    }
    std::stable_sort(files.begin(), files.end(), ByWriteTime);
    m_folder = folder;
    m_files = files;
    // -1 so the Next below moves to index 0.
    m_index = -1;
    emit listLoaded(Count());
    emit indexChanged(m_index);

    // A name no longer in the list is not asked about; the show starts at the first file.
    const int last = IndexOf(ReadAccessFile());
    if (last >= 0 && CSeams::Prompt().Ask("Do you want to jump to the last file that you accessed?",
                                          "Confirmation", EButtons::YesNo) == EAnswer::Yes)
        m_index = last - 1;
    Next();
    return true;
}

int CSlideShow::IndexOf(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (m_files[i].name == name)
            return i;
    return -1;
}

QString CSlideShow::ReadAccessFile() const
{
    QFile file(QDir(m_folder).filePath(AccessFile()));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // At most 255 bytes; CR and LF anywhere are dropped, so "a.jpg\r\n" reads as "a.jpg".
    QByteArray text = file.read(255);
    text.replace('\r', "").replace('\n', "");
    return QString::fromUtf8(text);
}

void CSlideShow::WriteAccessFile() const
{
    const QString name = CurrentName();
    if (name.isEmpty())
        return;
    QFile file(QDir(m_folder).filePath(AccessFile()));
    // Removed first, so the file holds only the new name, with no line end.
    file.remove();
    // A read-only folder only loses the bookmark.
    if (file.open(QIODevice::WriteOnly))
        file.write(name.toUtf8());
}

void CSlideShow::Next()
{
    Move(+1);
}

void CSlideShow::Previous()
{
    Move(-1);
}

void CSlideShow::Move(int step)
{
    // With 3 files, stepping forward from index 2 or back from 0 stays put and ends autoplay; with
    // no files the limit is -1, index -1 already counts as at it, and nothing is shown.
    const int limit = step > 0 ? Count() - 1 : 0;
    // Before the first file there is nothing to go back to.
    const bool atLimit = step > 0 ? m_index >= limit : m_index <= limit;
    if (atLimit)
    {
        if (m_autoplay)
            StopAutoplay();
        return;
    }
    m_index += step;
    // Every step saves the bookmark before its page loads.
    WriteAccessFile();
    ShowCurrent();
}

void CSlideShow::ShowCurrent()
{
    const QString name = CurrentName();
    m_page = PageFor(name);
    // The base URL ends in '/', so the relative src resolves inside the folder, not beside it.
    setHtml(m_page, QUrl::fromLocalFile(QDir(m_folder).absolutePath() + "/"));
    emit indexChanged(m_index);
    emit fileShown(name);
}

void CSlideShow::StartAutoplay()
{
    if (m_autoplay || m_files.isEmpty())
        return;
    m_autoplay = true;
    m_timer.start(m_intervalMs);
    emit autoplayChanged(true);
    // The first step is taken at once; the timer gives the later ones.
    Next();
}

void CSlideShow::StopAutoplay()
{
    if (!m_autoplay)
        return;
    m_autoplay = false;
    m_timer.stop();
    // Stopping saves the current name as the bookmark.
    WriteAccessFile();
    emit autoplayChanged(false);
}

void CSlideShow::SetIntervalSeconds(int seconds)
{
    // Clamped to 1 to 30 s: 0 gives 1000 ms, 45 gives 30000 ms; a running timer restarts so the
    // new interval counts from now.
    m_intervalMs = std::clamp(seconds, 1, 30) * 1000;
    if (m_autoplay)
        m_timer.start(m_intervalMs);
}

void CSlideShow::SetCurrentIndex(int index)
{
    // Only the index moves, nothing is shown; with no files the range is -1 to -1.
    m_index = std::clamp(index, -1, Count() - 1);
}
