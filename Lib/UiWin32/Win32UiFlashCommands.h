// The commands a Flash movie sends its host with FSCommand, and the variables the host gives a
// movie when it starts. The host's effects go through PiFlashCommandTarget, so the vocabulary is
// the same whatever plays the movie.
//
// Text from a movie is always an argument of a log format, never the format, and its CR and LF are
// written as "\r" and "\n", so a movie cannot make a log line of its own.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <utility>
#include <vector>

class PiFlashCommandTarget
{
public:
    // The stage the movie lays itself out in.
    virtual void setStageWidthHeight(int width, int height) = 0;
    virtual void setKeyboardFocus(bool on) = 0;
    virtual void beginDrag() = 0;
    // The movie's user.
    virtual void closeWindow(const std::u16string& args) = 0;
    virtual void onFlashMessage(const std::u16string& command, const std::u16string& args) = 0;
    // The URL generator's entry of that name; false when it has none (or there is no generator).
    virtual bool urlGenEntry(const std::u16string& name, std::u16string* url) = 0;
    // A browser window of the client named target, or the desktop's browser (http and https only).
    virtual void createOrReuseWindow(const std::u16string& target, const std::u16string& url, bool navigationBar) = 0;
    virtual void spawnBrowser(const std::u16string& url) = 0;
    // The sound the query text describes, through the sound manager or its UI player.
    virtual void playSound(const std::u16string& description, bool uiSound) = 0;
    // This movie's Flash property listener registered for, or the property set to, a value.
    virtual void registerFlashProp(const std::u16string& name, const std::u16string& value) = 0;
    virtual void setFlashProp(const std::u16string& name, const std::u16string& value) = 0;
    // A data-warehouse fact of a registered type with its query text.
    virtual void sendFact(int factType, const std::u16string& query) = 0;
    // Key events of a released key go to the client, not to the movie.
    virtual bool keyReleased(int keyCode) = 0;
    virtual void setKeyReleased(int keyCode, bool released) = 0;
    // A key-up to the client when it thinks the key is down.
    virtual void grabKey(int keyCode) = 0;
    // The GUI manager's Flash helper shows the data-driven format of that description, filled with
    // the named arguments (512 characters at most), with its buttons; the answer goes to flashVar.
    virtual void showSysMesg(const std::u16string& format,
                             const std::vector<std::pair<std::u16string, std::u16string>>& arguments,
                             const std::u16string& button1, const std::u16string& button2,
                             const std::u16string& flashVar) = 0;

protected:
    ~PiFlashCommandTarget() = default;
};

// The environment's values behind the initial variables.
struct FlashInitialSource
{
    u64 pilotDoid = 0;
    std::u16string homeAvMan;
    bool hasDerArevRoot = false;
    std::u16string derArevRoot;
    bool hasLocalResourcesHostAndPortRoot = false;
    std::u16string localResourcesHostAndPortRoot;
};

class Win32UiFlashCommands
{
public:
    // Longest command name a movie may send.
    static constexpr size_t MaxCommandLength = 64;
    // Largest stage side a movie may ask for.
    static constexpr u64 MaxStageSide = 16384;
    // Fact types a movie may send.
    static constexpr int FactQuickstartGuideOpened = 306;
    static constexpr int FactQuickstartButtonPressed = 307;
    static constexpr int FactQuickstartGuideClosed = 308;

    explicit Win32UiFlashCommands(PiFlashCommandTarget* target) : target_(target) {}

    // An FSCommand event: the name's length is checked, then the command is dispatched.
    void onFsCommandEvent(const std::u16string& command, const std::u16string& args);
    // The names the dispatch table knows (others go to the movie's user as messages).
    static const std::vector<std::u16string>& commandNames();

    // The dispatch table.
    void onFsCommand(const std::u16string& command, const std::u16string& args);

    // The initial variables in the order they are set (missing URL-generator entries are logged
    // and left out).
    static std::vector<std::pair<std::u16string, std::u16string>> initialVariables(const FlashInitialSource& source);

    // Longest system message text (characters).
    static constexpr size_t SysMesgTextMax = 512;
    // The system message text: the data-driven format of that description with the named
    // arguments, cut to SysMesgTextMax characters.
    static std::u16string sysMesgText(const std::u16string& format,
                                      const std::vector<std::pair<std::u16string, std::u16string>>& arguments);

    // text with CR and LF written as "\r" and "\n".
    static std::u16string logSafe(const std::u16string& text);

private:
    void browser(const std::u16string& args);
    void log(const std::u16string& command, const std::u16string& args);
    void dataFact(const std::u16string& args);
    void grabKeyCommand(const std::u16string& args);
    void sysMesg(const std::u16string& args);

    PiFlashCommandTarget* target_;
};
