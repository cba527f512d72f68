// Categories of catalogue products and listings: a table read from the category service's XML
// and a manager that answers questions about the tree (top-level and public categories,
// children, leaf descendants, the path to the root, the nearest ancestor from a list) and writes
// it back as XML. Walks up the tree stop after as many steps as the table has categories, so a
// cycle in the data ends them.
#pragma once

#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <unordered_map>
#include <vector>

class PiTimeClock;
class PoXmlElement;

struct ZAMTA_NETCLIENT_API Category
{
    Category(u64 id, u64 parent, PoXmlElement* data, bool isDeprecated, u32 nameHash, const StringId& categoryName)
        : categoryId(id), parentId(parent), catData(data), deprecated(isDeprecated), catNameHash(nameHash),
          name(categoryName)
    {
    }
    ~Category();
    Category(const Category&) = delete;
    Category& operator=(const Category&) = delete;

    // The name's text; empty when the category has none.
    const WChar* nameText() const;

    u64 categoryId;
    u64 parentId;
    // Owned; may be null.
    PoXmlElement* catData;
    bool deprecated;
    // 0 when the name is given.
    u32 catNameHash;
    StringId name;
};

// 64 buckets keyed by DoidHash of the category id.
using CategoryHash = HashTableTemplate<Category>;
using CategoryVector = std::vector<Category*>;
using CategoryIdVector = std::vector<u64>;

// A new table of the element's "Category" children, or null unless it is tagged "Categories".
// A child without numeric CategoryId, ParentId and Deprecated, or without CatNameHash or CatName,
// is skipped. The caller deletes the table.
ZAMTA_NETCLIENT_API CategoryHash* NewCategoryHashFromXml(const PoXmlElement* element);
ZAMTA_NETCLIENT_API Category* CategoryHashFind(const CategoryHash* table, u64 id);
// Removes and frees every child whose subtree lacks a non-zero numeric value for the key.
ZAMTA_NETCLIENT_API void CategoryFilterCategoriesXmlOnBoolean(PoXmlElement* element, const WChar* key);

// Where a manager takes its table.
class PixCategoryManagerData
{
public:
    virtual bool isLoaded() = 0;
    virtual double loadTime() = 0;
    virtual void reload() = 0;
    virtual u32 numCategories() = 0;
    virtual CategoryHash* categoryHash() = 0;

protected:
    ~PixCategoryManagerData() = default;
};

// Every answer is empty while the data source is not loaded or holds no category.
class PiCategoryManager
{
public:
    virtual CategoryVector topLevelCategories() = 0;
    // The root's children but "Zamta Corporate" and "Staff Only", by id.
    virtual CategoryVector publicCategories() = 0;
    virtual CategoryVector childCategories(u64 parentId) = 0;
    // The leaves below the parent, by id; the parent alone when it is itself a leaf.
    virtual CategoryIdVector getChildrenForCategory(u64 parentId) = 0;
    virtual CategoryVector pathToRoot(u64 id) = 0;
    // The id when listed, else its nearest listed ancestor, else 0 (1 answers 1).
    virtual u64 testParents(const CategoryIdVector& list, u64 id) = 0;
    virtual Category* category(u64 id) = 0;
    // Reloads the data source once it is older than the age (0: never).
    virtual void freshenCategoryData(double maximumAge) = 0;
    // New "Categories" elements for the caller, by id or by name.
    virtual PoXmlElement* categoriesXml(bool names) = 0;
    virtual PoXmlElement* categoriesXmlByName(bool names) = 0;

protected:
    ~PiCategoryManager() = default;
};

class ZAMTA_NETCLIENT_API PoCategoryManager : public RunModeMixIn
{
public:
    virtual void setCategoryManagerData(PixCategoryManagerData* data) = 0;
    virtual PiCategoryManager* categoryManager() = 0;
    // The clock of data ages (the platform clock unless set).
    virtual void setTimeClock(PiTimeClock* clock) = 0;
};

ZAMTA_NETCLIENT_API PoCategoryManager* NewCategoryManager();
