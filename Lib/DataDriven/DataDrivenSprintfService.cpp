#include "DataDriven/DataDrivenSprintf.h"

#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"

namespace {

class DataDrivenSprintfService final : public StaticDataHelperServiceFactory
{
public:
    DataDrivenSprintfService() : StaticDataHelperServiceFactory(u"DataDrivenSprintf", u"SprintfHandle") {}

protected:
    void readRow(const PoXmlElement* row) override { DataDrivenSprintfReadRow(row, onlyRegisteredRows); }
    void listRows(PoXmlElement* parent) override
    {
        DataDrivenSprintfTable().forEach([&](DataDrivenFormatEntry& e) {
            PoXmlElement* child = NewXmlElement();
            child->setTag(listedTag());
            AddUint64SubElement(child, u"DDSHASH", e.portableId);
            AddWcharSubElement(child, u"ShortDesc", e.shortDescription.chars());
            AddWcharSubElement(child, u"SampleQuery", e.sampleQuery.chars());
            parent->appendChild(child);
        });
    }
};

}  // namespace

PoxDataDrivenSprintfServiceFactory* NewDataDrivenSprintfServiceFactory()
{
    return new DataDrivenSprintfService;
}
