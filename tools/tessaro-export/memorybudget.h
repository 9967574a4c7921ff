#pragma once
#include <cstdint>

namespace toolbox {

// Bytes this process may still take: its address-space and data limits less
// what it holds already, and never more than the memory the system has
// available. A program that checks its needs against it refuses a job with
// a message instead of dying half-way (an allocation failing under a limit,
// or the kernel's out-of-memory killer without one).
uint64_t memoryLeft();

} // namespace toolbox
