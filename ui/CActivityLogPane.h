#pragma once
#include <QPlainTextEdit>

// The Log tab until the activity log view arrives: appends each line of message
// 1029 with its time, and can be stopped, started and cleared.
class CActivityLogPane : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CActivityLogPane(QWidget* parent);
    ~CActivityLogPane() override;
    void SetLogging(bool on) { m_logging = on; }
    bool IsLogging() const { return m_logging; }
    QStringList Lines() const;

protected:
    bool event(QEvent* event) override;

private:
    bool m_logging = true;
};
