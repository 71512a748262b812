/*
 * A dialog with three pages (general options, an include filter and an exclude filter) for adding
 * ('A') or updating ('U') one category of a host. The constructor loads the options into the
 * pages, and a blank name keeps the user on the general page. OK collects the pages, rejects a
 * duplicate name, stores the category and records the stored name before closing.
 */
#include "ui/CUpdateCategorySheet.h"

#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "db/CAfxDataAccessNNTP.h"
#include "ui/CExcludeMsgFilterDlg.h"
#include "ui/CMessageFilterDlg.h"
#include "ui/CUpdateCategoryDlg.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

CUpdateCategorySheet::CUpdateCategorySheet(QWidget* parent, char action, const QString& host,
                                           const QString& category)
    : QDialog(parent), m_action(action), m_host(host.toStdString()), m_category(category.toStdString())
{
    setObjectName(QStringLiteral("CUpdateCategorySheet"));
    // Only 'U' gets the update title; any other action is titled as an add.
    setWindowTitle(action == 'U' ? QStringLiteral("Update Category") : QStringLiteral("Add Category"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_general = new CUpdateCategoryDlg(m_pages);
    m_include = new CMessageFilterDlg(m_pages);
    m_exclude = new CExcludeMsgFilterDlg(m_pages);
    m_pages->addTab(m_general, QStringLiteral("General Options"));
    m_pages->addTab(m_include, QString::fromLatin1(CMessageFilterDlg::Caption));
    m_pages->addTab(m_exclude, QString::fromLatin1(CExcludeMsgFilterDlg::Caption));
    // Moving to a filter page while the name is blank snaps back to page 0. That second change
    // passes the check because its index is 0, so it does not loop.
    connect(m_pages, &QTabWidget::currentChanged, this,
            [this](int index)
            {
                if (index != 0 && !LeaveGeneralPage())
                    m_pages->setCurrentIndex(0);
            });
    layout->addWidget(m_pages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CUpdateCategorySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CUpdateCategorySheet::reject);
    layout->addWidget(buttons);
    resize(520, 420);
    // Load runs only after all three pages exist, because it fills each of them.
    CFunctionHandler("CUpdateCategorySheet::DoModal").Run([this] { Load(); });
}

void CUpdateCategorySheet::Load()
{
    CCategoryOptions options;
    if (m_action == 'A')
    {
        // A new category starts with the configured default expiry and with autoscan on; its
        // filters keep the defaults of CCategoryOptions.
        options.expiration =
            static_cast<int>(CEditReg().ReadNumber(CEditReg::AdvancedKey(), "ExpirationDays"));
        options.autoScan = true;
    }
    else if (m_action == 'U')
        CAfxDataAccessNNTP().GetCategory(m_host, m_category, options);
    else
        RaiseError("CUpdadteCategorySheet::OnInitDialog : Invalid Action");
    m_general->Show(options);
    m_include->Show(options.includeText, options.includeSubject, options.includeBody);
    m_exclude->Show(options.excludeText, options.excludeSubject, options.excludeBody);
}

bool CUpdateCategorySheet::LeaveGeneralPage()
{
    if (!m_general->IsNameBlank())
        return true;
    QMessageBox::information(this, windowTitle(), QStringLiteral("Category is blank."));
    m_general->FocusName();
    return false;
}

CCategoryOptions CUpdateCategorySheet::Collect() const
{
    CCategoryOptions options;
    if (m_action == 'U')
        CAfxDataAccessNNTP().GetCategory(m_host, m_category, options); // keeps what the sheet does not edit
    m_general->Read(options);
    m_include->Read(options.includeText, options.includeSubject, options.includeBody);
    m_exclude->Read(options.excludeText, options.excludeSubject, options.excludeBody);
    return options;
}

void CUpdateCategorySheet::accept()
{
    // The name is checked again on OK, because the user may never have left the general page.
    if (!LeaveGeneralPage())
    {
        m_pages->setCurrentIndex(0);
        return;
    }
    const bool stored =
        CFunctionHandler("CUpdateCategorySheet::DoModal")
            .Run(
                [this]
                {
                    CCategoryOptions options = Collect();
                    CAfxDataAccessNNTP catalogue;
                    const std::vector<std::string> names = catalogue.ListCategories(m_host);
                    // The duplicate check runs only when the name would be new to the host, so
                    // updating a category under its own name does not match itself. The comparison
                    // is exact, so a change of case alone counts as a new name.
                    const bool renamed = m_action == 'A' || options.name != m_category;
                    if (renamed && std::find(names.begin(), names.end(), options.name) != names.end())
                        RaiseError("Duplicate category name " + options.name + " found");
                    if (m_action == 'A')
                        catalogue.AddCategory(m_host, options);
                    else
                        catalogue.UpdateCategory(m_host, m_category, options);
                    // Set only after the store, and it holds the name exactly as stored.
                    m_storedName = QString::fromStdString(options.name);
                });
    // The sheet closes only when Run returns true; otherwise it stays open with the user's edits.
    if (stored)
        QDialog::accept();
}
