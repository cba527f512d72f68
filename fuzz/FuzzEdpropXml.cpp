// The edprops XML readers: the input (bytes widened to UTF-16 units; after an even first byte
// wrapped as the children of one "WAVP" of an "edprops" list) parsed, every "WAVP" of the root
// read, the list looked up, checksummed, merged into a list of its own and applied to an object
// tree.
#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropXmlLists.h"
#include "Fid/Fid.h"
#include "FuzzEditable.h"
#include "FuzzXmlInput.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    PoXmlDocument* doc = FuzzXmlDocument(data, size, u"<edprops><WAVP>", u"</WAVP></edprops>");
    if (doc != nullptr) {
        PoXmlElement* root = doc->rootElement();
        EdpropValue value;
        u64 flags = 0;
        ReadEdpropValueFromXmlElement(root, &value, &flags);
        for (PoXmlElement* c = root->firstChild(); c != nullptr; c = c->nextSibling()) {
            ReadEdpropValueFromXmlElement(c, &value, &flags);
            EdpropValueToString(value);
            EdpropValuesEqual(value, value);
        }
        SingleNamedEdpropFromXmlEncoding(root, u"/posOrDel", &value);
        EdpropPosOrDel position;
        ExtractPosOrDelFromEdprops(root, &position);
        ChecksumEdpropsInXmlElement(root);

        PoXmlElement* list = NewXmlElement();
        list->setTag(u"edprops");
        ReplaceEdpropsInXmlElement(list, root);
        ChecksumEdpropsInXmlElement(list);
        list->deleteMe();

        FuzzEditable object;
        FuzzEditable child;
        object.childObject = &child;
        u32 seen = 0, changed = 0;
        ApplyAttributesFromXmlDocumenToEditableObject(root, &object, true, &seen, &changed, (size & 2) != 0);
        if (PoXmlDocument* exported = ExtractAttributesFromEditableObjectAsXmlDocument(&object, true, false))
            exported->release();
        doc->release();
    }
    return 0;
}
