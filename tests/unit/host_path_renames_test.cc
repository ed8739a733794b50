// Names this program renames, looked up ignoring case afterwards, on the
// in-memory twin of the disk. The directories are read long after they
// last changed, and the clock then stands still: the kept index of names
// is trusted, and only as right as the changes entered into it.
#include <gtest/gtest.h>

#include <string>

#include "common/files.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "tests/twin.h"

namespace vk {
namespace {

TEST(HostPathRenameTest, RenamedNamesResolveToWhatIsOnTheDisk) {
  test::Twin twin;
  twin.fs.PutFile("/rename-box/Lists/.Up1.001.tmp", "neu");
  twin.fs.PutFile("/rename-box/Lists/Alt.txt", "alt");
  twin.fs.PutFile("/rename-box/Other/x", "");
  twin.fs.PutFile("/rename-box/Case/Name.txt", "");
  twin.clock.Advance(10'000'000'000);
  // The index of both directories is read before the renames.
  ASSERT_EQ(HostPath("/rename-box/LISTS/UP1.001"), "/rename-box/Lists/UP1.001");
  ASSERT_EQ(HostPath("/rename-box/OTHER/ALT.TXT"), "/rename-box/Other/ALT.TXT");
  ASSERT_EQ(HostPath("/rename-box/CASE/NAME.TXT"), "/rename-box/Case/Name.txt");
  struct Step {
    const char* label;
    const char* from;
    const char* to;
  } steps[] = {
      {"an aside file into its place", "/rename-box/Lists/.Up1.001.tmp",
       "/rename-box/Lists/up1.001"},
      {"into another directory", "/rename-box/Lists/Alt.txt", "/rename-box/Other/alt.txt"},
      {"a name given another case", "/rename-box/Case/Name.txt", "/rename-box/Case/NAME.TXT"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    ASSERT_TRUE(TryRenameHostFile(s.from, s.to));
  }
  const struct {
    const char* path;  // a path text
    const char* host;  // what it resolves to
    int exists;
  } lookups[] = {
      {"/rename-box/LISTS/UP1.001", "/rename-box/Lists/up1.001", 1},
      {"/rename-box/lists/.up1.001.tmp", "/rename-box/Lists/.up1.001.tmp", 0},
      {"/rename-box/LISTS/alt.txt", "/rename-box/Lists/alt.txt", 0},
      {"/rename-box/OTHER/ALT.TXT", "/rename-box/Other/alt.txt", 1},
      {"/rename-box/other/X", "/rename-box/Other/x", 1},
      {"/rename-box/case/name.txt", "/rename-box/Case/NAME.TXT", 1},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.path);
    EXPECT_EQ(HostPath(l.path), l.host);
    EXPECT_EQ(FileExists(l.path), l.exists);
  }
}

}  // namespace
}  // namespace vk
