/*
 * Shows the host and newsgroup selected in the tree, that newsgroup's total, read and unread
 * counts, and the post queue length, in labels kept in m_texts by control id. Refresh pulls the
 * selection from the source callback and reads the counts from the article database. It runs on
 * focus, on show and, through a single-shot timer, shortly after ArticlesChanged.
 * SetPostQueueCount may be called from any thread and moves to the widget's thread before touching
 * its label.
 */
#include "ui/CTopLeftPane1.h"

#include "core/Trace.h"
#include "db/CAfxDataAccessNNTP.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

const char* const CTopLeftPane1::PlaceholderHost = "No server selected";
const char* const CTopLeftPane1::PlaceholderNewsgroup = "No newsgroup selected";

namespace
{
QFrame* Separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFont CaptionFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

// While the counts are read.
class CWaitCursor
{
public:
    // The destructor restores the cursor, so it comes back even when counting throws.
    CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
} // namespace

CTopLeftPane1::CTopLeftPane1(QWidget* parent) : QWidget(parent), m_refreshSoon(new QTimer(this))
{
    // Strong focus lets a click or Tab give the pane focus, and gaining focus triggers a refresh.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(12);
    AddRow(grid, 0, tr("Host"), IDC_HOST, false)->setText(tr(PlaceholderHost));
    AddRow(grid, 1, tr("News Group"), IDC_NEWSGROUP, false)->setText(tr(PlaceholderNewsgroup));
    grid->addWidget(Separator(this), 2, 0, 1, 2);
    AddRow(grid, 3, tr("Total Messages"), IDC_TOTAL, true);
    AddRow(grid, 4, tr("Messages Read"), IDC_READ, true);
    AddRow(grid, 5, tr("Messages Unread"), IDC_UNREAD, true);
    grid->addWidget(Separator(this), 6, 0, 1, 2);
    AddRow(grid, 7, tr("Msgs in Post Queue"), IDC_POST_QUEUE, true)->setText(QStringLiteral("0"));
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);

    // A 250 ms single-shot timer turns a burst of ArticlesChanged calls into one Refresh.
    m_refreshSoon->setSingleShot(true);
    m_refreshSoon->setInterval(250);
    connect(m_refreshSoon, &QTimer::timeout, this, &CTopLeftPane1::Refresh);
}

// Each value label is named after its control id in decimal, for example "1161" for the total. It
// is registered in m_texts under that id, replacing any earlier label with the same id.
QLabel* CTopLeftPane1::AddRow(QGridLayout* grid, int row, const QString& caption, int control, bool count)
{
    auto* label = new QLabel(caption, this);
    label->setFont(CaptionFont());
    auto* text = new QLabel(this);
    text->setObjectName(QString::number(control));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (count)
    {
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, 0);
        grid->addWidget(text, row, 1);
    }
    else
    {
        // Names can be long: the caption on its own line, the name below it.
        text->setWordWrap(true);
        auto* pair = new QVBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(label);
        pair->addWidget(text);
        grid->addLayout(pair, row, 0, 1, 2);
    }
    m_texts[control] = text;
    return text;
}

// Returns an empty string for an id that has no row.
QString CTopLeftPane1::ControlText(int control) const
{
    auto it = m_texts.find(control);
    return it == m_texts.end() ? QString() : it->second->text();
}

// Groups the digits of the absolute value in threes from the right. For -1234567, the digits
// "1234567" get a comma at index 4 and then at index 1, giving "1,234,567", and the sign is put
// back in front.
QString CTopLeftPane1::FormatCount(long long count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return count < 0 ? QLatin1Char('-') + digits : digits;
}

void CTopLeftPane1::SetCounts(const QString& total, const QString& read, const QString& unread)
{
    m_texts[IDC_TOTAL]->setText(total);
    m_texts[IDC_READ]->setText(read);
    m_texts[IDC_UNREAD]->setText(unread);
}

// A direct call cancels a pending timed refresh. With no source, or with no selection, the labels
// keep their previous text.
void CTopLeftPane1::Refresh()
{
    m_refreshSoon->stop();
    if (!m_source)
        return;
    const std::optional<CSelection> selection = m_source();
    if (!selection)
        return;
    CWaitCursor wait;
    m_texts[IDC_HOST]->setText(QString::fromStdString(selection->host));
    m_texts[IDC_NEWSGROUP]->setText(QString::fromStdString(selection->newsgroup));
    // Only a selected newsgroup has counts; selecting a server or anything else above a newsgroup
    // blanks them.
    if (selection->host.empty() || selection->newsgroup.empty())
        SetCounts({}, {}, {});
    else
        CountArticles(*selection);
}

// A database that cannot be read leaves the counts blank; the reason goes to the
// trace, since a box on every focus change would trap the user.
void CTopLeftPane1::CountArticles(const CSelection& selection)
{
    try
    {
        // The sync mode flag picks which article database is opened. An empty data root leaves the
        // accessor's default in place.
        CAfxDataAccessNNTP access(selection.host, selection.newsgroup, selection.syncMode ? 1 : 0);
        if (!m_dataRoot.empty())
            access.SetDataRoot(m_dataRoot);
        int total = 0;
        int read = 0;
        access.CountArticles(total, read);
        // Unread is the difference between total and read, taken in long long so the subtraction
        // cannot overflow int.
        SetCounts(FormatCount(total), FormatCount(read), FormatCount(static_cast<long long>(total) - read));
    }
    catch (const std::exception& error)
    {
        SetCounts({}, {}, {});
        Trace("Status form: counting failed: " + std::string(error.what()));
    }
}

void CTopLeftPane1::ArticlesChanged()
{
    // The timer is not restarted while it runs, so the refresh comes at most 250 ms after the
    // first call of a burst, not after the last.
    if (!m_refreshSoon->isActive())
        m_refreshSoon->start();
}

void CTopLeftPane1::SetPostQueueCount(unsigned count)
{
    // From another thread, the call is queued to the widget's own thread and repeated there,
    // because Qt widgets may only be changed on that thread.
    if (QThread::currentThread() != thread())
    {
        QMetaObject::invokeMethod(
            this, [this, count] { SetPostQueueCount(count); }, Qt::QueuedConnection);
        return;
    }
    m_texts[IDC_POST_QUEUE]->setText(QString::number(count));
}

void CTopLeftPane1::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    Refresh();
}

void CTopLeftPane1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
}
