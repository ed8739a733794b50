// The two free-memory figures of the manager's "m" key: what the system
// can still give, and the free bytes inside the heap the program holds.
#pragma once

namespace vk {

// `available`: the kernel's estimate of available memory (MemAvailable),
// or the free physical pages; `heap_free`: the allocator's free bytes.
// Both in bytes; 0 when the system does not say.
void MemoryFigures(long long& available, long long& heap_free);

}  // namespace vk
