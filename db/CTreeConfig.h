#pragma once
#include <string>
#include <vector>

class CAfxDataAccessNNTP;

// One item of the server tree, as plain data the user interface draws.
struct CTreeItem
{
    enum ELevel
    {
        Root,
        Server,
        Category,
        Newsgroup,
    };
    ELevel level = Root;
    std::string text;
    int image = 0;
    int selectedImage = 0;
    bool expanded = false;
    std::vector<CTreeItem> children;
};

// Reads the four-level server tree (root, servers, categories, subscribed
// newsgroups) from the catalogue.
class CTreeConfig
{
public:
    explicit CTreeConfig(CAfxDataAccessNNTP& catalogue) : m_catalogue(catalogue) {}

    // The tree as far as it could be read; a failure is shown as a warning with the
    // context "CTreeConfig::ReadEx".
    CTreeItem ReadEx();

private:
    void ReadServer(CTreeItem& server);
    static void ExpandWithChildren(CTreeItem& item);

    CAfxDataAccessNNTP& m_catalogue;
};
