/*
 * Keeps a private copy of the edprops an avatar was made with and answers later whether the
 * current look differs, by filtering both and comparing checksums.
 */
#include "ImLocalWorld/ImLookCheck.h"

#include "Editor/EdpropXmlLists.h"
#include "ImCommon/ImEdprops.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"

namespace {

LogFacilityHandle sLog(u"ImChat");

}  // namespace

ImLookCheck::~ImLookCheck()
{
    setReceivedLook(nullptr);
}

void ImLookCheck::setReceivedLook(const PoXmlElement* edprops)
{
    if (received_ != nullptr) {
        received_->deleteMe();
        received_ = nullptr;
    }
    if (edprops == nullptr)
        return;
    // The caller keeps its own element; this copy is freed when another look replaces it, when
    // null is passed, or in the destructor.
    received_ = NewXmlElement();
    received_->copyElement(__FILE__, __LINE__, edprops);
}

bool ImLookCheck::changed(u64 doid, PoXmlElement* current)
{
    const ModifiableImEdpropsTable* table = GetModifiableImEdpropsTable();
    FilterEdpropsXml(table, current, nullptr);
    bool differ = true;
    if (received_ != nullptr) {
        // Filtering works in place, so it runs on a scratch copy and leaves received_ whole for
        // later calls.
        PoXmlElement* received = NewXmlElement();
        received->copyElement(__FILE__, __LINE__, received_);
        FilterEdpropsXml(table, received, nullptr);
        differ = ChecksumEdpropsInXmlElement(received) != ChecksumEdpropsInXmlElement(current);
        received->deleteMe();
    }
    if (differ)
        ZLOG(sLog, 5, u"Edprops changed for doid %llu\n", static_cast<unsigned long long>(doid));
    else
        ZLOG(sLog, 5, u"Edprops stayed the same for doid %llu.\n", static_cast<unsigned long long>(doid));
    return differ;
}
