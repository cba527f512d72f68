#include "Drink/DrinkInteractable.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <string>

namespace {

struct InteractableTexts
{
    _dataDrivenSprintfHandle* hint;
    _dataDrivenSprintfHandle* dropped;
    _dataDrivenSprintfHandle* inGear;
    _dataDrivenSprintfHandle* inHand;
};

const InteractableTexts& Texts()
{
    static const InteractableTexts texts = [] {
        InteractableTexts t{};
        t.hint = RegisterDataDrivenSprintfHandle(u"System Message: To $drinkText, hold the Ctrl key and click the left mouse "
                                                 u"button, or click $sipText on the Action Tag.",
                                                 u"drinkText=%s&sipText=%s");
        t.dropped = RegisterDataDrivenSprintfHandle(u"System Message: Dropped somewhere - $numSips $sipsText left.",
                                                    u"numSips=%d&sipsText=%s");
        t.inGear = RegisterDataDrivenSprintfHandle(u"System Message: In gear - $numSips $sipsText left.",
                                                   u"numSips=%d&sipsText=%s");
        t.inHand = RegisterDataDrivenSprintfHandle(u"System Message: In hand - $numSips $sipsText left.",
                                                   u"numSips=%d&sipsText=%s");
        return t;
    }();
    return texts;
}

// Registered when the program starts.
const InteractableTexts& sTextsAtStart = Texts();

const WChar* Chars(StringIdLeaky n) { return n.isNull() ? u"" : n.chars(); }

// The hint is formatted once per program run.
StringIdLeaky sHint;

}  // namespace

std::u16string DrinkInteractable::statusText(u32 displayState, u32 numSips, const DrinkParameters& p)
{
    const u32 n = numSips == DrinkUnfilledSips ? static_cast<u32>(p.maxNumSips) : numSips;
    _dataDrivenSprintfHandle* format = displayState == 1 ? Texts().dropped : displayState == 3 ? Texts().inHand : Texts().inGear;
    PoxHttpQuery args;
    args.setNumericValue(u"numSips", n, true);
    args.setValue(u"sipsText", Chars(n == 1 ? p.singularLowercaseText : p.pluralLowercaseText), true);
    WChar text[256];
    DataDrivenSnprintfU(text, 256, format, args);
    return text;
}

std::u16string DrinkInteractable::hintText(const DrinkParameters& p)
{
    if (sHint.isNull()) {
        PoxHttpQuery args;
        args.setValue(u"drinkText", Chars(p.actionLowercaseText), true);
        args.setValue(u"sipText", Chars(p.tagUppercaseText), true);
        sHint = StringIdToStringIdLeaky(StringIdDataDrivenSprintf(Texts().hint, args));
    }
    return sHint.isNull() ? std::u16string() : std::u16string(sHint.chars());
}

void DrinkInteractable::initialize()
{
    hint_ = -1;
    clickDown_ = false;
    lockout_ = 0;
    parameters_ = link_->parameters();
}

void DrinkInteractable::sip()
{
    if (hint_ != -1) {
        link_->removeHint(hint_, 1);
        hint_ = -1;
    }
    lockout_ = DrinkSipLockoutSteps;
    if (link_->numSips() == 0) {
        if (parameters_)
            link_->playSound(Chars(parameters_->emptySoundFileName), parameters_->emptySoundVolume);
        link_->sendMessage(DrinkEmptySipMessage);
    } else {
        link_->sendMessage(DrinkSipMessage);
    }
}

void DrinkInteractable::step()
{
    const s32 action = link_->pendingAction();
    if (action == DrinkSipAction)
        sip();
    else if (action != -1)
        link_->handBackAction(action);

    const bool mine = link_->pilotDoid() != 0 && link_->pilotDoid() == link_->userDoid();
    if (link_->displayState() == 3 && mine && hint_ == -1) {
        if (parameters_ && link_->hintsAllowed())
            hint_ = link_->showHint(hintText(*parameters_).c_str());
    } else if (link_->displayState() != 3 && hint_ != -1) {
        link_->removeHint(hint_, 0);
        hint_ = -1;
    }
    if (lockout_ != 0)
        --lockout_;
    const bool down = link_->clickDown();
    if (down != clickDown_) {
        clickDown_ = down;
        if (down && lockout_ <= 0)
            sip();
    }
}

void DrinkInteractable::updateInteractions()
{
    if (!parameters_)
        return;
    link_->setStatusText(statusText(link_->displayState(), link_->numSips(), *parameters_).c_str());
    if (link_->pilotDoid() == link_->userDoid()) {
        link_->hideEntry(13);
        if (link_->displayState() == 3)
            link_->addCustomAction(DrinkSipAction, 3, Chars(parameters_->tagCapitalizedText), true);
    } else {
        for (u32 i = 0; i < 16; ++i)
            link_->hideEntry(i);
    }
}
