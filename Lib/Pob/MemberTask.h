// A member function of an object run as a fiber task. The task holds a reference on the object
// (lockMe when made, unlockMe when deleted) and, for the one-parameter form, a copy of the
// parameter.
//
//     PixTask* task = NewMemberTask(this, &Loader::loadAll);
//     PixTaskRequest* request = scheduler->newFiber(task);
#pragma once

#include "FiberApi/PixFiber.h"
#include "Fiber/Scheduler.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaCore/TypeName.h"

#include <string>
#include <utility>

// Wraps a member function call as a heap task that a fiber can run, in one form without and one
// form with a parameter. A NewMemberTask overload picks the form, and the constructor takes the
// reference on the object. run then calls the function and keeps its outcome for result, which
// reads WaitResultCompleted until then. deleteMe ends the task and gives the reference back, so
// result has to be read before it.
template <class C>
class MemberTaskWithoutParam final : public PixTask
{
public:
    using Function = WaitResult (C::*)(PixFiber*);

    MemberTaskWithoutParam(C* object, Function function, StringId name = StringId())
        : object_(object), function_(function), name_(name)
    {
        object_->lockMe();
    }
    void run(PixFiber* fiber) override { result_ = (object_->*function_)(fiber); }
    StringId name() override
    {
        if (!name_.isNull())
            return name_;
        return GetStringId(MemberTaskName(u"WithoutParam<%s>", TypeNameOf<C>()).c_str());
    }
    void deleteMe() override
    {
        // The pointer is copied out because object_ is gone after the delete; unlockMe comes last
        // since it may drop the final reference to the object.
        C* object = object_;
        delete this;
        object->unlockMe();
    }
    // The member function's outcome after run.
    WaitResult result() const { return result_; }

    // Widens the type names character by character and formats twice: for a type Loader,
    // "WithoutParam<Loader>" becomes "MemberTask.WithoutParam<Loader>". A format with one %s
    // leaves the second argument unused. inner holds at most 511 characters, so with the 11 of the
    // prefix the result fits into full.
    static std::u16string MemberTaskName(const WChar* format, const char* type1, const char* type2 = nullptr)
    {
        std::u16string a(type1, type1 + std::char_traits<char>::length(type1));
        std::u16string b = type2 ? std::u16string(type2, type2 + std::char_traits<char>::length(type2)) : u"";
        WChar inner[512];
        SnprintfU(inner, 512, format, a.c_str(), b.c_str());
        WChar full[600];
        SnprintfU(full, 600, u"MemberTask.%s", inner);
        return full;
    }

private:
    ~MemberTaskWithoutParam() = default;

    C* object_;
    Function function_;
    StringId name_;
    WaitResult result_ = WaitResultCompleted;
};

template <class C, class P>
class MemberTaskOneParam final : public PixTask
{
public:
    using Function = WaitResult (C::*)(PixFiber*, P);

    MemberTaskOneParam(C* object, Function function, P parameter, StringId name = StringId())
        : object_(object), function_(function), parameter_(std::move(parameter)), name_(name)
    {
        object_->lockMe();
    }
    // parameter_ is not moved from, so the task still has it after a run.
    void run(PixFiber* fiber) override { result_ = (object_->*function_)(fiber, parameter_); }
    StringId name() override
    {
        if (!name_.isNull())
            return name_;
        return GetStringId(
            MemberTaskWithoutParam<C>::MemberTaskName(u"OneParam<%s, %s>", TypeNameOf<C>(), TypeNameOf<P>()).c_str());
    }
    void deleteMe() override
    {
        C* object = object_;
        delete this;
        object->unlockMe();
    }
    void setParameter(P parameter) { parameter_ = std::move(parameter); }
    WaitResult result() const { return result_; }

private:
    ~MemberTaskOneParam() = default;

    C* object_;
    Function function_;
    P parameter_;
    StringId name_;
    WaitResult result_ = WaitResultCompleted;
};

template <class C>
MemberTaskWithoutParam<C>* NewMemberTask(C* object, WaitResult (C::*function)(PixFiber*), StringId name = StringId())
{
    return new MemberTaskWithoutParam<C>(object, function, name);
}

// P is deduced from both the member function and the argument, so the two must agree exactly: for
// a function taking u64, a plain 5 is an int and does not compile without a cast.
template <class C, class P>
MemberTaskOneParam<C, P>* NewMemberTask(C* object, WaitResult (C::*function)(PixFiber*, P), P parameter,
                                        StringId name = StringId())
{
    return new MemberTaskOneParam<C, P>(object, function, std::move(parameter), name);
}
