/*
 * Builds the Advanced options page from numeric edits for the connection settings, day spins for
 * expiry and compaction, and a pair of layout-style radio buttons. Each control is registered with
 * the COptionPage base under its control id, and the base is given a CArchiveAdvancedConfig. SetUp
 * sets the compaction interval spin's enabled state from the check box, and the toggled connection
 * keeps the two in step afterwards.
 */
#include "ui/CConfigAdvancedPage.h"

#include "core/CArchiveAdvancedConfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

CConfigAdvancedPage::CConfigAdvancedPage(QWidget* parent)
    : COptionPage(std::make_unique<CArchiveAdvancedConfig>(), parent)
{
    auto* connection = new QGroupBox(tr("Connection"), this);
    auto* grid = new QGridLayout(connection);
    // A table of label, control id and digit count drives the loop below, so a new numeric setting
    // needs only one more row here; the digit count goes to NumberEdit.
    const struct
    {
        const char* label;
        int control;
        int digits;
    } numbers[] = {{"Connection timeout (secs)", IDC_CONNECT_TIMEOUT, 3},
                   {"Send/Receive timeout (secs)", IDC_RECEIVE_TIMEOUT, 3},
                   {"Connection retry", IDC_CONNECTION_RETRY, 3},
                   {"Connections per batch download (1-16)", IDC_SERVER_CONNECTIONS, 2},
                   {"Largest article (MB, 1-4096)", IDC_MAX_ARTICLE_MEGABYTES, 4}};
    // Each table entry gets its own grid row, with the label in column 0 and the edit in column 1.
    int row = 0;
    for (const auto& number : numbers)
    {
        grid->addWidget(new QLabel(tr(number.label), connection), row, 0);
        grid->addWidget(NumberEdit(number.control, number.digits), row, 1);
        ++row;
    }
    // Stretching the empty column 2 keeps the labels and edits at their natural width on the left.
    grid->setColumnStretch(2, 1);

    auto* storage = new QGroupBox(tr("Articles"), this);
    auto* days = new QGridLayout(storage);
    days->addWidget(new QLabel(tr("Default article expiration period"), storage), 0, 0);
    days->addWidget(DaysSpin(IDC_EXPIRATION_DAYS), 0, 1);
    days->addWidget(new QLabel(tr("days"), storage), 0, 2);
    m_compact = new QCheckBox(tr("Compact database"), storage);
    Register(IDC_COMPACT_DATABASE, m_compact);
    auto* every = new QHBoxLayout;
    every->addWidget(m_compact);
    every->addStretch();
    every->addWidget(new QLabel(tr("Every"), storage));
    days->addLayout(every, 1, 0);
    m_every = DaysSpin(IDC_COMPACT_EVERY);
    days->addWidget(m_every, 1, 1);
    days->addWidget(new QLabel(tr("days"), storage), 1, 2);
    days->setColumnStretch(3, 1);
    // Changes to the check box enable or disable the interval spin while the page is shown; SetUp
    // handles the state the page starts with.
    connect(m_compact, &QCheckBox::toggled, this, &CConfigAdvancedPage::ApplyCompactState);

    auto* style = new QGroupBox(tr("Windows Layout Style"), this);
    auto* styleLayout = new QVBoxLayout(style);
    auto* defaultStyle = new QRadioButton(tr("Default Style"), style);
    auto* outlookStyle = new QRadioButton(tr("Outlook Style"), style);
    Register(IDC_DEFAULT_STYLE, defaultStyle);
    Register(IDC_OUTLOOK_STYLE, outlookStyle);
    // The button group makes the two style choices exclusive, so only one can be checked at a
    // time.
    auto* pair = new QButtonGroup(style);
    pair->addButton(defaultStyle);
    pair->addButton(outlookStyle);
    styleLayout->addWidget(defaultStyle);
    styleLayout->addWidget(outlookStyle);
    auto* note =
        new QLabel(tr("You need to restart the application to make the new style effective."), style);
    note->setWordWrap(true);
    styleLayout->addWidget(note);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    layout->addWidget(storage);
    layout->addWidget(style);
    layout->addStretch();
}

// A day count with its spin buttons: 1 to 365, at most three digits, no decimals.
QSpinBox* CConfigAdvancedPage::DaysSpin(int control)
{
    auto* spin = new QSpinBox(this);
    spin->setRange(1, 365);
    spin->setAlignment(Qt::AlignRight);
    Register(control, spin);
    return spin;
}

void CConfigAdvancedPage::SetUp()
{
    // toggled fires only on a change, so the starting check state has to be applied here by hand.
    ApplyCompactState();
}

void CConfigAdvancedPage::ApplyCompactState()
{
    m_every->setEnabled(m_compact->isChecked());
}
