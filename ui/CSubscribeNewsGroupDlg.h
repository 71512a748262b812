#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;

// Picks newsgroups of a server's list to subscribe: a filter line and a list
// with several selections; subscribed ones are shown ticked and cannot be chosen again.
class CSubscribeNewsGroupDlg : public QDialog
{
    Q_OBJECT
public:
    CSubscribeNewsGroupDlg(QWidget* parent, const QString& host, const QStringList& newsgroups,
                           const QStringList& subscribed);
    QStringList Chosen() const;
    void SetFilter(const QString& text);
    void Choose(const QStringList& names);

private:
    void ApplyFilter(const QString& text);
    void UpdateCount();

    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
};
