// The avatar's locomotion animations by style and animation name, as the avatar's script
// configuration lists them: each entry holds up to two animation assets of the skeleton's own
// variant, and is measured (ground speed, turn angle) once its first file has loaded.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <unordered_map>

class PixAnimationAsset;
class PixAnimationAssetManager;
class PixAv3AnimationStyleSource;
class PixSkuteAssetNameInfo;
class ScriptValue;

struct Av3BrainAnimAssetInfo
{
    StringId name;  // the style
    StringId animationName;
    bool analysed = false;
    bool backward = false;
    // 30 times the distance the root moves from the first to the last frame of the first file.
    double speed = 0.0;
    // Degrees between the root's back directions in the first and the last frame.
    double turnAngle = 0.0;
    u32 numFiles = 0;
    PixAnimationAsset* assets[2] = {nullptr, nullptr};
};

class Av3AnimationTable
{
public:
    static constexpr int MaxFiles = 2;

    Av3AnimationTable() = default;
    ~Av3AnimationTable() { clear(); }
    Av3AnimationTable(const Av3AnimationTable&) = delete;
    Av3AnimationTable& operator=(const Av3AnimationTable&) = delete;

    // Where the files are loaded from (library "av", the skeleton's variant); not owned.
    void setLoaders(PixAnimationAssetManager* manager, PixSkuteAssetNameInfo* nameInfo)
    {
        manager_ = manager;
        nameInfo_ = nameInfo;
    }
    // Releases every entry, then reads the table; 1 (and nothing read) when the value is nil or
    // not a table, else 0.
    int setAnimations(const ScriptValue& table);
    // Releases the assets and removes every entry.
    void clear();
    size_t size() const { return entries_.size(); }

    Av3BrainAnimAssetInfo* find(const StringId& style, const StringId& animationName);
    // The style source's style for the name first, then "normal"; null when neither has an entry.
    Av3BrainAnimAssetInfo* lookup(const StringId& animationName, PixAv3AnimationStyleSource* styles);

    // The first file has its poses: the entry is measured on its first use.
    static bool ready(Av3BrainAnimAssetInfo* entry);

private:
    struct Key
    {
        StringId style;
        StringId animationName;
        bool operator==(const Key& other) const
        {
            return style == other.style && animationName == other.animationName;
        }
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const;
    };

    static void analyse(Av3BrainAnimAssetInfo* entry);

    PixAnimationAssetManager* manager_ = nullptr;
    PixSkuteAssetNameInfo* nameInfo_ = nullptr;
    std::unordered_map<Key, std::unique_ptr<Av3BrainAnimAssetInfo>, KeyHash> entries_;
};
