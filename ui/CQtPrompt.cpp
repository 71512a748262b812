/*
 * Shows warnings and questions as QMessageBox dialogs parented to the owner widget. A call from a
 * worker thread is forwarded to the GUI thread with a blocking queued call, so the worker waits
 * until the box closes and its result has been written back.
 */
#include "ui/CQtPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace
{
QMessageBox::StandardButtons ButtonsOf(EButtons buttons)
{
    switch (buttons)
    {
    case EButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case EButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case EButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case EButtons::Ok:
        break;
    }
    // EButtons::Ok, and any value the switch does not list, fall back to a single OK button.
    return QMessageBox::Ok;
}

EAnswer AnswerOf(int button)
{
    switch (button)
    {
    case QMessageBox::Yes:
        return EAnswer::Yes;
    case QMessageBox::No:
        return EAnswer::No;
    case QMessageBox::Cancel:
        return EAnswer::Cancel;
    default:
        // Every button not listed here, Ok included, maps to EAnswer::Ok.
        return EAnswer::Ok;
    }
}
} // namespace

template <class F> void CQtPrompt::OnGuiThread(F&& body)
{
    // On the GUI thread the body runs inline, because a blocking queued call to its own thread
    // could not return.
    if (QThread::currentThread() == qApp->thread())
        body();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(body), Qt::BlockingQueuedConnection);
}

void CQtPrompt::ShowWarning(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok, owner);
    box.exec();
}

EAnswer CQtPrompt::ShowQuestion(QWidget* owner, const QString& text, const QString& caption, EButtons buttons)
{
    const QMessageBox::Icon icon = buttons == EButtons::Ok ? QMessageBox::Information : QMessageBox::Question;
    QMessageBox box(icon, caption, text, ButtonsOf(buttons), owner);
    return AnswerOf(box.exec());
}

void CQtPrompt::Warning(const std::string& text)
{
    // The text is captured by copy, so the worker's string need not outlive the queued call.
    OnGuiThread([this, text] { ShowWarning(m_owner, QString::fromStdString(text)); });
}

EAnswer CQtPrompt::Ask(const std::string& text, const std::string& caption, EButtons buttons)
{
    // The starting value of Cancel is overwritten before Ask returns, since both paths of
    // OnGuiThread finish the body first.
    EAnswer answer = EAnswer::Cancel;
    OnGuiThread(
        [this, &answer, text, caption, buttons] {
            answer =
                ShowQuestion(m_owner, QString::fromStdString(text), QString::fromStdString(caption), buttons);
        });
    return answer;
}
