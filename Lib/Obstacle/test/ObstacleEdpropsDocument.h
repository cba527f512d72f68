// An edprops document applied to an obstacle as the host applies one to a new object: every pair
// in order, then the parts take their buffered edprops.
#pragma once

#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Edprop/EdpropValue.h"
#include "TxmlSources/PoXmlElement.h"

#include <utility>
#include <vector>

struct ObstacleEdpropsApplied
{
    u32 seen = 0;
    u32 applied = 0;
};

inline ObstacleEdpropsApplied ApplyObstacleEdprops(PixEditableObject* object,
                                                   const std::vector<std::pair<const WChar*, EdpropValue>>& pairs)
{
    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    for (const auto& [path, value] : pairs)
        WriteAttributeValuePairAsChildOfXmlElement(edprops, path, value, 0);
    ObstacleEdpropsApplied out;
    ApplyAttributesFromXmlDocumenToEditableObject(edprops, object, false, &out.seen, &out.applied, false);
    RecursiveUpdateCustomTransferEdprops(object, EdpropUpdateDirectionBufferToMember);
    edprops->deleteMe();
    return out;
}
