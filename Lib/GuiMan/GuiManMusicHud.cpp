/*
 * Implements the movie music HUD on top of an XML HUD window and registers its maker during static
 * initialisation. The constructor builds the whole grid once; afterwards the setters only replace
 * text or change window attributes. The object owns the XML HUD and deletes it in its destructor.
 */
#include "GuiMan/GuiManMusicHud.h"

#include "Client/ClientViewportSize.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "TxmlSources/PoXmlElement.h"

namespace
{
constexpr u32 HudBackground = 0xBFF7FF;

class GuiManMusicHud final : public PiMovieMusicHud
{
public:
    explicit GuiManMusicHud(PixGuiWindowXmlHud* hud) : hud_(hud)
    {
        const int columns[] = {3, 15, 15, 30, 3};
        const int rows[] = {3, 60, 160, 3};
        hud_->setLayout(4, rows, 5, columns);
        // The offsets count from the right and bottom edges: a 1024 by 768 client area puts the
        // window at 778, 651. The size is read only here, at construction.
        hud_->setPosition(static_cast<int>(ViewportClientAreaWidth()) - 246,
                          static_cast<int>(ViewportClientAreaHeight()) - 117, u"Zamta_Music Information");
        PoXmlElement* font = NewXmlElement();
        NewXmlElement(font, u"Font", u"%s", u"Myriad Roman");
        NewXmlElement(font, u"FontColor", u"%d", 19845);
        NewXmlElement(font, u"FontPointSize", u"%d", 15);
        hud_->setTextXmlElement(font);
        // Value cells are added while the font still lacks the alignment and attributes set for
        // the labels below, so these steps must keep their order. Row 1 fills cells_[0], which
        // setCells() uses for the title.
        for (int row = 1; row <= 3; ++row)
            cells_[row - 1] = hud_->addTextCell(row, 2, u"");
        NewXmlElement(font, u"FontAlignment", u"%d", 2);
        NewXmlElement(font, u"FontAttributes", u"%d", 1);
        hud_->setTextXmlElement(font);
        font->deleteMe();
        hud_->addTextCell(1, 1, u"Title");
        hud_->addTextCell(2, 1, u"Duration");
        hud_->addTextCell(3, 1, u"Info");
        if (PiGuiWindowBasicAttributes* basic = attributes()) {
            basic->setGuiWindowTranslucency(100);
            basic->setGuiWindowBackgroundColor(HudBackground);
        }
    }
    ~GuiManMusicHud() override { hud_->deleteMe(); }
    GuiManMusicHud(const GuiManMusicHud&) = delete;
    GuiManMusicHud& operator=(const GuiManMusicHud&) = delete;

    void setCells(const std::u16string& title, const std::u16string& duration, const std::u16string& info) override
    {
        hud_->setText(cells_[0], title.c_str());
        hud_->setText(cells_[1], duration.c_str());
        hud_->setText(cells_[2], info.c_str());
    }
    void setTranslucency(int value) override
    {
        // Clamping comes before the narrowing cast: 300 becomes 255, where a bare cast to u8 would
        // wrap to 44.
        if (PiGuiWindowBasicAttributes* basic = attributes())
            basic->setGuiWindowTranslucency(static_cast<u8>(value < 0 ? 0 : value > 255 ? 255 : value));
    }
    void setVisible(bool visible) override { hud_->setVisible(visible); }
    // A pinned HUD is kept above the other windows.
    void setPinned(bool pinned) override
    {
        // Passing false does nothing here; it does not undo an earlier makeTopMost().
        if (PiGuiWindowBasicAttributes* basic = pinned ? attributes() : nullptr)
            basic->makeTopMost();
    }

private:
    PiGuiWindowBasicAttributes* attributes()
    {
        PiGuiWindowStandard* window = hud_->window();
        return window != nullptr ? window->guiWindowBasicAttributes() : nullptr;
    }

    PixGuiWindowXmlHud* hud_;
    int cells_[3] = {};
};

const bool sRegistered = [] {
    SetMovieMusicHudEnvMaker(&MakeGuiManMusicHud);
    return true;
}();
}  // namespace

std::unique_ptr<PiMovieMusicHud> NewGuiManMusicHud(PixGuiWindowXmlHud* hud)
{
    return hud != nullptr ? std::make_unique<GuiManMusicHud>(hud) : nullptr;
}

std::unique_ptr<PiMovieMusicHud> MakeGuiManMusicHud(PixEnvironment* env)
{
    if (env == nullptr)
        return nullptr;
    // The environment is set first because the constructor already lays out and positions the HUD.
    PixGuiWindowXmlHud* hud = NewGuiWindowXmlHud();
    hud->setEnvironment(env);
    return NewGuiManMusicHud(hud);
}
