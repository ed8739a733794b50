#include "manager/list_lock.h"

#include "common/host/clock.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/windows.h"
#include "formats/list_journal.h"
#include "manager/requests.h"
#include "manager/screen.h"

namespace vk {
namespace {

// How long one wait for a key lasts between two tries of the lock.
constexpr double kLockRetrySeconds = 0.5;

// The notice while a converter run holds the lists.
void TellWaiting(const ManagerScreen& screen, ReaderIo& io, const std::string& lock_path) {
  if (screen.lib == nullptr) {
    ShowNotice(io, Tr("VARNO läuft für diese Mailbox, Sperrdatei: ") + lock_path);
    ShowNotice(io, Tr("KESTA wartet auf das Ende des Laufs (Taste: Abbruch) ..."));
    io.console.Flush();
    return;
  }
  MessageBox(*screen.lib,
             {Tr("VARNO läuft und ersetzt die Listen."),
              Tr("Warte auf das Ende des Laufs (Taste: nicht warten) ...")},
             2, 112);
  screen.lib->Flush();
}

}  // namespace

bool TakeListsLock(const Configuration& cfg, const ManagerScreen& screen, ReaderIo& io,
                   FileLock& lock) {
  // Without a reject file named there is no marker directory, and with it
  // no journal and no lock of the converter's.
  if (cfg.Setting(REJECTFILE_PATH).empty()) return true;
  const std::string path = RunLockPath(cfg);
  KeySource& keys = screen.lib != nullptr ? screen.lib->keys() : io.keys;
  bool told = false;
  for (;;) {
    if (TryRunLock(lock, path)) break;
    if (!told) TellWaiting(screen, io, path);
    told = true;
    const double before = MonotonicSeconds();
    Key k;
    if (keys.Wait(k, kLockRetrySeconds)) return false;
    // A wait that ends at once without a key: the input has ended, nobody
    // could end a longer wait.
    if (MonotonicSeconds() - before < kLockRetrySeconds / 2) {
      if (!TryRunLock(lock, path)) return false;
      break;
    }
  }
  FinishPendingJournal(cfg);
  return true;
}

}  // namespace vk
