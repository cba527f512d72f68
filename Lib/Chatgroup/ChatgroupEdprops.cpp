#include "Chatgroup/ChatgroupEdprops.h"

#include "Editor/EdpropFunctions.h"
#include "Edprop/EdpropValue.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/StringId.h"

namespace {

EdpropValue Integer(s32 n)
{
    EdpropValue v{};
    v.type = EdpropTypeIntegerRange;
    v.integerRange = n;
    return v;
}

EdpropValue Enumeration(u32 n)
{
    EdpropValue v{};
    v.type = EdpropTypeEnumeration;
    v.enumeration = n;
    return v;
}

EdpropValue Filename(const WChar* text)
{
    EdpropValue v{};
    v.type = EdpropTypeFilename;
    v.filename = StringIdToStringIdLeaky(GetStringId(text != nullptr ? text : u""));
    return v;
}

} // namespace

PoXmlElement* MakeChatgroupEdprops(const WChar* modelName, const WChar* experienceScript)
{
    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"/artHelper0/modelName", Filename(modelName), 0);
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"/visClass", Enumeration(2), 0);
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"/isUuDob", Integer(0), 0);
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"/obstacleUsesExperienceFramework", Integer(1), 0);
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"/experience/ExperienceScript", Filename(experienceScript), 0);
    WriteAttributeValuePairAsChildOfXmlElement(edprops, u"/experience/isAutoChatGroup", Integer(1), 0);
    return edprops;
}
