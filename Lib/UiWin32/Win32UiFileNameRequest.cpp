/*
 * Shows a file or folder dialog through the native desktop and later hands the answer to the user
 * of the request. Both kinds fill a UiNativeFileDialog in startRequest and give it to the shared
 * show. When the dialog closes, onFileDialogClosed stores the answer and queues an event, and
 * onEvent reports it and releases the request. The queue and the user have to be set before
 * startRequest, because without a queue the answer is null at once. The watch on the user clears
 * the user pointer when that user ends, so report tests it first.
 */
#include "UiWin32/Win32UiFileNameRequest.h"

#include "TimeApi/PiTimeClock.h"
#include "UiWin32/Win32QtHooks.h"
#include "UiWin32/Win32UiDirNameRequest.h"
#include "ZamtaCore/Heap.h"

// --- Shared -----------------------------------------------------------------------------------------

std::u16string Win32UiDialogRequest::Slashed(const WChar* text)
{
    std::u16string out = text != nullptr ? std::u16string(text) : std::u16string();
    for (char16_t& c : out) {
        if (c == u'\\')
            c = u'/';
    }
    return out;
}

// Leaves desktop_ as it is; the make functions set it right after this call.
void Win32UiDialogRequest::clearConfiguredState()
{
    eventQueue_ = nullptr;
    completionEventId_ = EventIdNull;
    chosen_ = false;
    chosenPath_.clear();
    userWatch_.setContext(this);
    userWatch_.watch(nullptr);
}

// The pending event names this object as its handler, so it has to leave the queue before the
// object stops working. The id is forgotten last because removeEvent needs it.
void Win32UiDialogRequest::stopOperating()
{
    userWatch_.watch(nullptr);
    if (completionEventId_ != EventIdNull && eventQueue_ != nullptr)
        eventQueue_->removeEvent(completionEventId_);
    completionEventId_ = EventIdNull;
}

void Win32UiDialogRequest::show(const UiNativeFileDialog& dialog)
{
    if (eventQueue_ == nullptr) {
        report(nullptr);
        deleteMe();
        return;
    }
    // Kept alive until the completion has run, even if the owner releases it meanwhile.
    lockMe();
    // A missing desktop or a dialog that cannot open counts as a cancel. The answer still travels
    // through the event, so the lock taken above is given back in onEvent on this path too.
    if (desktop_ == nullptr || !desktop_->openFileDialog(dialog, this))
        onFileDialogClosed(false, nullptr);
}

void Win32UiDialogRequest::onFileDialogClosed(bool chosen, const WChar* path)
{
    // A path of null counts as no choice, even when chosen is true.
    chosen_ = chosen && path != nullptr;
    chosenPath_ = chosen_ ? Slashed(path) : std::u16string();
    // The queue is used unchecked because show opens a dialog only when there is one.
    PiTimeClock* clock = eventQueue_->timeClock();
    // With the clock at 12.0 the event is due at 12.1; without a clock the time counts from 0,
    // giving 0.1.
    completionEventId_ = eventQueue_->addEvent(this, (clock != nullptr ? clock->time() : 0.0) + CompletionDelay);
}

void Win32UiDialogRequest::onEvent(unsigned)
{
    // This event has fired, so its id is dropped first and a later stopOperating finds nothing to
    // remove.
    completionEventId_ = EventIdNull;
    // Released by its owner while the dialog was open: nothing is reported.
    if (unlockMe())
        return;
    // The path points into chosenPath_, which goes away with the request, so a user that needs it
    // after the call must copy it.
    report(chosen_ ? chosenPath_.c_str() : nullptr);
    deleteMe();
}

// --- File ---------------------------------------------------------------------------------------------

Win32UiFileNameRequest* Win32UiFileNameRequest::make(PiUiNativeDesktop* desktop)
{
    auto* request = ZAMTA_NEW_TAG("Win32UiFileNameRequest", SystemNew, false) Win32UiFileNameRequest;
    request->clearConfiguredState();
    request->setDesktop(desktop);
    return request;
}

namespace {

PiUiNativeDesktop* sRequestDesktop = nullptr;

}  // namespace

PiUiNativeDesktop* SetWin32UiFileNameRequestDesktop(PiUiNativeDesktop* desktop)
{
    PiUiNativeDesktop* previous = sRequestDesktop;
    sRequestDesktop = desktop;
    return previous;
}

PixUiFileNameRequest* NewWin32UiFileNameRequest()
{
    PiUiNativeDesktop* desktop = sRequestDesktop;
    if (desktop == nullptr) {
        const Win32QtHooks* hooks = Win32QtHooksInstalled();
        desktop = hooks != nullptr && hooks->nativeDesktop != nullptr ? hooks->nativeDesktop() : nullptr;
    }
    Win32UiFileNameRequest* request = nullptr;
    {
        FidSystemScope system;
        request = Win32UiFileNameRequest::make(desktop);
    }
    request->setRunMode(RunModeOperating);
    return request->fileNameRequest();
}

void Win32UiFileNameRequest::clearConfiguredState()
{
    Win32UiDialogRequest::clearConfiguredState();
    user_ = nullptr;
    purpose_ = UiFileNameRequestFilePurposeNull;
    directory_ = StringId();
    filter_ = StringId();
    extension_ = StringId();
    title_ = StringId();
}

void Win32UiFileNameRequest::setUiFileNameRequestUser(PixUiFileNameRequestUser* user)
{
    user_ = user;
    userWatch_.watch(user);
}

void Win32UiFileNameRequest::startRequest()
{
    UiNativeFileDialog dialog;
    // Only the read purpose gives an open dialog; a purpose left at null gives a save dialog.
    dialog.save = purpose_ != UiFileNameRequestFilePurposeRead;
    dialog.directory = Slashed(directory_.chars());
    dialog.defaultSuffix = extension_.chars() != nullptr ? extension_.chars() : u"";
    dialog.title = title_.chars() != nullptr ? title_.chars() : u"";
    const std::u16string filter = filter_.chars() != nullptr ? filter_.chars() : u"";
    // A filter shows as (*.txt) and matches *.txt; beside it every file ("*.*" is "*" here).
    if (!filter.empty() && filter.size() <= static_cast<size_t>(FilterLengthMax)) {
        dialog.filters.emplace_back(u"(" + filter + u")", filter);
        dialog.filters.emplace_back(u"All Files", u"*");
    }
    show(dialog);
}

void Win32UiFileNameRequest::report(const WChar* path)
{
    if (user_ != nullptr)
        user_->onFileNameRequestCompleted(path);
}

// --- Folder -------------------------------------------------------------------------------------------

Win32UiDirNameRequest* Win32UiDirNameRequest::make(PiUiNativeDesktop* desktop)
{
    auto* request = ZAMTA_NEW_TAG("Win32UiDirNameRequest", SystemNew, false) Win32UiDirNameRequest;
    request->clearConfiguredState();
    request->setDesktop(desktop);
    return request;
}

void Win32UiDirNameRequest::clearConfiguredState()
{
    Win32UiDialogRequest::clearConfiguredState();
    user_ = nullptr;
    folder_ = nullptr;
    title_ = nullptr;
}

void Win32UiDirNameRequest::setUiDirNameRequestUser(PixUiDirNameRequestUser* user)
{
    user_ = user;
    userWatch_.watch(user);
}

void Win32UiDirNameRequest::startRequest()
{
    UiNativeFileDialog dialog;
    dialog.folder = true;
    dialog.title = title_ != nullptr ? title_ : u"";
    dialog.directory = Slashed(folder_);
    show(dialog);
}

void Win32UiDirNameRequest::report(const WChar* path)
{
    // Unlike the file request, which passes null on, a cancelled folder request gives its user an
    // empty string.
    if (user_ != nullptr)
        user_->onDirNameRequestCompleted(path != nullptr ? path : u"");
}
