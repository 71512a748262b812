#include "ui/CSubscribeNewsGroupDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

CSubscribeNewsGroupDlg::CSubscribeNewsGroupDlg(QWidget* parent, const QString& host,
                                               const QStringList& newsgroups, const QStringList& subscribed)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSubscribeNewsGroupDlg"));
    setWindowTitle(QStringLiteral("Subscribe News Groups - %1").arg(host));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Show news groups containing:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setClearButtonEnabled(true);
    label->setBuddy(m_filter);
    layout->addWidget(label);
    layout->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("newsgroups"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSortingEnabled(true);
    for (const QString& name : newsgroups)
    {
        auto* item = new QListWidgetItem(name, m_list);
        if (subscribed.contains(name))
        {
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            item->setCheckState(Qt::Checked);
            item->setToolTip(QStringLiteral("Subscribed"));
        }
    }
    layout->addWidget(m_list, 1);
    m_count = new QLabel(this);
    layout->addWidget(m_count);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(m_filter, &QLineEdit::textChanged, this, &CSubscribeNewsGroupDlg::ApplyFilter);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CSubscribeNewsGroupDlg::UpdateCount);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    UpdateCount();
    resize(440, 520);
}

void CSubscribeNewsGroupDlg::ApplyFilter(const QString& text)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setHidden(!m_list->item(i)->text().contains(text, Qt::CaseInsensitive));
}

void CSubscribeNewsGroupDlg::UpdateCount()
{
    m_count->setText(QStringLiteral("%1 news groups, %2 chosen").arg(m_list->count()).arg(Chosen().size()));
}

void CSubscribeNewsGroupDlg::SetFilter(const QString& text)
{
    m_filter->setText(text);
}

void CSubscribeNewsGroupDlg::Choose(const QStringList& names)
{
    for (int i = 0; i < m_list->count(); ++i)
    {
        QListWidgetItem* item = m_list->item(i);
        if (names.contains(item->text()) && (item->flags() & Qt::ItemIsSelectable))
            item->setSelected(true);
    }
}

QStringList CSubscribeNewsGroupDlg::Chosen() const
{
    QStringList names;
    for (QListWidgetItem* item : m_list->selectedItems())
        if (!item->isHidden())
            names << item->text();
    names.sort();
    return names;
}
