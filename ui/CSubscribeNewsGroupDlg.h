#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>

class CNewsGroupListModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

// The newsgroup picker: one server's names from the catalogue, paged as the grid
// scrolls, narrowed by a filter or to the subscribed ones; the user collects
// names in the chosen list and OK returns them. What is done with them is the
// caller's business.
class CSubscribeNewsGroupDlg : public QDialog
{
    Q_OBJECT
public:
    CSubscribeNewsGroupDlg(QWidget* parent, const QString& host);
    ~CSubscribeNewsGroupDlg() override;

    // The chosen names in list order, filled by OK.
    QStringList Chosen() const { return m_result; }
    // Names the chosen list starts with (the post form's current newsgroups).
    void SetChosen(const QStringList& names);

    QLineEdit* FilterEdit() const { return m_filter; }
    QTableView* Grid() const { return m_grid; }
    QListWidget* ChosenList() const { return m_chosen; }
    QPushButton* SubscribedToggle() const { return m_toggle; }
    CNewsGroupListModel* Model() const { return m_model; }

public slots:
    void OnSearch();
    void OnDisplayAll();
    void OnToggle();
    void OnAdd();
    void OnRemove();
    void accept() override;

private:
    void BuildLayout();
    void Open();
    void AddName(const QString& name);
    void SortByHeading();
    void ShowCount();
    // Runs a new query of the grid; the text is shown when it fails.
    bool Requery(const std::function<void()>& query, const QString& failure);

    QString m_host;
    int m_subscribedOnly = 0;
    QStringList m_result;
    QLineEdit* m_filter = nullptr;
    QTableView* m_grid = nullptr;
    CNewsGroupListModel* m_model = nullptr;
    QListWidget* m_chosen = nullptr;
    QPushButton* m_toggle = nullptr;
    QLabel* m_count = nullptr;
    bool m_sorted = false; // the heading was clicked once
};
