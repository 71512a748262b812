#pragma once
#include "core/IPrompt.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The prompt seam as message boxes owned by the main window. A worker's box is
// shown by the GUI thread while the worker waits for the answer; the worker holds
// no lock meanwhile.
class CQtPrompt : public QObject, public IPrompt
{
    Q_OBJECT
public:
    void Warning(const std::string& text) override;
    EAnswer Ask(const std::string& text, const std::string& caption, EButtons buttons) override;
    void SetOwner(QWidget* owner) { m_owner = owner; }

    // The boxes of the GUI thread, also for the widgets' own questions.
    static void ShowWarning(QWidget* owner, const QString& text);
    static EAnswer ShowQuestion(QWidget* owner, const QString& text, const QString& caption,
                                EButtons buttons);

private:
    template <class F> void OnGuiThread(F&& body);
    QPointer<QWidget> m_owner;
};
