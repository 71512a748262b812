/*
 * Watches the settings file and its folder, and after each burst of change events waits 100 ms,
 * re-arms the watches and has CSettingsFile compare against the state it last saw.
 */
#include "ui/CSettingsWatcher.h"

#include "core/CSettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

CSettingsWatcher::CSettingsWatcher(QObject* parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(100);
    connect(m_settle, &QTimer::timeout, this,
            [this]
            {
                Watch();
                CSettingsFile::CheckForChanges();
            });
    // Every event restarts the single-shot timer, so a rewrite that fires several events gives one
    // check 100 ms after the last of them.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    Watch();
    // The state to compare the next change with.
    CSettingsFile::CheckForChanges();
}

void CSettingsWatcher::Watch()
{
    const QFileInfo file(QString::fromStdString(CSettingsFile::Path()));
    // The folder is created first, so it can be watched before any settings have been written.
    QDir().mkpath(file.absolutePath());
    // A renamed-in file is a new file: it is watched afresh after each change.
    for (const QString& path : {file.absolutePath(), file.absoluteFilePath()})
        if (QFileInfo::exists(path) && !m_watcher->files().contains(path) &&
            !m_watcher->directories().contains(path))
            m_watcher->addPath(path);
}
