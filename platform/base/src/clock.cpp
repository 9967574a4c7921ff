/*
 * Supplies one process-wide Clock: now() reads wall-clock time, and tickCount() gives steady-clock
 * milliseconds cut to 32 bits, so the tick count wraps about every 49.7 days.
 */
#include "toolbox/clock.h"

namespace toolbox {

namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    uint32_t tickCount() const override
    {
        using namespace std::chrono;
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

} // namespace

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace toolbox
