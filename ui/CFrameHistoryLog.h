#pragma once
#include <QWidget>

class CHistoryLogView;

// The frame of the activity log tab: holds the view, keeps the caption
// "Activity Log", and tells the main window when it becomes active so that the
// tab's toolbar is shown.
class CFrameHistoryLog : public QWidget
{
    Q_OBJECT
public:
    static const char* const Caption;

    explicit CFrameHistoryLog(QWidget* parent = nullptr);
    CHistoryLogView* View() const { return m_view; }

signals:
    void Activated();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CHistoryLogView* m_view = nullptr;
};
