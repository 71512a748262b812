/*
 * Shows time-stamped lines in a list view over a CHistoryLineModel that keeps at most a set number
 * of them. AddLines formats each entry's time with strftime and the configured format, reusing the
 * last stamp, and hands the whole batch to the model in one Append before it scrolls to the newest
 * line.
 */
#include "ui/CHistoryCtrl.h"

#include "ui/CHistoryLineModel.h"

CHistoryCtrl::CHistoryCtrl(QWidget* parent) : QListView(parent), m_model(new CHistoryLineModel(this))
{
    setObjectName(QStringLiteral("HistoryCtrl"));
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setAlternatingRowColors(true);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::Box);
}

// The model trims at once when the new limit is below the current count; the control keeps its own
// copy only for MaxLines.
void CHistoryCtrl::SetMaxLines(int lines)
{
    m_model->SetMaxLines(lines);
    m_maxLines = lines;
}

QString CHistoryCtrl::Stamp(std::time_t when)
{
    // Lines of one second share their stamp; format it once.
    if (when == m_lastStampTime)
        return m_lastStamp;
    // localtime_r converts in the local time zone; strftime returns 0 when the text would not fit
    // in 64 bytes, which gives an empty stamp.
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, m_format.c_str(), &local);
    m_lastStampTime = when;
    m_lastStamp = QString::fromLatin1(text, static_cast<qsizetype>(length));
    return m_lastStamp;
}

void CHistoryCtrl::AddLines(const std::vector<CEntry>& entries)
{
    if (entries.empty())
        return;
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries.size()));
    for (const CEntry& entry : entries)
        lines.push_back(Stamp(entry.when) + QLatin1Char(' ') + QString::fromStdString(entry.text));
    m_model->Append(lines);
    // Scrolls only after the whole batch is in, so the newest line shows.
    scrollToBottom();
}

void CHistoryCtrl::ClearHistory()
{
    m_model->Clear();
}

int CHistoryCtrl::LineCount() const
{
    return m_model->rowCount();
}

QString CHistoryCtrl::Line(int row) const
{
    return m_model->Line(row);
}
