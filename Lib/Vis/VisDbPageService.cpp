/*
 * Answers page requests about the vis database through the local service host. The service
 * registers itself as visDb, and each newAvManSession call makes a session that holds the same
 * database pointer without owning it. A session's startRequest checks method, page name and doid
 * before it asks the database for anything, so a request ends either in one fail or in one
 * answerChain with the finished page.
 */
#include "Vis/VisDbPageService.h"

#include "AvMan/AvManPageSession.h"
#include "Http/HttpText.h"
#include "Vis/PoxVisDb.h"

#include <cstdlib>
#include <string>

namespace {

class VisDbPageSession final : public AvManPageSession
{
public:
    explicit VisDbPageSession(PoxVisDb* db) : db_(db) {}

    void startRequest() override
    {
        if (method_ != 1) {
            fail(u"bad method");
            return;
        }
        std::u16string page = command_;
        if (!page.empty() && page.front() == u'/')
            page.erase(0, 1);
        u64 doid = 0;
        if (page == u"details") {
            const WChar* text = queryValue(u"doid");
            const std::string digits = text != nullptr ? std::string(text, text + std::char_traits<char16_t>::length(text)) : "";
            char* end = nullptr;
            doid = std::strtoull(digits.c_str(), &end, 10);
            // strtoull stops at the first character that is no digit, so "12x" leaves end on the x
            // and is refused, as is an absent or empty doid.
            if (digits.empty() || end == nullptr || *end != '\0') {
                fail(u"details needs a numeric doid");
                return;
            }
        } else if (!page.empty() && page != u"getAvPositions" && page != u"showThobs") {
            fail(u"bad command");
            return;
        }
        const std::u16string html = db_->adminPage(page.c_str(), doid);
        // The length is in bytes, two for each UTF-16 unit: 500 units make 1000 bytes.
        answerChain(HttpChainFromBytes(html.data(), html.size() * sizeof(char16_t)), AvManResultText);
    }

private:
    PoxVisDb* db_;
};

class VisDbPageService final : public PoxVisDbPageService
{
public:
    explicit VisDbPageService(PoxVisDb* db) : db_(db) {}
    void deleteMe() override { delete this; }
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"visDb", this); }
    PixAvManSession* newAvManSession() override { return new VisDbPageSession(db_); }
    const WChar* description() override { return u"visDb"; }

private:
    PoxVisDb* db_;
};

}  // namespace

PoxVisDbPageService* NewVisDbPageService(PoxVisDb* db)
{
    return new VisDbPageService(db);
}
