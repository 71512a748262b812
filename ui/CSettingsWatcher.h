#pragma once
#include <QObject>

class QFileSystemWatcher;
class QTimer;

// Notices when another process (tarnwick-cli config set, a second desktop) rewrote
// the settings file and lets the engine tell its listeners which sections changed
// (CSettingsFile::CheckForChanges). The folder is watched, not only the file: a
// write renames a new file into place.
class CSettingsWatcher : public QObject
{
    Q_OBJECT
public:
    explicit CSettingsWatcher(QObject* parent);

private:
    void Watch();

    QFileSystemWatcher* m_watcher;
    // Several events of one rewrite become one check.
    QTimer* m_settle;
};
