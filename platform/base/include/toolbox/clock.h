#pragma once
#include <chrono>
#include <cstdint>

namespace toolbox {

// The time as programs see it; tests substitute a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Milliseconds since an arbitrary start, wrapping like GetTickCount.
    virtual uint32_t tickCount() const = 0;
};

Clock &systemClock();

} // namespace toolbox
