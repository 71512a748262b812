#pragma once
#include <string>
#include <vector>

class CCompactAccessDB;
class ICompactProgress;

// The compaction worker: compacts every database file under the data root, then
// removes the folders of newsgroups that are no longer subscribed. It holds the
// data root's lock meanwhile, so an autoscan of another process (or a second
// compaction) never writes the files it renames and rebuilds.
class CCompactRunner
{
public:
    explicit CCompactRunner(std::string dataRoot);

    // folder + "/" + name is renamed to folder + "/_" + name, compacted back into
    // its own name, and the renamed file deleted. On failure errorText tells why
    // and the file keeps its previous content under its name.
    static bool CompactFile(const std::string& name, const std::string& folder, CCompactAccessDB& engine,
                            std::string& errorText);

    // The worker body; returns the number of files in the list. OK is enabled at
    // the end whatever happened. While another long operation holds the data root
    // nothing is touched: the status line says why, Refusal() keeps it, and 0 is returned.
    int RunCompaction(ICompactProgress& progress);
    const std::string& Refusal() const { return m_refusal; }

private:
    std::vector<std::string> ListDatabaseFiles();
    void CleanObsoleteFolders(ICompactProgress& progress);
    std::string Shown(const std::string& path) const;

    std::string m_dataRoot;
    std::string m_refusal;
};
