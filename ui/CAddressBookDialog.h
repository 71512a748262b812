#pragma once
#include <QDialog>

class QLineEdit;
class QListWidget;

// The CC address book: e-mail addresses kept with the settings (User section,
// "AddressBook", separated by semicolons). The user adds, removes and chooses.
class CAddressBookDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CAddressBookDialog(QWidget* parent = nullptr);

    static QStringList Load();
    static void Save(const QStringList& addresses);

    // Adds the address typed in the edit, refusing what cannot be a plain address.
    bool AddAddress(const QString& address);
    void RemoveSelected();
    QStringList Chosen() const;
    QStringList Addresses() const;
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list;
    QLineEdit* m_newAddress;
};
