/*
 * Tests text in a fixed order and stops at the first failure, so text both vulgar and too long is
 * reported as vulgar.
 */
#include "Datatype/DatatypeGenericStringChecker.h"

#include "Datatype/PoxWordDictionary.h"
#include "UnicodeApi/StdlibU.h"

bool DatatypeGenericStringChecker::checkString(const WChar* text)
{
    if (text == nullptr || text[0] == 0) {
        reason_ = DatatypeGenericStringCheckerFailureReasonBlank;
        return allowBlank_;
    }
    if (!allowBlank_ && iswspaceU(text[0])) {
        reason_ = DatatypeGenericStringCheckerFailureReasonBlank;
        return false;
    }
    // Until the process-wide dictionary is made, isVulgar answers false and nothing fails here.
    if (!allowVulgar_ && isVulgar(text)) {
        reason_ = DatatypeGenericStringCheckerFailureReasonVulgar;
        return false;
    }
    // The terminator is not counted: with a maximum of 5, five units pass and six fail.
    if (maximumLength_ != 0 && WcslenU(text) > maximumLength_) {
        reason_ = DatatypeGenericStringCheckerFailureReasonTooLong;
        return false;
    }
    return true;
}
