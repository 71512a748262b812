/*
 * Builds the User options page from four text fields in a form and a numeric split size edit. Each
 * is registered through TextEdit or NumberEdit under its control id, and a CArchiveUserConfig is
 * handed to the base page. The form lets its fields grow with the page width, while the trailing
 * stretch keeps the split row at its natural width.
 */
#include "ui/CConfigUserPage.h"

#include "core/CArchiveUserConfig.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CConfigUserPage::CConfigUserPage(QWidget* parent)
    : COptionPage(std::make_unique<CArchiveUserConfig>(), parent)
{
    auto* group = new QGroupBox(tr("User information used to post messages to newsgroups"), this);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(tr("Name:"), TextEdit(IDC_NAME));
    form->addRow(tr("Organization:"), TextEdit(IDC_ORGANIZATION));
    form->addRow(tr("From e-mail address:"), TextEdit(IDC_FROM));
    form->addRow(tr("Reply-to e-mail address:"), TextEdit(IDC_REPLY_TO));

    auto* split = new QHBoxLayout;
    split->addWidget(new QLabel(tr("Split messages larger than"), this));
    // The split size edit allows 4 digits; the value is in KB, as the label beside it says.
    split->addWidget(NumberEdit(IDC_SPLIT_SIZE, 4));
    split->addWidget(new QLabel(tr("KB"), this));
    split->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(split);
    layout->addStretch();
}
