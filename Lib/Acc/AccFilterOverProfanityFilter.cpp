/*
 * Adapts a PixProfanityFilter to the chat manager's filter interface: a masked result is copied
 * into the caller's string and the filter's buffer is freed here.
 */
#include "Acc/AccFilterOverProfanityFilter.h"

#include "Filter/ProfanityFilter.h"

namespace {

class AccFilterOverProfanityFilter final : public PixAccProfanityFilter
{
public:
    explicit AccFilterOverProfanityFilter(PixProfanityFilter* filter) : filter_(filter) {}
    void deleteMe() override
    {
        if (filter_ != nullptr)
            filter_->release();
        delete this;
    }
    // False means out was left untouched, either because there is no filter or because the filter
    // returned false.
    bool filterText(const std::u16string& text, std::u16string* out) override
    {
        WChar* masked = nullptr;
        if (filter_ == nullptr || !filter_->filterText(text.c_str(), &masked))
            return false;
        *out = masked;
        delete[] masked;
        return true;
    }

private:
    PixProfanityFilter* filter_;
};

}  // namespace

PixAccProfanityFilter* NewAccFilterOverProfanityFilter(PixProfanityFilter* filter)
{
    return new AccFilterOverProfanityFilter(filter);
}
