#pragma once
#include <QListView>
#include <QStringList>
#include <ctime>
#include <string>
#include <vector>

class CHistoryLineModel;

// A read-only, scrolling list of time-stamped text lines with a line limit: when a
// line arrives while the limit is reached, the oldest goes first.
class CHistoryCtrl : public QListView
{
    Q_OBJECT
public:
    // One line to add: the moment it was received and its text.
    struct CEntry
    {
        std::time_t when = 0;
        std::string text;
    };

    explicit CHistoryCtrl(QWidget* parent = nullptr);

    void SetTimeStampFormat(std::string format) { m_format = std::move(format); }
    void SetMaxLines(int lines);
    int MaxLines() const { return m_maxLines; }

    // Adds each entry as "<time stamp> <text>" in order, then shows the newest line.
    void AddLines(const std::vector<CEntry>& entries);
    void ClearHistory();
    int LineCount() const;
    QString Line(int row) const;

private:
    QString Stamp(std::time_t when);

    CHistoryLineModel* m_model = nullptr;
    std::string m_format = "%m/%d/%Y %I:%M:%S %p";
    int m_maxLines = 300;
    std::time_t m_lastStampTime = -1;
    QString m_lastStamp;
};
