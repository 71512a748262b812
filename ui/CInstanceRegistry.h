#pragma once
#include <QString>

// Counts the running instances of the program for one user: each process leaves
// a file named after its id (with its start time, so that a reused id is not
// mistaken for it) in a folder keyed by the application name. A process that
// ended, cleanly or not, is not counted.
class CInstanceRegistry
{
public:
    explicit CInstanceRegistry(const QString& key);
    ~CInstanceRegistry();
    CInstanceRegistry(const CInstanceRegistry&) = delete;
    CInstanceRegistry& operator=(const CInstanceRegistry&) = delete;

    // Adds this process; returns the number of running instances, this one included.
    int Register();
    int Count() const;
    void Unregister();
    const QString& Folder() const { return m_folder; }

    // The start time of a process, empty when it does not run.
    static QString StartTime(qint64 pid);

private:
    QString m_folder;
    bool m_registered = false;
};
