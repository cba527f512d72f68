// The names of the gun kit's rule sets, read once from the rules file of the resource file system.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <optional>
#include <string>

class PixEnvironment;
class PoXmlElement;

class GunRulesHelper final : public PiTfsFileUser
{
public:
    static constexpr u32 Entries = 101;
    static constexpr const char16_t* FileName = u"/resources/gamekit/gunkit/gunrules.xml";

    GunRulesHelper() = default;
    ~GunRulesHelper();
    GunRulesHelper(const GunRulesHelper&) = delete;
    GunRulesHelper& operator=(const GunRulesHelper&) = delete;

    // Starts reading the rules file of the environment's resource file system.
    void start(PixEnvironment* environment);
    // Set when reading ended, successfully or not (a file that does not parse leaves it clear).
    bool loaded() const { return loaded_; }
    // The name of rule set i: "Custom Rules" for 0, null while not loaded, for a set without a name
    // and for an index past the table.
    const char16_t* ruleName(u32 index) const;
    const char16_t* ruleDescription(u32 index) const;
    // The match title's name: "Custom Rules" for index 0 or before the file is loaded (and for an
    // index past the table); else the set's name, empty when it has none.
    std::u16string titleName(u32 index) const;

    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    struct Entry
    {
        std::optional<std::u16string> name;
        std::optional<std::u16string> description;
    };
    void readGames(const PoXmlElement* root);
    void releaseFile();

    Entry entries_[Entries];
    PiTfsFile* file_ = nullptr;
    bool loaded_ = false;
};
