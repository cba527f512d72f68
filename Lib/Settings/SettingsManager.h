// The user's display and media switches (detail level, movies, music, a second movie thread,
// weather, water, sticky windows, sticky movie windows) and a value per song, kept in the pilot's
// "/p_preferences" subtree and told to registered users when they change. The environment holds
// it under "SettingsManager".
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <list>
#include <map>
#include <memory>
#include <vector>

class PixEnvironment;
class PixOidpropManager;
class PixOidpropSubtree;
class SettingsManagerLoad;
class SettingsManagerTreeWatch;
struct SettingsManagerUserNode;

enum SettingId : u32
{
    SettingDetail = 1,
    SettingMovieOn = 2,
    SettingMusicOn = 3,
    SettingSecondMovieThreadOn = 4,
    SettingStickyOn = 5,
    SettingMoviestickyOn = 6,
    SettingWeatherOn = 7,
    SettingWaterOn = 8,
};

class PixSettingsManagerUser
{
public:
    virtual void onBoolSettingChanged(u32 id, bool value) = 0;
    virtual void onIntegerSettingChanged(u32 id, s64 value) = 0;

protected:
    ~PixSettingsManagerUser() = default;
};

// The "Settings Manager" window, where the client has one.
class PixSettingsDialog
{
public:
    virtual void showSettingsDialog(bool show) = 0;

protected:
    ~PixSettingsDialog() = default;
};

class SettingsManager
{
public:
    SettingsManager();
    virtual ~SettingsManager();
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // Publishes the manager as "SettingsManager" and takes the oidprop manager from it.
    virtual void setEnvironment(PixEnvironment* environment);
    virtual void setOidpropManager(PixOidpropManager* manager);
    virtual void setPilotDoid(u64 doid);

    int getDetail();
    void setDetail(int value, bool save);
    bool getMovieOn();
    void setMovieOn(bool value, bool save);
    bool getMusicOn();
    void setMusicOn(bool value, bool save);
    bool getSecondMovieThreadOn();
    void setSecondMovieThreadOn(bool value, bool save);
    bool getWeatherOn();
    void setWeatherOn(bool value, bool save);
    bool getWaterOn();
    void setWaterOn(bool value, bool save);
    bool getStickyOn();
    void setStickyOn(bool value, bool save);
    bool getMoviestickyOn();
    void setMoviestickyOn(bool value, bool save);
    void setSongIdVal(int value, u64 songId);
    int getSongIdVal(u64 songId);
    void addUser(PixSettingsManagerUser* user);
    void removeUser(PixSettingsManagerUser* user);

    bool treeLoaded() const { return tree_ != nullptr; }

    // Shows or hides the window; nothing without one.
    void setSettingsDialog(PixSettingsDialog* dialog) { dialog_ = dialog; }
    void showSettingsDialog(bool show)
    {
        if (dialog_ != nullptr)
            dialog_->showSettingsDialog(show);
    }
    // Set while the client is in full screen: the window then allows resolutions reaching the
    // desktop's width or height.
    void setFullscreenFlag(bool fullscreen) { fullscreen_ = fullscreen; }
    bool fullscreenFlag() const { return fullscreen_; }

private:
    friend class SettingsManagerLoad;
    friend class SettingsManagerTreeWatch;
    friend struct SettingsManagerUserNode;
    struct Entry
    {
        bool isBool;
        bool boolValue;
        s64 intValue;
    };
    void setBool(u32 id, bool value, bool save);
    bool getBool(u32 id);
    void write(const WChar* name, const WChar* value);
    void onLoaded(PixOidpropSubtree* tree);
    void releaseTree();

    PixEnvironment* environment_ = nullptr;
    PixOidpropManager* oidprops_ = nullptr;
    u64 doid_ = 0;
    PixOidpropSubtree* tree_ = nullptr;
    // Hears when the tree goes away under the store (the property database ending first).
    std::unique_ptr<SettingsManagerTreeWatch> treeWatch_;
    void* treeUser_ = nullptr;
    SettingsManagerLoad* load_ = nullptr;
    std::map<u32, Entry> settings_;
    std::map<u64, int> songs_;
    PixSettingsDialog* dialog_ = nullptr;
    bool fullscreen_ = false;
    // Each user is watched for the end of its fault-isolation domain.
    std::list<std::unique_ptr<SettingsManagerUserNode>> users_;
    template <class F>
    void tellUsers(F call);
};
