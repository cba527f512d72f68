#include "HttpQuery/HttpQueryIterator.h"

HttpQueryIterator::HttpQueryIterator(const PoxHttpQuery& query) : query_(&query), current_(query.firstPair())
{
    nextIterator_ = query.iterators_;
    if (nextIterator_)
        nextIterator_->previousIterator_ = this;
    query.iterators_ = this;
}

HttpQueryIterator::~HttpQueryIterator() { detach(); }

void HttpQueryIterator::detach()
{
    if (!query_)
        return;
    (previousIterator_ ? previousIterator_->nextIterator_ : query_->iterators_) = nextIterator_;
    if (nextIterator_)
        nextIterator_->previousIterator_ = previousIterator_;
    previousIterator_ = nextIterator_ = nullptr;
    query_ = nullptr;
    current_ = nullptr;
}

void HttpQueryIterator::reset() { current_ = query_ ? query_->firstPair() : nullptr; }

void HttpQueryIterator::next() { current_ = PoxHttpQuery::nextPair(current_); }
