/*
 * Puts the two faces of the text element on top of GuiElementTextCore, which holds the layout,
 * font and design mode work. Calls on either face end in the core's protected methods, so there is
 * little state or logic here. MakeText creates the element, wires focus and parent through the
 * setup face, and hands both faces on.
 */
#include "GuiElement/GuiElementText1.h"

#include "GuiElement/GuiElementTextCore.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

namespace {

class GuiElementText1 final : public GuiElementTextCore, public PiGuiElementText, public PoGuiElementText1
{
public:
    explicit GuiElementText1(PiGuiElementContainer* container) : GuiElementTextCore(container) {}

    // --- PoGuiElementText1
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { setFocusDistributor(d); }
    void setParentWidgitListener(PoGraContainerWidgit* parent) override { setParent(parent); }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    PiGuiElementText* guiElementText() override { return this; }

    // --- PiGuiElementText
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementFontAttributes* guiElementFontAttributes() override { return this; }
    void setXmlElement(const PoXmlElement* element) override { applyXml(element); }
    void setTextValue(const WChar* text) override { setText(text); }
    const WChar* textValue() override { return buffers_.text(); }
    void setInteractable(bool interactable) override { interactable_ = interactable; }
    void getRenderedDimensionsOfText(int* width, int* height) override { renderedDimensions(width, height); }
    int runMode() override { return runMode_; }
    void setRunMode(int mode) override { changeRunMode(mode); }

private:
    const WChar* className() override { return u"GuiElementText1"; }
    StringId mainFaceName() override
    {
        // Worked out on the first call and kept, as the function-local static is initialised once.
        static const StringIdLeaky name =
            StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PiGuiElementText)));
        return StringId(name);
    }
    // The cast comes before the conversion to void*, because with several bases the
    // PiGuiElementText part can have another address than this. It must be the face that
    // mainFaceName() names, since getInterface() passes the two as a pair.
    void* mainFace() override { return static_cast<PiGuiElementText*>(this); }
};

bool MakeText(const GuiElementServices& services, GuiElementMade& made)
{
    PoGuiElementText1* setup = NewGuiElementText1(services.container);
    setup->setUiFocusDistributor(services.focus);
    setup->setParentWidgitListener(services.parent);
    return GuiElementMadeFrom(setup, setup->guiElementText(), made);
}

// The comma expression registers MakeText while this file's statics are initialised; the bool
// exists to give that call a place to run.
const bool sTextMaker = (GuiElementSetMaker(GuiElementMakerSlot::Text, MakeText), true);

}  // namespace

PoGuiElementText1* NewGuiElementText1(PiGuiElementContainer* container)
{
    return ZAMTA_NEW(GuiElementText1)(container);
}
