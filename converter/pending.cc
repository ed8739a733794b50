// Phases that are not built yet: a run ends after the start-up.
#include "common/host/error.h"
#include "converter/phases.h"

namespace vk {}  // namespace vk
