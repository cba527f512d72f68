// Records the answer an in-process service session gives its requester: a result with its type
// and UTF-16 text (narrowed), or an error text with its code and flag.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManFakes.h"
#include "NarrowText.h"
#include "Tbuf/PoTbufChain.h"

#include <string>

class AvManAnswerRecorder final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* answer, int) override { take(answer, 0); }
    void onAvManRequestError(const WChar* t, int c, int f) override
    {
        ++answers;
        error = NarrowText(t);
        code = c;
        flag = f;
    }
    void onAvManResult(PoTbufChain* answer, int t) override { take(answer, t); }

    int answers = 0;
    int type = 0;
    int code = 0;
    int flag = 0;
    std::string text;
    std::string error;

private:
    void take(PoTbufChain* answer, int t)
    {
        ++answers;
        type = t;
        text = Utf16ChainText(answer);
        TbufChainDelete(answer, TBUF_HERE);
    }
};

// The recorder's texts, widened back for comparisons with the pages' literals.
struct WideAvManAnswers
{
    AvManAnswerRecorder recorder;
    std::u16string page;
    std::u16string error;
    int errorCode = 0;
    int errorFlag = -1;
    int type = 0;
    void settle()
    {
        page.assign(recorder.text.begin(), recorder.text.end());
        error.assign(recorder.error.begin(), recorder.error.end());
        errorCode = recorder.code;
        errorFlag = recorder.flag;
        type = recorder.type;
    }
};
