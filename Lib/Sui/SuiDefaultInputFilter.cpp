/*
 * Smooths wheel deltas with a running average per axis, then may shrink the smaller axis so that a
 * mostly straight movement stays straight. The averages carry over from one call to the next, so
 * the result depends on the order of the calls.
 */
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "Sui/PoxSuiDefaultInputFilter.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <cmath>

static LogFacilityHandle sLog(u"Sui/Pui");

namespace {

class SuiDefaultInputFilter final : public PoxSuiDefaultInputFilter
{
public:
    bool filterWheelDelta(const SuiWheelDeltaDesc& in, SuiWheelDeltaDesc* out) override
    {
        // Three parts history, one part new delta: from rest, two deltas of 8 give 2 and then 3.5.
        double x = (3.0 * x_ + in.wheelDeltaX) / 4.0;
        double y = (3.0 * y_ + in.wheelDeltaY) / 4.0;
        // Stored before dampening, so the dampening does not feed back into the average.
        x_ = x;
        y_ = y;
        if (in.wheelDeltaX != 0 && in.wheelDeltaY != 0) {
            const double power = dampeningPower();
            if (power >= 1e-12) {
                // With x = 4, y = 2 and power 1, y becomes 2 * 0.5 = 1.
                if (std::fabs(x) > std::fabs(y))
                    y = y * MathPow(std::fabs(y / x), power);
                else
                    x = x * MathPow(std::fabs(x / y), power);
            }
        }
        // Rounds to nearest, halves upward: 2.5 gives 3, -2.5 gives -2.
        out->wheelDeltaX = static_cast<s32>(std::floor(x + 0.5));
        out->wheelDeltaY = static_cast<s32>(std::floor(y + 0.5));
        return true;
    }

    void setScriptEngine(PixScriptEngine* engine) override
    {
        engine_ = engine;
        if (!engine_)
            return;
        PixTaskRequest* request = engine_->newGetAndExecuteScriptRequest(GetStringId(u"Sui/defaultInputFilter.zs"));
        if (request)
            request->startRequest();
        else
            ZLOG(sLog, 3, u"SuiDefaultInputFilter: cannot load Sui/defaultInputFilter.zs\n");
    }

private:
    double dampeningPower()
    {
        if (!engine_)
            return 0.0;
        // Read on each use, so a value the script sets later still takes effect; a value that is
        // not a number turns dampening off.
        const ScriptValue v = engine_->getGlobalWithDefault("defaultInputFilterDampeningPower", ScriptValue(0.0));
        return v.isNumber() ? static_cast<double>(v) : 0.0;
    }

    PixScriptEngine* engine_ = nullptr;
    double x_ = 0.0;
    double y_ = 0.0;
};

}  // namespace

PoxSuiDefaultInputFilter* NewSuiDefaultInputFilter()
{
    return ZAMTA_NEW(SuiDefaultInputFilter)();
}
