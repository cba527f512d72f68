// Records the answer an in-process service session gives its requester: a result with its type
// and UTF-16 text (narrowed), or an error text with its code and flag.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManFakes.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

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

// Runs one session of the factory with the command, the query string and the method, and
// records its answer.
template <class Factory>
void AskAvManSession(Factory& factory, const std::u16string& command, const std::u16string& query, int method,
                     WideAvManAnswers& answers)
{
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    PixAvManSession* s = factory.newAvManSession();
    s->setMethod(method);
    s->setCommand(command.c_str());
    s->setQuery(&q);
    s->setRequester(&answers.recorder);
    s->startRequest();
    answers.settle();
}

// A page session's one answer: the page as text, or "error: " and the error text (whose code
// must be -1).
inline std::u16string PageOrError(const WideAvManAnswers& answers)
{
    EXPECT_EQ(answers.recorder.answers, 1);
    if (!answers.error.empty()) {
        EXPECT_EQ(answers.errorCode, -1);
        return u"error: " + answers.error;
    }
    EXPECT_EQ(answers.type, AvManResultText);
    return answers.page;
}

// One request of a page service: the page, or "error: " and the error text.
template <class Factory>
std::u16string AskPage(Factory& factory, const std::u16string& command, const std::u16string& query, int method = 1)
{
    WideAvManAnswers answers;
    AskAvManSession(factory, command, query, method, answers);
    return PageOrError(answers);
}

inline bool PageHas(const std::u16string& page, const std::u16string& part)
{
    return page.find(part) != std::u16string::npos;
}
