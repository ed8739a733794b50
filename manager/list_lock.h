// The manager reads the lists under the converter's lock of the mailbox:
// a converter run never replaces pieces while the manager reads them, and
// a journal that a run ended on the way left is carried out first, so
// that the manager never reads a list that is half old and half new.
#pragma once

#include "common/host/file_io.h"
#include "manager/state.h"

namespace vk {

// Takes the converter's lock "varno.lck" of the mailbox of `cfg` into
// `lock`, then carries out a journal that a converter run left. While a
// converter run holds the lock, a notice says so (a line on the console of
// `io` before the full screen opens, a box on `screen` after, whose keys
// then end the wait) and the lock is tried again every half
// second; a key (or the end of the input) ends the wait: false, nothing
// was done. True when the lock is held, and also when the mailbox has no
// lock to take (no reject file named, or a lock file that cannot be
// opened: the lists are then read unguarded, as a converter run does).
// Throws RunError when the journal cannot be carried out; it then stays.
bool TakeListsLock(const Configuration& cfg, const ManagerScreen& screen, ReaderIo& io,
                   FileLock& lock);

}  // namespace vk
