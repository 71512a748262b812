#pragma once
#include "db/CServerRecord.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The server dialog: host, logins, dial-up entry, port, TLS mode and trusted
// certificate. In add mode OK offers a connection test.
class CAddServer : public QDialog
{
    Q_OBJECT
public:
    static const char* const DefaultEntryText; // "LAN, DSL or Cable"

    // Add mode with an empty host; update mode shows the stored server.
    CAddServer(QWidget* parent, const QString& updateHost = QString());

    bool IsUpdate() const { return !m_updateHost.isEmpty(); }
    CServerRecord Record() const;
    void SetStatus(const QString& text);

public slots:
    void accept() override;

private:
    void BuildForm();
    void Load(const std::string& host);
    bool Validate();
    bool Store(const CServerRecord& server);
    void TestConnection(const CServerRecord& server);
    bool DialIfNeeded(const CServerRecord& server);
    void BrowseCertificate();

    QString m_updateHost;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_userId = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_entry = nullptr;
    QLineEdit* m_rasUserId = nullptr;
    QLineEdit* m_rasPassword = nullptr;
    QSpinBox* m_port = nullptr;
    QComboBox* m_tls = nullptr;
    QLineEdit* m_certificate = nullptr;
    // The stored certificate when it is PEM text, which the one-line field cannot
    // show: kept while the field stays empty.
    std::string m_keptPem;
    QLabel* m_status = nullptr;
};
