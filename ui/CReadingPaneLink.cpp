/*
 * Registers itself as the sink's handler for the header list, the header grid and the article
 * view, and turns their window messages into calls on CHeaderViewUG and CViewArticle. Both widgets
 * are held as QPointer, so every call is skipped once a widget is gone. A row picked in the list
 * is reposted to the main window as a show-article message. Query messages carrying a pointer are
 * answered by writing the list's connection or the view's mail link through that pointer.
 */
#include "ui/CReadingPaneLink.h"

#include "core/CSeams.h"
#include "core/Messages.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CQtMessageSink.h"
#include "ui/CViewArticle.h"
#include "ui/CWindowEvent.h"

namespace
{
CQtMessageSink* QtSink()
{
    // Null when the installed sink is not the Qt one; then nothing is registered and no window
    // messages reach this object.
    return dynamic_cast<CQtMessageSink*>(&CSeams::Sink());
}

constexpr EWindow Windows[] = {EWindow::HeaderList, EWindow::HeaderGrid, EWindow::ArticleView};
} // namespace

CReadingPaneLink::CReadingPaneLink(CHeaderViewUG* headers, CViewArticle* article, QObject* parent)
    : QObject(parent), m_headers(headers), m_article(article)
{
    // The same object handles all three windows, so the switch in event() decides by message id
    // alone.
    if (CQtMessageSink* sink = QtSink())
        for (EWindow window : Windows)
            sink->Register(window, this);
    if (m_headers)
        connect(m_headers, &CHeaderViewUG::articleSelected, this,
                [](const QString&, const QString&, qint64 id)
                {
                    // Posted rather than sent, so the main window acts after the selection signal
                    // has returned; the row id travels in wParam.
                    CSeams::Sink().Post(
                        CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_SHOW_ARTICLE, static_cast<intptr_t>(id)));
                });
}

CReadingPaneLink::~CReadingPaneLink()
{
    // Unregister keeps any entry that another object has taken over since.
    if (CQtMessageSink* sink = QtSink())
        for (EWindow window : Windows)
            sink->Unregister(window, this);
}

std::shared_ptr<CADODatabase> CReadingPaneLink::Connection()
{
    return m_headers ? m_headers->Connection() : nullptr;
}

std::string CReadingPaneLink::FirstMailLink()
{
    return m_article ? m_article->CurrentMailLink().toStdString() : std::string();
}

std::shared_ptr<IArticleListener> CReadingPaneLink::Listener() const
{
    return m_headers ? m_headers->Listener() : nullptr;
}

std::shared_ptr<IArticleListener> CReadingPaneLink::ListenerFor(const QString& host, const QString& newsgroup) const
{
    // Null unless both host and newsgroup match what the list shows, so a synchronization of
    // another group does not feed its rows into the visible list.
    if (!m_headers || m_headers->Host() != host || m_headers->Newsgroup() != newsgroup)
        return nullptr;
    return m_headers->Listener();
}

void CReadingPaneLink::ShowNewsgroup(const QString& host, const QString& newsgroup, int mode)
{
    if (m_headers)
        m_headers->ShowNewsgroup(host, newsgroup, mode);
}

bool CReadingPaneLink::event(QEvent* event)
{
    if (!CWindowEvent::IsWindowMessage(event))
        return QObject::event(event);
    CWindowMessage& message = static_cast<CWindowEvent*>(event)->Message();
    switch (message.id)
    {
    case Msg::UWM_NEXT_ARTICLE:
        if (m_headers)
            m_headers->NextArticle();
        break;
    case Msg::UWM_PREVIOUS_ARTICLE:
        if (m_headers)
            m_headers->PreviousArticle();
        break;
    case Msg::UWM_FORWARD_HEADER_1056:
        if (m_headers)
            m_headers->DisplayAll();
        break;
    case Msg::UWM_FORWARD_HEADER_1057:
        if (m_headers)
            m_headers->DisplayRead();
        break;
    case Msg::UWM_FORWARD_HEADER_1058:
        if (m_headers)
            m_headers->DisplayUnread();
        break;
    case Msg::UWM_FORWARD_SEARCH:
        // The search dialog passes itself as the message pointer.
        if (m_headers)
            m_headers->StartSearch(static_cast<CSearchDlg*>(message.pointer));
        break;
    case Msg::UWM_FORWARD_HEADER_1055:
        if (m_headers)
            m_headers->StopSearch();
        break;
    case Msg::UWM_SEARCH_ENDED:
        // lParam carries the search's ticket, a non-zero wParam means the search finished, and the
        // text is optional.
        if (m_headers)
            m_headers->OnSearchEnded(message.lParam, message.wParam != 0,
                                     message.text ? QString::fromStdString(*message.text) : QString());
        break;
    case Msg::UWM_GET_CONNECTION:
        // The sender passes the address of its own result variable; with a null pointer nothing is
        // written.
        if (message.pointer)
            *static_cast<std::shared_ptr<CADODatabase>*>(message.pointer) = Connection();
        break;
    case Msg::UWM_GET_MAIL_LINK:
        if (message.pointer)
            *static_cast<std::string*>(message.pointer) = FirstMailLink();
        break;
    case Msg::UWM_SHOW_PAGE:
        if (m_article && message.text)
            m_article->SetURL(QString::fromStdString(*message.text));
        break;
    default: // the rest is the windows' own business
        break;
    }
    // Every window message counts as handled, unknown ids included, so none falls through to
    // QObject::event.
    return true;
}
