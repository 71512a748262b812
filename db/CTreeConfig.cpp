/*
 * Builds the server tree as plain data. ReadEx makes the root and adds one server item for each
 * catalogue host, and ReadServer fills that item with its categories and their subscribed
 * newsgroups. The reading runs inside CFunctionHandler, and the whole tree then has its expansion
 * set.
 */
#include "db/CTreeConfig.h"

#include "core/CFunctionHandler.h"
#include "db/CAfxDataAccessNNTP.h"

namespace
{
CTreeItem MakeItem(CTreeItem::ELevel level, const std::string& text, int image, int selectedImage)
{
    CTreeItem item;
    item.level = level;
    item.text = text;
    item.image = image;
    item.selectedImage = selectedImage;
    return item;
}
} // namespace

CTreeItem CTreeConfig::ReadEx()
{
    CTreeItem root = MakeItem(CTreeItem::Root, "News Server", 0, 0);
    CFunctionHandler("CTreeConfig::ReadEx")
        .Run(
            [&]
            {
                for (const std::string& host : m_catalogue.ListServers())
                {
                    root.children.push_back(MakeItem(CTreeItem::Server, host, 1, 1));
                    // The item is pushed before ReadServer fills it, so ReadServer can use the
                    // stored item in place.
                    ReadServer(root.children.back());
                }
            });
    root.expanded = true;
    ExpandWithChildren(root);
    return root;
}

void CTreeConfig::ReadServer(CTreeItem& server)
{
    for (const std::string& category : m_catalogue.ListCategories(server.text))
    {
        server.children.push_back(MakeItem(CTreeItem::Category, category, 2, 3));
        // The reference is taken only after the push, and no further push to server.children
        // happens while it is in use, so vector growth cannot invalidate it.
        CTreeItem& item = server.children.back();
        for (const std::string& newsgroup : m_catalogue.ListSubscribedNewsgroups(server.text, category))
            item.children.push_back(MakeItem(CTreeItem::Newsgroup, newsgroup, 4, 5));
    }
}

void CTreeConfig::ExpandWithChildren(CTreeItem& item)
{
    for (CTreeItem& child : item.children)
    {
        // Only items that have children open: a category without subscribed newsgroups stays
        // closed, and so does every newsgroup.
        child.expanded = !child.children.empty();
        ExpandWithChildren(child);
    }
}
