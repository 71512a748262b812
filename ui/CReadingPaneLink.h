#pragma once
#include "download/IHeaderList.h"
#include "nntp/IArticleMailLink.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CHeaderViewUG;
class CViewArticle;
class IArticleListener;

// Joins the header list and the article view to the main window: the window
// messages meant for them (1035/1036 to the grid, 1056-1058 to the list, 1047 to
// the article view) reach their methods, a selected row becomes message 1034, the
// on-demand fetch gets the list's own connection, and a header synchronization of
// the newsgroup on show gets the list's row listener, so new rows appear as stored.
// The article view's first mail link answers message 1051 and "Reply to Sender".
class CReadingPaneLink : public QObject, public IHeaderList, public IArticleMailLink
{
    Q_OBJECT
public:
    CReadingPaneLink(CHeaderViewUG* headers, CViewArticle* article, QObject* parent);
    ~CReadingPaneLink() override;

    std::shared_ptr<CADODatabase> Connection() override;
    std::string FirstMailLink() override;
    // The list's row listener; it keeps the events of the newsgroup on show.
    std::shared_ptr<IArticleListener> Listener() const;
    // The list's listener when it shows this newsgroup, else none.
    std::shared_ptr<IArticleListener> ListenerFor(const QString& host, const QString& newsgroup) const;
    void ShowNewsgroup(const QString& host, const QString& newsgroup, int mode);

protected:
    bool event(QEvent* event) override;

private:
    QPointer<CHeaderViewUG> m_headers;
    QPointer<CViewArticle> m_article;
};
