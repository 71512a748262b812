#include "ui/CInstanceRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/types.h>
#include <unistd.h>

namespace
{
// The user's runtime folder; the settings folder given to this run keys it too,
// so that separate profiles (and tests) do not see each other.
QString BaseFolder()
{
    const QByteArray config = qgetenv("TARNWICK_CONFIG_DIR");
    if (!config.isEmpty())
        return QString::fromLocal8Bit(config);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/tarnwick-%1").arg(::getuid());
    return runtime;
}

QString OwnFile(const QString& folder)
{
    return folder + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
}
} // namespace

CInstanceRegistry::CInstanceRegistry(const QString& key)
    : m_folder(BaseFolder() + QStringLiteral("/%1.instances").arg(key))
{
}

CInstanceRegistry::~CInstanceRegistry()
{
    Unregister();
}

QString CInstanceRegistry::StartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold blanks, start past the last ')'.
    const int end = line.lastIndexOf(')');
    if (end < 0)
        return QString();
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    // starttime is field 22 of the line, the 20th after the command name.
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

int CInstanceRegistry::Register()
{
    QDir().mkpath(m_folder);
    QLockFile guard(m_folder + QStringLiteral("/.lock"));
    guard.lock();
    // Written aside and renamed into place: a Count() in another process must never
    // read the file empty and remove it as a dead process's.
    QSaveFile own(OwnFile(m_folder));
    if (own.open(QIODevice::WriteOnly))
    {
        own.write(StartTime(QCoreApplication::applicationPid()).toLatin1());
        m_registered = own.commit();
    }
    guard.unlock();
    return Count();
}

int CInstanceRegistry::Count() const
{
    QDir folder(m_folder);
    int count = 0;
    for (const QString& name : folder.entryList(QDir::Files))
    {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        // Gone since the listing (unregistered, or renamed into place anew): nothing
        // to judge, and removing the name now could take a new entry with it.
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString recorded = QString::fromLatin1(file.readAll()).trimmed();
        const QString running = StartTime(pid);
        if (!running.isEmpty() && running == recorded)
            ++count;
        else
            QFile::remove(folder.filePath(name)); // a process that ended without saying so
    }
    return count;
}

void CInstanceRegistry::Unregister()
{
    if (!m_registered)
        return;
    QFile::remove(OwnFile(m_folder));
    m_registered = false;
}
