/*
 * Lets the user pick news groups of one host: a table over CNewsGroupListModel lists the
 * catalogue's groups, the filter and the subscribed-only toggle requery it, and Add, a
 * double-click or Remove change a sorted list of chosen names. Every requery goes through Requery,
 * which holds a wait cursor, reports a thrown error and refreshes the count. OK copies the chosen
 * names into m_result.
 */
#include "ui/CSubscribeNewsGroupDlg.h"

#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "db/CNewsSchema.h"
#include "ui/CNewsGroupListModel.h"
#include "ui/CQtPrompt.h"
#include "ui/CToolbarIcons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
// Width of the name column, set while building the layout and again after the model opens.
constexpr int GridColumnWidth = 450;

QFrame* Separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Off on every button here, so a focused button does not take Enter from Search.
    button->setAutoDefault(false);
    return button;
}

void ShowPlain(QWidget* owner, const QString& text)
{
    QMessageBox::information(owner, QApplication::applicationName(), text);
}

// Waits shown while a statement runs on the window's thread.
class CWaitCursor
{
public:
    // The override cursor is restored when the scope ends, also when an exception leaves it.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

CSubscribeNewsGroupDlg::CSubscribeNewsGroupDlg(QWidget* parent, const QString& host)
    : QDialog(parent), m_host(host), m_model(new CNewsGroupListModel(this))
{
    setObjectName(QStringLiteral("CSubscribeNewsGroupDlg"));
    setWindowTitle(QStringLiteral("Pick news groups"));
    BuildLayout();
    // The catalogue opens during construction, so the list is filled, or a warning shown, before
    // the dialog appears.
    Open();
    resize(760, 560);
}

CSubscribeNewsGroupDlg::~CSubscribeNewsGroupDlg() = default;

void CSubscribeNewsGroupDlg::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Type name or select from list:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setClearButtonEnabled(true);
    label->setBuddy(m_filter);
    QPushButton* search = Button(QStringLiteral("&Search"), "search", this);
    search->setIcon(CToolbarIcons::Icon(CToolbarIcons::Search));
    // Enter in the filter searches; OK is a click.
    search->setDefault(true);
    QPushButton* all = Button(QStringLiteral("Display &All"), "displayAll", this);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(label);
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(search);
    filterRow->addWidget(all);
    layout->addLayout(filterRow);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("newsgroups"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // Rows are six pixels taller than a line of text.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->setColumnWidth(0, GridColumnWidth);
    m_grid->setWordWrap(false);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));

    QPushButton* add = Button(QStringLiteral("Add    "), "add", this);
    add->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    QPushButton* remove = Button(QStringLiteral("Remove"), "remove", this);
    remove->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    m_chosen = new QListWidget(this);
    m_chosen->setObjectName(QStringLiteral("chosen"));
    // Kept sorted, so the chosen names and those accept returns are in alphabetical order.
    m_chosen->setSortingEnabled(true);
    m_chosen->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* lists = new QGridLayout;
    lists->addWidget(m_grid, 0, 0);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(add);
    moves->addWidget(remove);
    moves->addStretch();
    lists->addLayout(moves, 0, 1);
    lists->addWidget(m_chosen, 0, 2);
    lists->addWidget(m_count, 1, 0);
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(2, 2);
    layout->addLayout(lists, 1);
    layout->addWidget(Separator(this));
    auto* hint = new QLabel(
        QStringLiteral("You can double-click the news group to subscribe or click Add button."), this);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    layout->addWidget(Separator(this));

    m_toggle = Button(QStringLiteral("Show only subscribed news groups"), "subscribedOnly", this);
    m_toggle->setCheckable(true);
    m_toggle->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    for (QAbstractButton* button : buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_toggle);
    bottom->addStretch();
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(search, &QPushButton::clicked, this, &CSubscribeNewsGroupDlg::OnSearch);
    connect(all, &QPushButton::clicked, this, &CSubscribeNewsGroupDlg::OnDisplayAll);
    connect(add, &QPushButton::clicked, this, &CSubscribeNewsGroupDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CSubscribeNewsGroupDlg::OnRemove);
    connect(m_toggle, &QPushButton::clicked, this, &CSubscribeNewsGroupDlg::OnToggle);
    connect(m_grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { AddName(m_model->NameAt(index.row())); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CSubscribeNewsGroupDlg::SortByHeading);
    connect(m_model, &CNewsGroupListModel::failed, this,
            [this](const QString& text) { CQtPrompt::ShowWarning(this, text); });
    // The count follows each batch of rows the model inserts.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CSubscribeNewsGroupDlg::ShowCount);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSubscribeNewsGroupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CSubscribeNewsGroupDlg::Open()
{
    CWaitCursor wait;
    try
    {
        m_model->Open(CNewsSchema::CataloguePath(GetDataRoot()), m_host.toStdString());
    }
    catch (const std::exception& error)
    {
        // A failure is only reported; building the dialog goes on.
        CQtPrompt::ShowWarning(this, QStringLiteral("CSubscribeNewsGroupDlg::OnInitDialog\n") +
                                         QString::fromStdString(error.what()));
    }
    m_grid->setColumnWidth(0, GridColumnWidth);
    ShowCount();
}

// Runs one model change under a wait cursor; a thrown std::exception shows the failure text and
// returns false without refreshing the count, so callers skip their follow-up steps.
bool CSubscribeNewsGroupDlg::Requery(const std::function<void()>& query, const QString& failure)
{
    CWaitCursor wait;
    try
    {
        query();
    }
    catch (const std::exception&)
    {
        ShowPlain(this, failure);
        return false;
    }
    ShowCount();
    return true;
}

void CSubscribeNewsGroupDlg::OnSearch()
{
    // Surrounding spaces are trimmed, and the toggle's subscribed-only state applies as well.
    const std::string filter = m_filter->text().trimmed().toStdString();
    const bool subscribedOnly = m_subscribedOnly != 0;
    Requery([&] { m_model->SetQuery(filter, subscribedOnly); }, QStringLiteral("failed"));
}

void CSubscribeNewsGroupDlg::OnDisplayAll()
{
    // An empty filter with the same toggle state lists every group, or every subscribed one.
    m_filter->clear();
    OnSearch();
}

void CSubscribeNewsGroupDlg::OnToggle()
{
    m_subscribedOnly = m_toggle->isChecked() ? 1 : 0;
    const bool on = m_subscribedOnly != 0;
    // The filter typed stays in force: the toggle narrows what the box shows.
    const std::string filter = m_filter->text().trimmed().toStdString();
    // The choice is stored as "S" or "A" only when the requery succeeded.
    if (Requery([&] { m_model->SetQuery(filter, on); }, QStringLiteral("OpenSQL failed")))
        CEditReg().WriteText(CEditReg::AdvancedKey(), "GroupDisplay", on ? "S" : "A");
    m_toggle->setChecked(on);
}

void CSubscribeNewsGroupDlg::SortByHeading()
{
    // Ascending on the first click, then each click turns the direction.
    const bool descending = m_sorted && !m_model->Descending();
    m_sorted = true;
    if (Requery([&] { m_model->SetDescending(descending); }, QStringLiteral("failed")))
        m_grid->horizontalHeader()->setSortIndicator(0,
                                                     descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The indicator is shown even after a failed requery, keeping its old direction.
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
}

void CSubscribeNewsGroupDlg::ShowCount()
{
    const qint64 total = m_model->TotalCount();
    // One group reads "1 news group"; other totals use locale grouping, e.g. "12,345 news groups"
    // in an English locale, and zero reads "0 news groups".
    m_count->setText(total == 1 ? QStringLiteral("1 news group")
                                : QStringLiteral("%L1 news groups").arg(total));
}

void CSubscribeNewsGroupDlg::OnAdd()
{
    const QModelIndex current = m_grid->currentIndex();
    // Without a current row nothing is added.
    if (current.isValid())
        AddName(m_model->NameAt(current.row()));
}

void CSubscribeNewsGroupDlg::AddName(const QString& name)
{
    if (name.isEmpty())
        return;
    // A chosen name that begins with this one counts as this one.
    for (int i = 0; i < m_chosen->count(); ++i)
        if (m_chosen->item(i)->text().startsWith(name, Qt::CaseInsensitive))
        {
            CQtPrompt::ShowWarning(this, name + QStringLiteral(" is already included."));
            return;
        }
    m_chosen->addItem(name);
}

void CSubscribeNewsGroupDlg::OnRemove()
{
    QList<QListWidgetItem*> selected = m_chosen->selectedItems();
    // Nothing selected gives a warning and no change.
    if (selected.isEmpty())
    {
        CQtPrompt::ShowWarning(this,
                               QStringLiteral("Please select the news group to delete from the list box."));
        return;
    }
    for (QListWidgetItem* item : selected)
        delete item;
}

void CSubscribeNewsGroupDlg::SetChosen(const QStringList& names)
{
    // Replaces the whole chosen list without AddName's prefix check; empty names are skipped.
    m_chosen->clear();
    for (const QString& name : names)
        if (!name.isEmpty())
            m_chosen->addItem(name);
}

void CSubscribeNewsGroupDlg::accept()
{
    // m_result is rebuilt from the chosen list before the dialog closes; Cancel leaves it as it
    // was.
    m_result.clear();
    for (int i = 0; i < m_chosen->count(); ++i)
        m_result << m_chosen->item(i)->text();
    QDialog::accept();
}
