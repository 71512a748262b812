#pragma once
#include "db/CCategoryOptions.h"

#include <QDialog>

class QTabWidget;
class CUpdateCategoryDlg;
class CMessageFilterDlg;
class CExcludeMsgFilterDlg;

// The category sheet: general options, include and exclude word lists. Action
// "A" adds a category to the server, "U" updates the named one.
class CUpdateCategorySheet : public QDialog
{
    Q_OBJECT
public:
    CUpdateCategorySheet(QWidget* parent, char action, const QString& host,
                         const QString& category = QString());

    // The name stored by OK (for the tree item).
    QString StoredName() const { return m_storedName; }
    QTabWidget* Pages() const { return m_pages; }

public slots:
    void accept() override;

private:
    void Load();
    CCategoryOptions Collect() const;
    bool LeaveGeneralPage();

    char m_action;
    std::string m_host;
    std::string m_category;
    QString m_storedName;
    QTabWidget* m_pages = nullptr;
    CUpdateCategoryDlg* m_general = nullptr;
    CMessageFilterDlg* m_include = nullptr;
    CExcludeMsgFilterDlg* m_exclude = nullptr;
};
