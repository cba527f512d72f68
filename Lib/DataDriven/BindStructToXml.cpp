#include "DataDriven/BindStructToXml.h"

#include "DataDriven/StaticDataHelper.h"

#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"

namespace {

LogFacilityHandle sLog(u"Txml");

void Missing(const WChar* what, const WChar* element, const PoXmlElement* row)
{
    ZLOG(sLog, 5, u"Xml element %X is missing %s key name %s\n", row, what, element);
}

}  // namespace

LogFacilityHandle gStaticDataHelperLog(u"StaticDataHelper");

void BindWriteMember(const WChar* element, BindKind kind, const void* member, PoXmlElement* parent)
{
    switch (kind) {
    case BindKind::Unsigned:
        AddUint64SubElement(parent, element, *static_cast<const u32*>(member));
        break;
    case BindKind::Int:
        AddIntSubElement(parent, element, *static_cast<const s32*>(member));
        break;
    case BindKind::Double:
        AddDoubleSubElement(parent, element, *static_cast<const double*>(member));
        break;
    case BindKind::Bool:
        AddIntSubElement(parent, element, *static_cast<const bool*>(member) ? 1 : 0);
        break;
    case BindKind::String:
        AddWcharSubElement(parent, element, static_cast<const StringId*>(member)->chars());
        break;
    case BindKind::Text:
        AddWcharSubElement(parent, element, *static_cast<const WChar* const*>(member));
        break;
    }
}

void BindReadMember(const WChar* element, BindKind kind, void* member, const PoXmlElement* row)
{
    switch (kind) {
    case BindKind::Unsigned:
    case BindKind::Int:
    case BindKind::Bool: {
        u64 value = 0;
        if (!row->searchTreeForNumericValue(element, &value, -1)) {
            Missing(kind == BindKind::Bool ? u"bool" : u"numeric", element, row);
            break;
        }
        if (kind == BindKind::Unsigned)
            *static_cast<u32*>(member) = static_cast<u32>(value);
        else if (kind == BindKind::Int)
            *static_cast<s32*>(member) = static_cast<s32>(static_cast<u32>(value));
        else
            *static_cast<bool*>(member) = value != 0;
        break;
    }
    case BindKind::Double: {
        double value = 0.0;
        if (row->searchTreeForDoubleNumericValue(element, &value, -1))
            *static_cast<double*>(member) = value;
        else
            Missing(u"double", element, row);
        break;
    }
    case BindKind::String: {
        const WChar* text = row->searchTreeForStringValue(element, -1);
        *static_cast<StringId*>(member) = text != nullptr ? StringId(text) : StringId();
        break;
    }
    case BindKind::Text:
        *static_cast<const WChar**>(member) = row->searchTreeForStringValue(element, -1);
        break;
    }
}
