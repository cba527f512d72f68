#include "AvManClient/AvManSessionExecutor.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "Counters/PixCounters.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"AvManSession");

class AvManSessionExecutor final : public PixAvManRequester, public PixRequest, private PixRequester
{
public:
    AvManSessionExecutor(PixCausalityFactory* factory, const WChar* causalityName, const WChar* logName,
                         const WChar* counterName, const WChar* counterName2, PixCounters* counters,
                         PixAvManRequester* requester, PixAvManSession* session, PixCausalityChannel* in,
                         PixCausalityChannel* answerChannel)
        : requester_(requester), answerChannel_(answerChannel), counters_(counters), session_(session)
    {
        if (logName != nullptr)
            logName_.assign(logName, std::char_traits<WChar>::length(logName) < 63
                                         ? std::char_traits<WChar>::length(logName)
                                         : 63);
        if (counterName != nullptr)
            counterName_ = counterName;
        if (counterName2 != nullptr)
            counterName2_ = counterName2;
        if (factory != nullptr) {
            causality_ = in != nullptr
                             ? factory->newCausalityFromChannel(in, causalityName, CausalityCompleteModeDefault)
                             : factory->newCausality(causalityName, CausalityCompleteModeDefault);
            if (causality_ != nullptr)
                causalityRef_ = causality_->ref(u"AvManSessionExecutor");
        }
        session_->setRequester(this);
        sessionRequest_ = session_->request();
    }

    // --- PixRequest ----------------------------------------------------------------------------

    void startRequest() override
    {
        ZLOG(sLog, 8, u"AvManSessionExecutor::startRequest this 0x%p\n", static_cast<void*>(this));
        ++busy_;
        callerCausality_ = GetGlobalCausalityRef(u"AvManSessionExecutor::startRequest.caller");
        {
            ResumeCausality in(causalityRef_);
            if (counters_ != nullptr) {
                counters_->add(counterName_.c_str(), 1);
                if (!counterName2_.empty())
                    counters_->add(counterName2_.c_str(), 1);
            }
            sessionRunning_ = true;
            started_ = true;
            if (sessionRequest_ != nullptr)
                sessionRequest_->startRequest();
            else
                session_->startRequest();
        }
        leave();
    }

    void cancelRequest() override
    {
        ZLOG(sLog, 8, u"AvManSessionExecutor::cancelRequest this 0x%p\n", static_cast<void*>(this));
        ++busy_;
        requester_ = nullptr;
        answerChannel_ = nullptr;
        dropCaller();
        if (sessionRunning_ || !started_) {
            sessionRunning_ = false;
            ResumeCausality in(causalityRef_);
            if (sessionRequest_ != nullptr)
                sessionRequest_->cancelRequest();
            else if (!started_)
                session_->releaseSession();
            // A started session without a request of its own answers into the void.
            sessionRequest_ = nullptr;
        }
        if (!completionBegun_)
            beginComplete();
        else if (completionDone_)
            dead_ = true;
        leave();
    }

    // --- PixAvManRequester: the session's reports ----------------------------------------------

    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        if (final != 0)
            onAvManResult(answer, AvManResultText);
        else
            onAvManPartialResult(answer, AvManResultText);
    }
    void onAvManRequestError(const WChar* text, int code, int flag) override { onAvManError(text, code, flag != 0); }

    void onAvManResultLength(u32 length, int type) override
    {
        ++busy_;
        noteType(type);
        lengthReported_ = true;
        length_ = length;
        if (!completionBegun_)
            beginComplete();
        leave();
    }

    void onAvManResult(PoTbufChain* answer, int type) override
    {
        ++busy_;
        noteType(type);
        if (!completionBegun_) {
            finalAnswer_ = true;
            sessionRunning_ = false;
            sessionRequest_ = nullptr;
            TbufChainAppend(&answerChain_, answer);
            beginComplete();
        } else {
            // The causality has completed already: deliver at once.
            sessionRunning_ = false;
            sessionRequest_ = nullptr;
            PixAvManRequester* requester = requester_;
            requester_ = nullptr;
            if (requester != nullptr) {
                ResumeCausality in(callerCausality_);
                requester->onAvManResult(answer, type);
            } else {
                TbufChainDelete(answer, TBUF_HERE);
            }
            if (completionDone_)
                dead_ = true;
        }
        leave();
    }

    void onAvManPartialResult(PoTbufChain* answer, int type) override
    {
        ++busy_;
        if (resultType_ != 0 && type != resultType_)
            ZLOG(sLog, 6, u"AvManSessionExecutor::onAvManPartialResult Type %d = Type_ %d but I don't care :-)",
                 type, resultType_);
        noteType(type);
        if (causality_ != nullptr && !completionBegun_ && requester_ != nullptr) {
            ResumeCausality in(callerCausality_);
            requester_->onAvManPartialResult(answer, type);
        } else if (completionDone_) {
            if (requester_ != nullptr) {
                ResumeCausality in(callerCausality_);
                requester_->onAvManPartialResult(answer, type);
            } else {
                TbufChainDelete(answer, TBUF_HERE);
            }
        } else {
            sessionRunning_ = false;
            sessionRequest_ = nullptr;
            TbufChainAppend(&answerChain_, answer);
            if (!completionBegun_)
                beginComplete();
        }
        leave();
    }

    void onAvManError(const WChar* text, int code, bool external)
    {
        ++busy_;
        ZLOG(sLog, 4, u"AvManSessionExecutor::onAvManError this 0x%p errorString %s errorCode %d external %s\n",
             static_cast<void*>(this), text, code, external ? u"True" : u"False");
        failed_ = true;
        errorText_ = text != nullptr ? text : u"";
        errorCode_ = code;
        if (external && sessionRunning_ && sessionRequest_ != nullptr) {
            sessionRunning_ = false;
            PixRequest* request = sessionRequest_;
            sessionRequest_ = nullptr;
            ResumeCausality in(causalityRef_);
            request->cancelRequest();
        }
        sessionRunning_ = false;
        sessionRequest_ = nullptr;
        if (!completionBegun_) {
            beginComplete();
        } else if (completionDone_) {
            PixAvManRequester* requester = requester_;
            requester_ = nullptr;
            if (requester != nullptr) {
                ResumeCausality in(callerCausality_);
                requester->onAvManRequestError(errorText_.c_str(), errorCode_, 0);
            }
            dead_ = true;
        }
        leave();
    }

    int hijackConnection(void** endpoint, void** connection) override
    {
        ++busy_;
        int result = 1;
        *endpoint = nullptr;
        *connection = nullptr;
        if (requester_ != nullptr) {
            ResumeCausality in(callerCausality_);
            result = requester_->hijackConnection(endpoint, connection);
        }
        if (result != 0) {
            // Nothing was handed over (a request from this process): the session still answers.
            leave();
            return result;
        }
        requester_ = nullptr;
        answerChannel_ = nullptr;
        sessionRequest_ = nullptr;
        sessionRunning_ = false;
        if (!completionBegun_)
            beginComplete();
        else if (completionDone_)
            dead_ = true;
        leave();
        return result;
    }

    PiTbufSink* myTransmitSink() override { return requester_ != nullptr ? requester_->myTransmitSink() : nullptr; }
    void setReceiveSink(PiTbufSink* sink) override
    {
        if (requester_ != nullptr)
            requester_->setReceiveSink(sink);
    }

private:
    ~AvManSessionExecutor()
    {
        TbufChainDelete(answerChain_, TBUF_HERE);
        dropCaller();
    }

    void noteType(int type)
    {
        if (resultType_ == 0)
            resultType_ = type;
    }

    void dropCaller()
    {
        if (callerCausality_ != nullptr) {
            callerCausality_->release();
            callerCausality_ = nullptr;
        }
    }

    // Starts completing the causality; the outcome is delivered when that completes.
    void beginComplete()
    {
        ZLOG(sLog, 8, u"AvManSessionExecutor::beginComplete this 0x%p\n", static_cast<void*>(this));
        completionBegun_ = true;
        if (causality_ == nullptr || causalityRef_ == nullptr) {
            onRequestComplete();
            return;
        }
        PixCausalityRef* ref = causalityRef_;
        causalityRef_ = nullptr;
        CompleteCausality scope(ref);
        PixTaskRequest* task = causality_->complete(&completionChannel_);
        if (task == nullptr) {
            onRequestComplete();
            return;
        }
        completeRequest_ = task;
        task->setRequester(this);
        task->startRequest();
    }

    // The causality's completion reported back.
    void onRequestComplete() override
    {
        ++busy_;
        completeRequest_ = nullptr;
        causality_ = nullptr;
        completionDone_ = true;
        if (requester_ != nullptr) {
            if (answerChannel_ != nullptr) {
                completionChannel_.duplicate(answerChannel_);
                answerChannel_ = nullptr;
            }
            if (lengthReported_)
                requester_->onAvManResultLength(length_, resultType_);
            if (finalAnswer_) {
                PixAvManRequester* requester = requester_;
                requester_ = nullptr;
                PoTbufChain* chain = answerChain_;
                answerChain_ = nullptr;
                ResumeCausality in(callerCausality_);
                requester->onAvManResult(chain, resultType_);
            } else if (answerChain_ != nullptr) {
                PoTbufChain* chain = answerChain_;
                answerChain_ = nullptr;
                ResumeCausality in(callerCausality_);
                requester_->onAvManPartialResult(chain, resultType_);
            } else if (failed_) {
                PixAvManRequester* requester = requester_;
                requester_ = nullptr;
                ResumeCausality in(callerCausality_);
                requester->onAvManRequestError(errorText_.c_str(), errorCode_, 0);
            }
        }
        if (sessionRunning_)
            ZLOG(sLog, 6, u"AvManSessionExecutor::onRequestComplete this 0x%p request_ 0x%p LEAKING\n",
                 static_cast<void*>(this), static_cast<void*>(sessionRequest_));
        else
            dead_ = true;
        leave();
    }
    void onRequestError(int, const WChar*) override
    {
        // A causality's completion does not fail; treat it as done.
        onRequestComplete();
    }

    // Ends one entry; the executor goes when it is finished and nothing runs inside it.
    void leave()
    {
        if (--busy_ == 0 && dead_) {
            FidSystemScope system;
            delete this;
        }
    }

    PixAvManRequester* requester_;
    PixCausalityChannel* answerChannel_;
    PixCounters* counters_;
    std::u16string counterName_;
    std::u16string counterName2_;
    std::u16string logName_;
    PixAvManSession* session_;
    PixRequest* sessionRequest_ = nullptr;
    bool sessionRunning_ = false;
    bool started_ = false;
    PixCausality* causality_ = nullptr;
    PixCausalityRef* causalityRef_ = nullptr;
    PixTaskRequest* completeRequest_ = nullptr;
    LocalCausalityChannel completionChannel_;
    PixCausalityRef* callerCausality_ = nullptr;
    int resultType_ = 0;
    std::u16string errorText_;
    int errorCode_ = 0;
    bool failed_ = false;
    bool lengthReported_ = false;
    u32 length_ = 0;
    bool finalAnswer_ = false;
    PoTbufChain* answerChain_ = nullptr;
    bool completionBegun_ = false;
    bool completionDone_ = false;
    bool dead_ = false;
    int busy_ = 0;
};

}  // namespace

PixRequest* NewAvManSessionExecutor(PixCausalityFactory* factory, const WChar* causalityName, const WChar* logName,
                                    const WChar* counterName, const WChar* counterName2, PixCounters* counters,
                                    PixAvManRequester* requester, PixAvManSession* session,
                                    PixCausalityChannel* causalityIn, PixCausalityChannel* answerChannel)
{
    return ZAMTA_NEW_TAG("AvManSessionExecutor", SystemNew, false)
        AvManSessionExecutor(factory, causalityName, logName, counterName, counterName2, counters, requester, session,
                             causalityIn, answerChannel);
}
