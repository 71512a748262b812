#pragma once
#include <string>

struct sqlite3;

// The one schema of every database file (catalogue, template, article databases)
// and the first-run creation of the catalogue and the template.
class CNewsSchema
{
public:
    static constexpr const char* CatalogueName = "news.mdb";
    static constexpr const char* TemplateFolder = "Base";

    static std::string CataloguePath(const std::string& dataRoot);
    static std::string TemplatePath(const std::string& dataRoot);

    // Creates a new database file holding the six tables; raises when the file
    // exists or cannot be written. The file appears complete or not at all.
    static void CreateDatabase(const std::string& path);
    // Adds the header list's indexes to a file made before they existed; false
    // when the file could not take them now (another writer holds it).
    static bool EnsureArticleListIndexes(sqlite3* db);
    // Catalogues made before the picker's index get it on first use.
    static bool EnsureNewsgroupListIndex(sqlite3* db);
    // First run: creates Base/news.mdb and news.mdb under the data root when missing.
    static void EnsureDataRoot(const std::string& dataRoot);
    // Copies the template to target unless target exists; the copy appears whole
    // or not at all. False when it could not be made.
    static bool CopyTemplate(const std::string& templatePath, const std::string& target);
};
