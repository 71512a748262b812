/*
 * Keeps a page's widgets by control number in a map, plus the order in which they were registered;
 * the section's Load and CollectControls reach them through the IOptionPage get and set methods.
 * EnsureLoaded runs Load and then SetUp once, on first showing. Leave range-checks the numeric
 * fields in registration order and lets the section collect the values only when all of them pass.
 * A number with no registered control reads as empty text and unchecked, and writes to it are
 * ignored.
 */
#include "ui/COptionPage.h"

#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "download/CAutoscanScheduler.h"
#include "ui/COptionRanges.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

COptionPage::COptionPage(std::unique_ptr<CArchiveConfig> section, QWidget* parent)
    : QWidget(parent), m_section(std::move(section))
{
}

QWidget* COptionPage::Control(int control) const
{
    auto it = m_controls.find(control);
    return it == m_controls.end() ? nullptr : it->second;
}

void COptionPage::Register(int control, QWidget* widget)
{
    // The object name is the number as text, so a control can also be found by name.
    widget->setObjectName(QString::number(control));
    m_controls[control] = widget;
    // Registration order is the order of the checks in Leave; registering a number twice replaces
    // the map entry but lists it twice in m_order.
    m_order.push_back(control);
}

QLineEdit* COptionPage::NumberEdit(int control, int maxDigits)
{
    auto* edit = new QLineEdit(this);
    // With maxDigits 5 this accepts "" up to "99999"; an empty box gets past the validator and is
    // refused as not an integer in Leave.
    const QRegularExpression digits(QStringLiteral("[0-9]{0,%1}").arg(maxDigits));
    edit->setValidator(new QRegularExpressionValidator(digits, edit));
    edit->setMaxLength(maxDigits);
    edit->setAlignment(Qt::AlignRight);
    // Room for maxDigits digits plus three more of margin.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QString(maxDigits + 3, QLatin1Char('0'))));
    Register(control, edit);
    return edit;
}

QLineEdit* COptionPage::TextEdit(int control)
{
    auto* edit = new QLineEdit(this);
    Register(control, edit);
    return edit;
}

void COptionPage::EnsureLoaded()
{
    if (m_setUp)
        return;
    // Set before Load, so a Load that fails is not retried on the next showing.
    m_setUp = true;
    // A value that cannot be read is reported; the page keeps what it loaded.
    CFunctionHandler("Configure options").Run([this] { m_section->Load(this); });
    SetUp();
}

bool COptionPage::ValidateField(int control, const std::string& name)
{
    const std::optional<COptionRange> range = COptionRanges::Find(name);
    // A setting without a range entry is accepted whatever its text.
    if (!range)
        return true;
    bool isNumber = false;
    const int value = QString::fromStdString(GetControlText(control)).toInt(&isNumber);
    if (isNumber && value >= range->minimum && value <= range->maximum)
        return true;
    // Text that is not a number, the empty text included, gets the integer message; with range 1
    // to 60, "75" gets "Please enter an integer between 1 and 60.".
    const std::string text = isNumber ? COptionRanges::RangeMessage(*range) : COptionRanges::IntegerMessage;
    CSeams::Prompt().Ask(text, CAutoscanScheduler::AppTitle, EButtons::Ok);
    QWidget* field = Control(control);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    return false;
}

bool COptionPage::Leave()
{
    if (!m_setUp)
        return true;
    for (int control : m_order)
    {
        if (IsCheckControl(control))
            continue;
        // Only number-kind bindings are checked, and the first refusal stops the scan, so the
        // focus lands on the earliest bad field.
        for (const auto& [name, entry] : m_section->Bound())
            if (entry.control == control && entry.kind == CArchiveStruct::NumberKind &&
                !ValidateField(control, name))
                return false;
    }
    // The section collects only after every field has passed, so a refused page stores nothing.
    m_section->CollectControls(*this);
    return true;
}

bool COptionPage::IsCheckControl(int control) const
{
    return qobject_cast<QAbstractButton*>(Control(control)) != nullptr;
}

std::string COptionPage::GetControlText(int control) const
{
    QWidget* widget = Control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text().toStdString();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return spin->cleanText().toStdString();
    return {};
}

void COptionPage::SetControlText(int control, const std::string& text)
{
    QWidget* widget = Control(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(QString::fromStdString(text));
    else if (auto* spin = qobject_cast<QSpinBox*>(widget))
        spin->setValue(QString::fromStdString(text).toInt());
}

bool COptionPage::GetCheck(int control) const
{
    auto* button = qobject_cast<QAbstractButton*>(Control(control));
    // A missing control or one that is not a button reads as unchecked.
    return button && button->isChecked();
}

void COptionPage::SetCheck(int control, bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(Control(control)))
        button->setChecked(checked);
}
