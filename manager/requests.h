// The Areafix request step: the pending actions of the area table turned
// into one request netmail per uplink (Enter), and the %LIST request for
// the uplink of the cursor line ("l").
#pragma once

#include "manager/state.h"

namespace vk {

// Writes the request netmails for all pending actions and resets the
// actions it has sent.
void WriteAreafixRequests(ManagerState& s);
// Orders the area list of the cursor line's uplink.
void OrderAreaList(ManagerState& s);

}  // namespace vk
