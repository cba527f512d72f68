// The environment's side of a Flash movie's commands, for the movie host: the data-warehouse
// facts a movie may send (the three Flash fact types, registered at start-up), the text of a
// system message a movie asks for (its data-driven format, registered at start-up), and browser
// launches (http and https only). The host keeps its own effects (stage, focus, drag, keys); here
// they do nothing.
#pragma once

#include "UiWin32/Win32UiFlashCommands.h"

#include <string>
#include <utility>
#include <vector>

class PixEnvironment;
struct RegisteredFactData;

class GuiManFlashServices final : public PiFlashCommandTarget
{
public:
    // Longest system message text (characters).
    static constexpr size_t SysMesgTextMax = Win32UiFlashCommands::SysMesgTextMax;

    explicit GuiManFlashServices(PixEnvironment* environment) : environment_(environment) {}

    // The registered fact type of a code a movie may send, else null.
    static const RegisteredFactData* flashFactType(int code);
    // The system message text: the data-driven format of that description with the named
    // arguments, cut to SysMesgTextMax characters.
    static std::u16string sysMesgText(const std::u16string& format,
                                      const std::vector<std::pair<std::u16string, std::u16string>>& arguments);

    // Sent through the environment's data-warehouse fact sender for the pilot of its locatar
    // directory, at position (0, 0, 0) and the platform clock's time; nothing without them.
    void sendFact(int factType, const std::u16string& query) override;
    void spawnBrowser(const std::u16string& url) override;
    // The text is made; there is no helper yet that shows it (logged, nothing shown).
    void showSysMesg(const std::u16string& format,
                     const std::vector<std::pair<std::u16string, std::u16string>>& arguments,
                     const std::u16string& button1, const std::u16string& button2,
                     const std::u16string& flashVar) override;

    // Not served here (the host's own, or services not in this environment).
    void setStageWidthHeight(int, int) override {}
    void setKeyboardFocus(bool) override {}
    void beginDrag() override {}
    void closeWindow(const std::u16string&) override {}
    void onFlashMessage(const std::u16string&, const std::u16string&) override {}
    bool urlGenEntry(const std::u16string&, std::u16string*) override { return false; }
    void createOrReuseWindow(const std::u16string&, const std::u16string&, bool) override {}
    void playSound(const std::u16string&, bool) override {}
    void registerFlashProp(const std::u16string&, const std::u16string&) override {}
    void setFlashProp(const std::u16string&, const std::u16string&) override {}
    bool keyReleased(int) override { return false; }
    void setKeyReleased(int, bool) override {}
    void grabKey(int) override {}

private:
    PixEnvironment* environment_;
};
