/*
 * Edits a category's name, expiry days and autoscan flag. Show copies a CCategoryOptions into the
 * widgets, and Read copies the same three fields back, leaving the other fields untouched.
 */
#include "ui/CUpdateCategoryDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

CUpdateCategoryDlg::CUpdateCategoryDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CUpdateCategoryDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("categoryName"));
    m_name->setMaxLength(255);
    form->addRow(QStringLiteral("Category &name:"), m_name);
    m_expire = new QSpinBox(this);
    m_expire->setObjectName(QStringLiteral("expireDays"));
    // The range is zero to 9999 days; a stored value outside it is clamped by the spin box when
    // shown.
    m_expire->setRange(0, 9999);
    auto* expireRow = new QHBoxLayout;
    expireRow->addWidget(m_expire);
    expireRow->addWidget(new QLabel(QStringLiteral("days"), this));
    expireRow->addStretch();
    form->addRow(QStringLiteral("&Expire messages older than"), expireRow);
    layout->addLayout(form);
    m_autoscan = new QCheckBox(QStringLiteral("Include category in &autoscan"), this);
    m_autoscan->setObjectName(QStringLiteral("autoscan"));
    layout->addWidget(m_autoscan);
    layout->addStretch();
}

void CUpdateCategoryDlg::Show(const CCategoryOptions& options)
{
    m_name->setText(QString::fromStdString(options.name));
    m_expire->setValue(options.expiration);
    m_autoscan->setChecked(options.autoScan);
}

void CUpdateCategoryDlg::Read(CCategoryOptions& options) const
{
    // The name is read as typed, untrimmed; only IsNameBlank ignores surrounding spaces.
    options.name = m_name->text().toStdString();
    options.expiration = m_expire->value();
    options.autoScan = m_autoscan->isChecked();
}

bool CUpdateCategoryDlg::IsNameBlank() const
{
    // A name made only of spaces counts as blank.
    return m_name->text().trimmed().isEmpty();
}

void CUpdateCategoryDlg::FocusName()
{
    m_name->setFocus();
}
