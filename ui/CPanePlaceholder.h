#pragma once
#include <QFrame>

class QLabel;

// Stands where a pane of a later delivery goes: a titled, quiet panel that
// says what will be there.
class CPanePlaceholder : public QFrame
{
    Q_OBJECT
public:
    CPanePlaceholder(const QString& objectName, const QString& title, const QString& text, QWidget* parent);
    void SetText(const QString& text);

private:
    QLabel* m_text = nullptr;
};
