#include "manager/requests.h"

namespace vk {

// The request netmails are not written yet: the pending actions stay set.
void WriteAreafixRequests(ManagerState& s) { (void)s; }

void OrderAreaList(ManagerState& s) { (void)s; }

}  // namespace vk
