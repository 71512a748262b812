/*
 * Shows a list of e-mail addresses loaded from the user settings, lets the user add or remove
 * entries, and returns the selected ones through Chosen after the dialog closes. Each accepted add
 * and each remove writes the whole list back at once through Save, so the stored value follows the
 * list widget without a separate commit step. Load and Save use one semicolon-joined string under
 * the same setting name.
 */
#include "ui/CAddressBookDialog.h"

#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "nntp/CMailFacade.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace
{
// Load and Save share this setting name; renaming it would leave a list stored under the old name
// unread.
const char* const kSetting = "AddressBook";
}

CAddressBookDialog::CAddressBookDialog(QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_newAddress(new QLineEdit(this))
{
    setWindowTitle("Address Book");
    // Extended selection lets Chosen return several addresses at once and lets Remove delete
    // several in one click.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->addItems(Load());
    m_newAddress->setPlaceholderText("name@example.org");
    auto* add = new QPushButton("Add", this);
    auto* remove = new QPushButton("Remove", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Choose");

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Email address", this), 0, 0, 1, 2);
    layout->addWidget(m_list, 1, 0, 1, 2);
    layout->addWidget(m_newAddress, 2, 0);
    layout->addWidget(add, 2, 1);
    layout->addWidget(remove, 3, 1);
    layout->addWidget(buttons, 4, 0, 1, 2);

    connect(add, &QPushButton::clicked, this,
            [this]
            {
                // The edit is cleared only when the address was accepted, so a refused entry stays
                // in the edit for correction.
                if (AddAddress(m_newAddress->text()))
                    m_newAddress->clear();
            });
    connect(remove, &QPushButton::clicked, this, &CAddressBookDialog::RemoveSelected);
    // A double-click closes the dialog as accepted, and Chosen then returns whatever is selected
    // at that moment.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QStringList CAddressBookDialog::Load()
{
    std::string stored;
    try
    {
        stored = CEditReg().ReadText(CEditReg::UserKey(), kSetting);
    }
    catch (const std::exception&)
    {
        // A read that throws is treated as an empty book, so the dialog opens with no entries
        // instead of failing.
        return {}; // no address book yet
    }
    return QString::fromStdString(stored).split(';', Qt::SkipEmptyParts);
}

void CAddressBookDialog::Save(const QStringList& addresses)
{
    // A failed write only warns; the dialog's list keeps the change.
    if (!CEditReg().WriteText(CEditReg::UserKey(), kSetting, addresses.join(';').toStdString()))
        ShowWarning("Failed to save the address book.");
}

bool CAddressBookDialog::AddAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (!CMailFacade::IsAcceptableAddress(trimmed.toStdString()))
    {
        ShowWarning("\"" + trimmed.toStdString() + "\" is not an e-mail address.");
        return false;
    }
    if (m_list->findItems(trimmed, Qt::MatchFixedString).isEmpty())
        m_list->addItem(trimmed);
    Save(Addresses());
    return true;
}

void CAddressBookDialog::RemoveSelected()
{
    // Deleting a QListWidgetItem also takes it out of the list, so the save below sees the
    // remaining entries.
    qDeleteAll(m_list->selectedItems());
    Save(Addresses());
}

QStringList CAddressBookDialog::Addresses() const
{
    QStringList all;
    for (int i = 0; i < m_list->count(); ++i)
        all << m_list->item(i)->text();
    return all;
}

QStringList CAddressBookDialog::Chosen() const
{
    QStringList chosen;
    for (const QListWidgetItem* item : m_list->selectedItems())
        chosen << item->text();
    return chosen;
}
