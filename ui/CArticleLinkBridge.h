#pragma once
#include <QObject>
#include <QString>

// The object the click script of the article view reaches through the web
// channel: it only passes the clicked link's text and attributes on.
class CArticleLinkBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void newsgroupClicked(const QString& name) { emit newsgroupLink(name); }
    Q_INVOKABLE void threadClicked(const QString& articleId, const QString& server, const QString& newsgroup)
    {
        emit threadLink(articleId, server, newsgroup);
    }

signals:
    void newsgroupLink(const QString& name);
    void threadLink(const QString& articleId, const QString& server, const QString& newsgroup);
};
