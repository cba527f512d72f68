// Checks of free text typed by users: blank, vulgar or too long.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixDatatypeStringChecker
{
public:
    virtual bool checkString(const WChar* text) = 0;

protected:
    ~PixDatatypeStringChecker() = default;
};

enum DatatypeGenericStringCheckerFailureReason
{
    DatatypeGenericStringCheckerFailureReasonNone = 0,
    DatatypeGenericStringCheckerFailureReasonBlank = 1,
    DatatypeGenericStringCheckerFailureReasonVulgar = 2,
    DatatypeGenericStringCheckerFailureReasonTooLong = 3,
};

class ZAMTA_NETCLIENT_API DatatypeGenericStringChecker final : public PixDatatypeStringChecker
{
public:
    // maximumLength 0: no limit.
    DatatypeGenericStringChecker(bool allowVulgar, bool allowBlank, u32 maximumLength)
        : allowVulgar_(allowVulgar), allowBlank_(allowBlank), maximumLength_(maximumLength)
    {
    }
    // Null or empty text answers allowBlank (reason blank); text starting with white space fails
    // unless blanks are allowed; then vulgar text (unless allowed) and text over the maximum fail.
    // A passing check leaves the reason as it was.
    bool checkString(const WChar* text) override;
    DatatypeGenericStringCheckerFailureReason reasonPreviousCheckFailed() const { return reason_; }

private:
    bool allowVulgar_;
    bool allowBlank_;
    u32 maximumLength_;
    DatatypeGenericStringCheckerFailureReason reason_ = DatatypeGenericStringCheckerFailureReasonNone;
};
