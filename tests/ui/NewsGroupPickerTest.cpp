// The newsgroup picker through its widgets: the filter, "Display All", the
// subscribed-only toggle, the chosen list with its checks, the heading's sort,
// and a catalogue of 300,000 names read a page at a time.
#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CCategoryOptions.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"
#include "ui/CNewsGroupListModel.h"
#include "ui/CSubscribeNewsGroupDlg.h"
#include "ui/support/CUiTestSupport.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <memory>

namespace
{
// Host is the server the picker opens on by default; OtherHost holds one name containing "bin",
// and its absence from the "bin" results shows the list keeps to one server.
const char* const Host = "news.example.org";
const char* const OtherHost = "other.example.org";

// Names of a server, stored in one transaction.
void AddNames(const std::string& host, const std::vector<std::string>& names)
{
    // AddHost registers the server first so GetHostID can find the ServerID the rows are keyed by;
    // a failed lookup ends only this helper, through QVERIFY.
    CAfxDataAccessNNTP catalogue;
    catalogue.AddHost({host, "", "", "Default", "", ""});
    int serverId = 0;
    QVERIFY(catalogue.GetHostID(host, serverId));
    CADODatabase database;
    // The names go into the catalogue database as raw rows, with no subscription attached.
    database.Open(CNewsSchema::CataloguePath(GetDataRoot()));
    // One transaction around every insert, so the 300,000 names of largeCatalogueIsReadInPages are
    // written in a single commit rather than one per row.
    CDbTransaction transaction(database);
    for (const std::string& name : names)
        database.Execute("INSERT INTO news (ServerID, News_Group) VALUES (?, ?)", {serverId, name});
    transaction.Commit();
}

// Subscribes on Host only, under the category "Reading", which is added first so SubscribeAll has
// a category to place the names in.
void SubscribeNames(const std::vector<std::string>& names)
{
    CAfxDataAccessNNTP catalogue;
    CCategoryOptions options;
    options.name = "Reading";
    catalogue.AddCategory(Host, options);
    catalogue.SubscribeAll("Reading", names, Host);
}

// Calls fetchMore until canFetchMore is false, so a paged model yields the whole filtered list,
// not only its first page.
QStringList Listed(CSubscribeNewsGroupDlg& dialog)
{
    QStringList names;
    CNewsGroupListModel* model = dialog.Model();
    while (model->canFetchMore())
        model->fetchMore();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->NameAt(row);
    return names;
}

// Looks a button up by object name ("search", "displayAll", "add", "remove"); the result is null
// if no button has that name.
QPushButton* ButtonOf(QWidget& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Sets the filter text and then clicks search; the list is compared only after that click.
void Search(CSubscribeNewsGroupDlg& dialog, const QString& filter)
{
    dialog.FilterEdit()->setText(filter);
    ButtonOf(dialog, "search")->click();
}

void DoubleClickRow(CSubscribeNewsGroupDlg& dialog, int row)
{
    QTableView* grid = dialog.Grid();
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    // A view takes a double-click only on the row it was pressed on.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The press and release go before mouseDClick, all at the centre of the row's first cell.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

QStringList Items(QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}
} // namespace

class NewsGroupPickerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CUiTestRoot> m_root;

    // If the window is not exposed, only a warning is logged and the test goes on, so the
    // mouse-driven steps that follow may then fail.
    std::unique_ptr<CSubscribeNewsGroupDlg> Open(const char* host = Host)
    {
        auto dialog = std::make_unique<CSubscribeNewsGroupDlg>(nullptr, QString::fromLatin1(host));
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get()))
            qWarning("picker not exposed");
        return dialog;
    }

private slots:
    // Each test gets a fresh root with nine names on Host, one on OtherHost and two subscribed;
    // cleanup drops the root so no row carries over to the next test.
    void init()
    {
        m_root = std::make_unique<CUiTestRoot>();
        // The names cover the cases below: mixed case in "Binary", the LIKE wildcards % and _, a
        // quote, and "alt.test" as a prefix of "alt.test.big".
        AddNames(Host, {"rec.bin.misc", "alt.test.big", "alt.binaries.pictures", "comp.lang.c", "alt.test",
                        "alt.Binary.sounds", "misc.100%_pure", "misc.100x.pure", "alt.o'brien"});
        AddNames(OtherHost, {"alt.bin.elsewhere"});
        SubscribeNames({"comp.lang.c", "alt.test"});
    }
    void cleanup() { m_root.reset(); }

    // Expected names come in case-insensitive order: "binaries" sorts before "Binary" because i
    // comes before y.
    void filterListsNamesContainingItInOrder_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bin anywhere, any case")
            << "bin" << QStringList{"alt.binaries.pictures", "alt.Binary.sounds", "rec.bin.misc"};
        QTest::newRow("blanks around are trimmed")
            << "  BIN  " << QStringList{"alt.binaries.pictures", "alt.Binary.sounds", "rec.bin.misc"};
        // Read as wildcards, "100%_" would also match misc.100x.pure (100, then anything, then one
        // character); only the literal name is expected.
        QTest::newRow("% and _ are plain characters") << "100%_" << QStringList{"misc.100%_pure"};
        QTest::newRow("a quote is a plain character") << "o'b" << QStringList{"alt.o'brien"};
        QTest::newRow("no match") << "nothing.here" << QStringList{};
    }
    void filterListsNamesContainingItInOrder()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        auto dialog = Open();
        // Before any search all nine Host names count, and the OtherHost name is not among them.
        QCOMPARE(dialog->Model()->TotalCount(), 9);
        QCOMPARE(dialog->Grid()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("News Group"));
        Search(*dialog, filter);
        QCOMPARE(Listed(*dialog), expected);
        // TotalCount follows the filter, so "no match" brings it down to 0.
        QCOMPARE(dialog->Model()->TotalCount(), expected.size());
        QVERIFY(m_root->Driver().Texts().isEmpty()); // no "failed"
    }

    void enterInTheFilterSearchesAndDisplayAllClearsIt()
    {
        // Return in the filter runs the search, and Display All empties the filter and brings back
        // all nine names in name order.
        auto dialog = Open();
        dialog->FilterEdit()->setFocus();
        QTest::keyClicks(dialog->FilterEdit(), "comp");
        QTest::keyClick(dialog->FilterEdit(), Qt::Key_Return);
        QVERIFY(dialog->isVisible()); // Enter searched; it did not close the picker
        QCOMPARE(Listed(*dialog), QStringList{"comp.lang.c"});
        ButtonOf(*dialog, "displayAll")->click();
        QVERIFY(dialog->FilterEdit()->text().isEmpty());
        QCOMPARE(Listed(*dialog).size(), 9);
        QCOMPARE(Listed(*dialog).first(), QStringLiteral("alt.binaries.pictures"));
    }

    void toggleListsSubscribedOnlyAndWritesTheSetting()
    {
        // The toggle stores "S" under GroupDisplay for subscribed-only and "A" for all.
        auto dialog = Open();
        QVERIFY(!dialog->SubscribedToggle()->isChecked()); // always opens with the full list
        dialog->SubscribedToggle()->click();
        QCOMPARE(Listed(*dialog), (QStringList{"alt.test", "comp.lang.c"}));
        QCOMPARE(CEditReg().ReadText(CEditReg::AdvancedKey(), "GroupDisplay"), std::string("S"));
        Search(*dialog, "comp"); // the filter works within the subscribed ones
        QCOMPARE(Listed(*dialog), QStringList{"comp.lang.c"});
        // The filter is emptied before toggling back, so the nine checked afterwards are the whole
        // list.
        dialog->FilterEdit()->clear();
        dialog->SubscribedToggle()->click();
        QCOMPARE(Listed(*dialog).size(), 9);
        QCOMPARE(CEditReg().ReadText(CEditReg::AdvancedKey(), "GroupDisplay"), std::string("A"));
    }

    void chooseAddRemoveAndOk()
    {
        auto dialog = Open();
        Search(*dialog, "alt.test");
        QCOMPARE(Listed(*dialog), (QStringList{"alt.test", "alt.test.big"}));
        // Among the filtered rows ["alt.test", "alt.test.big"], row 1 is alt.test.big.
        DoubleClickRow(*dialog, 1); // alt.test.big
        QCOMPARE(Items(dialog->ChosenList()), QStringList{"alt.test.big"});
        // A chosen name that begins with the added one counts as it.
        dialog->Grid()->setCurrentIndex(dialog->Model()->index(0, 0));
        ButtonOf(*dialog, "add")->click();
        // QTRY waits for the message box text, which the driver may record only after the event
        // loop runs.
        QTRY_COMPARE(m_root->Driver().Texts(), QStringList{"alt.test is already included."});
        QCOMPARE(Items(dialog->ChosenList()), QStringList{"alt.test.big"});

        // Removing without a selection is refused; with one it goes.
        dialog->ChosenList()->clearSelection();
        ButtonOf(*dialog, "remove")->click();
        QTRY_COMPARE(m_root->Driver().Texts().size(), 2);
        QCOMPARE(m_root->Driver().Texts().last(),
                 QStringLiteral("Please select the news group to delete from the list box."));
        dialog->ChosenList()->item(0)->setSelected(true);
        ButtonOf(*dialog, "remove")->click();
        QCOMPARE(dialog->ChosenList()->count(), 0);

        // alt.test.big may follow alt.test; two double-clicks come back in name order.
        DoubleClickRow(*dialog, 0);
        DoubleClickRow(*dialog, 1);
        Search(*dialog, "bin");
        DoubleClickRow(*dialog, 0); // alt.binaries.pictures
        QCOMPARE(m_root->Driver().Texts().size(), 2);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Chosen returns the names in name order, not in the order they were added.
        QCOMPARE(dialog->Chosen(), (QStringList{"alt.binaries.pictures", "alt.test", "alt.test.big"}));
    }

    void cancelReturnsNothing()
    {
        auto dialog = Open();
        // A name set through SetChosen is still dropped when the dialog is cancelled.
        dialog->SetChosen({"comp.lang.c"});
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(dialog->Chosen().isEmpty());
    }

    void headingClickedTwiceSortsDescending()
    {
        auto dialog = Open();
        QHeaderView* header = dialog->Grid()->horizontalHeader();
        // The click lands 20 pixels into section 0, at half the header's height.
        const QPoint at(header->sectionViewportPosition(0) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(Listed(*dialog).first(), QStringLiteral("alt.binaries.pictures"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        const QStringList names = Listed(*dialog);
        QCOMPARE(names.first(), QStringLiteral("rec.bin.misc"));
        QCOMPARE(names.last(), QStringLiteral("alt.binaries.pictures"));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void aServerWithoutNamesListsNothing()
    {
        // A host with no catalogue rows gives an empty model rather than a message.
        auto dialog = Open("unknown.example.org");
        QCOMPARE(dialog->Model()->rowCount(), 0);
        QCOMPARE(dialog->Model()->TotalCount(), 0);
    }

    // 300,000 names: the picker reads one page, and pages follow each other
    // without a gap or a repeat however far the grid scrolls.
    void largeCatalogueIsReadInPages()
    {
        std::vector<std::string> names;
        names.reserve(300000);
        // The names look like "big.group.7.n7"; i % 1000 makes sorted order differ from insertion
        // order: big.group.0.n1000 (i = 1000) sorts right after big.group.0.n0.
        for (int i = 0; i < 300000; ++i)
            names.push_back("big.group." + std::to_string(i % 1000) + ".n" + std::to_string(i));
        AddNames("big.example.org", names);
        // Sorted by std::string byte order, which is the order the model's rows are compared
        // against.
        std::sort(names.begin(), names.end());

        auto dialog = Open("big.example.org");
        CNewsGroupListModel* model = dialog->Model();
        QCOMPARE(model->TotalCount(), 300000);
        // Right after opening, only PageRows rows are loaded, although TotalCount is 300,000.
        QCOMPARE(model->rowCount(), CNewsGroupListModel::PageRows);
        QScrollBar* bar = dialog->Grid()->verticalScrollBar();
        // Five jumps to the bottom, each followed by a 20 ms wait so the view can ask for another
        // page; the result must be more than two pages and fewer than all rows.
        for (int i = 0; i < 5; ++i)
        {
            bar->setValue(bar->maximum());
            QTest::qWait(20);
        }
        QVERIFY(model->rowCount() > 2 * CNewsGroupListModel::PageRows);
        QVERIFY(model->rowCount() < 300000);
        // Each loaded row equals the sorted name at the same index, so the pages join without a
        // gap or a repeat.
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->NameAt(row).toStdString(), names[static_cast<size_t>(row)]);

        // Names with i % 1000 == 999 that contain "n2999" come from i = 2999, 29999 and 299999,
        // hence three rows.
        Search(*dialog, "group.999.n2999");
        QCOMPARE(Listed(*dialog),
                 (QStringList{"big.group.999.n2999", "big.group.999.n29999", "big.group.999.n299999"}));
    }
};

QTEST_MAIN(NewsGroupPickerTest)
#include "NewsGroupPickerTest.moc"
