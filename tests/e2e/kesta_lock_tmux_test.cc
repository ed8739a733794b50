// The real build/kesta (tmux, 80 x 50) on a mailbox whose varno holds the
// lock and left its journal pending: kesta says that it waits, and once
// the lock is free it carries out the journal before it reads the lists,
// so that the list it shows and the subscribed-areas list it writes are
// the new lists whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "formats/list_journal.h"
#include "tests/e2e/example_mailbox.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(KestaLockTmux, WaitsForVarnoThenFinishesItsJournal) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(test::ConvertExampleMailbox(dir.path()));
  const std::string lists = dir / "lists";
  // varno's new main list: a first piece written aside, the old second
  // piece to go; the journal in place, nothing of it carried out yet.
  const std::string old_first = ReadFile(lists + "/haupt.001");
  ASSERT_TRUE(test::Exists(lists + "/haupt.002"));
  WriteFile(lists + "/.haupt.001.tmp", "AAA.JOURNAL Aus dem Journal\r\n" + old_first);
  std::string journal(kJournalHead);
  AddJournalStep(journal, 'R', {lists + "/.haupt.001.tmp", lists + "/haupt.001"});
  AddJournalStep(journal, 'D', {lists + "/haupt.002"});
  WriteFile(dir / "varno.jrn", journal);
  // The run still holds the mailbox's lock.
  // Not inherited by the terminal server that the pane starts.
  const int fd = ::open((dir / "varno.lck").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  test::KestaPane k(dir.path());
  ASSERT_TRUE(k.WaitFor("VARNO läuft für diese Mailbox, Sperrdatei:")) << k.Screen();
  ASSERT_TRUE(k.WaitFor("KESTA wartet auf das Ende des Laufs (Taste: Abbruch) ...")) << k.Screen();
  EXPECT_TRUE(test::Exists(dir / "varno.jrn"));
  EXPECT_EQ(ReadFile(lists + "/haupt.001"), old_first);

  ::close(fd);  // the run ends
  ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();
  ASSERT_TRUE(k.StatusShows("AAA.JOURNAL", "Verf")) << k.Screen();
  EXPECT_FALSE(test::Exists(dir / "varno.jrn"));
  EXPECT_FALSE(test::Exists(lists + "/haupt.002"));
  EXPECT_EQ(ReadFile(lists + "/haupt.001"), "AAA.JOURNAL Aus dem Journal\r\n" + old_first);
  k.Keys("Escape");
  EXPECT_EQ(k.WaitForExit(), 0);
}

}  // namespace
}  // namespace vk
