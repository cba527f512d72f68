// The conversation windows' avatar pickers, published as "commUiAvatarPickers": the GUI manager's
// select-avatar dialogs (the maker the environment publishes when a picker is opened), listing
// the local avatars and online buddies without the pilot, with a name to type in, or only the
// given avatars under the list's name; a picker closed by its window deletes its dialog.
#pragma once

#include "CommClient/CommUiFlashDisplay.h"

class PixEnvironment;

class ClientCommUiAvatarPickers final : public PixCommUiAvatarPickers
{
public:
    explicit ClientCommUiAvatarPickers(PixEnvironment* env) : env_(env) {}

    // Null without a dialog maker.
    PixCommUiAvatarPicker* openAvatarPicker(const CommUiAvatarPickerTexts& texts,
                                            PixCommUiAvatarPickerUser* user) override;

private:
    PixEnvironment* env_;
};
