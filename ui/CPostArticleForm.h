#pragma once
#include "nntp/CMailFacade.h"
#include "nntp/CPostCommand.h"
#include "nntp/CPostQueue.h"
#include "nntp/CPostingEngine.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class IHostSource;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The "Post Article" tab: server, newsgroups, CC, subject, body and attachments,
// posted through the post queue and its posting thread.
class CPostArticleForm : public QWidget
{
    Q_OBJECT

public:
    // Gets the newsgroups for the edit from the main window's picker: the server
    // and the edit's text in, the new text out (a null string keeps the edit).
    using NewsgroupPicker = std::function<QString(const QString& host, const QString& current)>;
    // Hands a mailto: address to the desktop; tests record it instead.
    using UrlOpener = std::function<bool(const QUrl& url)>;

    // hosts: where the posting session finds the server records (default: the catalogue).
    explicit CPostArticleForm(bool developerMode = false, IHostSource* hosts = nullptr,
                              QWidget* parent = nullptr);
    ~CPostArticleForm() override;

    // The server list from the catalogue, without the "default" host.
    void FillHostComboBox();
    void SetNewsgroupPicker(NewsgroupPicker picker) { m_picker = std::move(picker); }
    void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    void AddAttachment(const QString& path);
    QStringList Attachments() const;
    // The Post command; true when the article was queued.
    bool Post();
    // "Reply to Group": the article view's text quoted line by line, the reply's
    // distribution as newsgroups and "Re: " + its subject.
    void ReplyToGroup(const QString& host, const QString& articleText, const QString& distribution,
                      const QString& subject);
    // "Reply to Sender": the article's first mail link; only a mailto: address goes out.
    bool ReplyToSender(const QString& mailLink);

    static QString QuoteBody(QString text);
    static QUrl MailtoUrl(const QString& link);

    unsigned QueueCount() const { return static_cast<unsigned>(m_queue.Size()); }
    CPostingEngine& Engine() { return *m_engine; }

    QComboBox* HostBox() const { return m_host; }
    QLineEdit* NewsgroupsEdit() const { return m_newsgroups; }
    QLineEdit* CcEdit() const { return m_cc; }
    QLineEdit* SubjectEdit() const { return m_subject; }
    QPlainTextEdit* BodyEdit() const { return m_body; }
    QListWidget* AttachmentList() const { return m_attachments; }
    QPushButton* DeveloperButton() const { return m_developer; }

public slots:
    void OnNewsgroups();
    void OnCc();
    void OnAttach();
    void OnDeleteAttachment();
    void OnClearAttachments();

signals:
    // For the status form's "Msgs in Post Queue" counter.
    void queueCountChanged(unsigned count);
    // "Reply to Group" asks for the post tab to come to the front.
    void activateRequested();

private:
    void BuildLayout(bool developerMode);
    void ShowQueueCount(unsigned count);
    void ClearPostFolder() const;
    std::string SelectedHost() const;
    bool FromAddressSet() const;

    QComboBox* m_host;
    QLineEdit* m_newsgroups;
    QLineEdit* m_cc;
    QLineEdit* m_subject;
    QPlainTextEdit* m_body;
    QListWidget* m_attachments;
    QLabel* m_queueCount;
    QPushButton* m_developer = nullptr;

    NewsgroupPicker m_picker;
    UrlOpener m_opener;

    // The posting thread asks for the chosen server; it never reads the widgets.
    mutable std::mutex m_hostMutex;
    std::string m_selectedHost;

    std::unique_ptr<IHostSource> m_ownHosts;
    CPostQueue m_queue;
    CMailFacade m_mail;
    std::unique_ptr<CPostingEngine> m_engine;
    std::unique_ptr<CPostCommand> m_command;
};
