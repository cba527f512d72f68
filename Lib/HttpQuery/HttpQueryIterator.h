// A walk over the pairs of a query that learns when the query changes or dies.
//
// The iterator stands on one pair of its query. Any change of the query's pairs (a setter,
// unSetValue, clear, a new query string, swap) leaves it past the end, so it never reads a pair
// that is gone; reset() starts again at the query's first pair. When the query is destroyed the
// iterator forgets it and stays past the end. Used on the query's thread only.
#pragma once

#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API HttpQueryIterator
{
public:
    // At the query's first pair.
    explicit HttpQueryIterator(const PoxHttpQuery& query);
    ~HttpQueryIterator();
    HttpQueryIterator(const HttpQueryIterator&) = delete;
    HttpQueryIterator& operator=(const HttpQueryIterator&) = delete;

    // Back to the first pair (nothing once the query is gone).
    void reset();
    // On to the next pair; nothing past the end.
    void next();
    // Whether the iterator stands on a pair.
    bool valid() const { return current_ != nullptr; }
    // The pair's key and value; null past the end.
    const WChar* key() const { return PoxHttpQuery::pairKey(current_); }
    const WChar* value() const { return PoxHttpQuery::pairValue(current_); }
    // The query walked; null once it is destroyed.
    const PoxHttpQuery* query() const { return query_; }

private:
    friend class PoxHttpQuery;
    // Leaves the query's list of iterators.
    void detach();

    const PoxHttpQuery* query_;
    const PoxHttpQuery::HqNode* current_ = nullptr;
    HttpQueryIterator* previousIterator_ = nullptr;
    HttpQueryIterator* nextIterator_ = nullptr;
};
