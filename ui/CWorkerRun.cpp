#include "ui/CWorkerRun.h"

#include "core/CFunctionHandler.h"

#include <QApplication>
#include <QEventLoop>

#include <thread>

// Blocks the caller in a local event loop that skips user input while work runs on a new thread;
// OnGui posts closures to the GUI thread.
void CWorkerRun::Run(const std::function<void()>& work)
{
    QEventLoop loop;
    std::thread worker(
        [&]
        {
            CFunctionHandler("CWorkerRun").Run(work);
            // Queued, so a quit sent before exec starts waits in the queue and still ends the
            // loop.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

void CWorkerRun::OnGui(std::function<void()> body)
{
    QMetaObject::invokeMethod(qApp, std::move(body), Qt::QueuedConnection);
}
