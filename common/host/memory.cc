#include "common/host/memory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace vk {

void MemoryFigures(long long& available, long long& heap_free) {
  available = 0;
  // The memory the system can still give, as the kernel estimates it.
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  long long kb = 0;
  std::string unit;
  while (meminfo >> name >> kb >> unit) {
    if (name == "MemAvailable:") {
      available = kb * 1024;
      break;
    }
  }
  if (available == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) available = static_cast<long long>(pages) * size;
  }
  // The free bytes inside the heap that the program already holds.
  const struct mallinfo2 mi = mallinfo2();
  heap_free = static_cast<long long>(mi.fordblks);
}

}  // namespace vk
