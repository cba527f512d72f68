#include "AvManClient/MockAvManClient.h"

#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"

MockAvManClient::MockAvManClient(PoXmlElement* answer) : answer_(answer) {}

MockAvManClient::~MockAvManClient()
{
    if (answer_ != nullptr)
        answer_->deleteMe();
}

void MockAvManClient::startRequest()
{
    PoXmlElement* answer = answer_;
    if (answer == nullptr)
        return;
    answer_ = nullptr;
    if (xmlUser_ != nullptr)
        xmlUser_->onAvManClientXmlUserResult(this, answer);
    answer->deleteMe();
}

const WChar* MockAvManClient::name(Name& buffer)
{
    buffer.sprintf(u"MockAvManClient");
    return buffer.text();
}

void MockAvManClient::setTbufChain(PoTbufChain* body)
{
    // The request owns its body.
    if (body != nullptr)
        TbufChainDelete(body, TBUF_HERE);
}
