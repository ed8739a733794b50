// The least a conversion into list pieces has to do on the disk, as a
// yardstick for varno's cost per piece: the lines of a list file are split
// into pieces of LINES lines, each piece created new under its aside name
// (".NAME.NNN.tmp", never through an entry found there), written, its
// writeback started at its close; all pieces made durable after the last
// one, the directory synced, a journal naming them written aside, synced
// and renamed into place, its directory synced; then every piece renamed
// over the old one, the old pieces above the new last removed, the
// directory synced and the journal removed.
//
//   pieces_floor [--sync files|syncfs|none] [--repeat N] [--phases 1] [--working 1]
//                LIST DIR BASE LINES
//
// --sync files (the default): one fsync of each piece after the last is
// written; syncfs: one syncfs of the directory's file system instead;
// none: nothing synced (the cost of the files alone). --repeat N: the
// conversion N times, the time of the fastest printed. --phases 1: also
// the seconds of each step of the fastest (pieces written, synced, journal
// in place, pieces renamed, old pieces removed and the journal gone).
// --working 1: the lines go through a working list file first, as the
// converter's do: written whole to DIR/BASE.vrl, read back in blocks and
// split, the file removed at the end (the cost of that copy). Prints the
// seconds and the number of pieces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "pieces_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void WriteAll(int fd, const char* p, size_t n, const std::string& what) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail(what);
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) Fail(dir);
  ::close(fd);
}

std::string PieceName(const std::string& base, int n) {
  char num[16];
  std::snprintf(num, sizeof num, "%03d", n);
  return base + "." + num;
}

enum class Sync { kFiles, kSyncfs, kNone };

// The seconds since `from`, and `from` set to now.
double Lap(std::chrono::steady_clock::time_point& from) {
  const auto now = std::chrono::steady_clock::now();
  const double s = std::chrono::duration<double>(now - from).count();
  from = now;
  return s;
}

// The steps of one conversion, in seconds.
struct Phases {
  double working = 0, write = 0, sync = 0, journal = 0, rename = 0, finish = 0;
};

// The bytes of the file at `path`, read in blocks of 64 KB.
std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail(path);
  char buf[1 << 16];
  for (ssize_t r; (r = ::read(in, buf, sizeof buf)) != 0;) {
    if (r < 0) Fail(path);
    bytes.append(buf, static_cast<size_t>(r));
  }
  ::close(in);
  return bytes;
}

// The list's lines written whole to the working list file `path` and
// read back in blocks of 64 KB, as the split into pieces reads them.
std::string ThroughWorkingFile(const std::string& text, const std::string& path) {
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) Fail(path);
  for (size_t at = 0; at < text.size(); at += 1 << 16)
    WriteAll(out, text.data() + at, std::min<size_t>(1 << 16, text.size() - at), path);
  ::close(out);
  return ReadAll(path);
}

// One conversion; returns the number of pieces.
int Convert(const std::string& text, const std::string& dir, const std::string& base, long lines,
            Sync sync, Phases& ph) {
  auto lap = std::chrono::steady_clock::now();
  const std::string d = dir + "/";

  std::vector<int> open;
  std::vector<std::string> asides, names;
  size_t at = 0;
  int n = 0;
  do {
    ++n;
    names.push_back(d + PieceName(base, n));
    asides.push_back(d + "." + PieceName(base, n) + ".tmp");
    const int fd =
        ::open(asides.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) Fail(asides.back());
    // The piece's lines: up to LINES line ends.
    size_t end = at;
    for (long k = 0; k < lines && end < text.size(); ++k) {
      const void* lf = std::memchr(text.data() + end, '\n', text.size() - end);
      end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1 : text.size();
    }
    WriteAll(fd, text.data() + at, end - at, asides.back());
    at = end;
    if (sync != Sync::kNone) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    open.push_back(fd);
  } while (at < text.size());
  ph.write = Lap(lap);
  if (sync == Sync::kFiles) {
    for (size_t i = 0; i < open.size(); ++i)
      if (::fsync(open[i]) != 0) Fail(asides[i]);
  } else if (sync == Sync::kSyncfs) {
    if (::syncfs(open.front()) != 0) Fail("syncfs " + dir);
  }
  for (int fd : open) ::close(fd);
  if (sync != Sync::kNone) SyncDirectory(dir);
  ph.sync = Lap(lap);
  // The journal, in place and durable: the point of no return.
  std::string journal = "journal\n";
  for (size_t i = 0; i < names.size(); ++i) journal += "R " + asides[i] + " " + names[i] + "\n";
  const std::string jaside = d + ".floor.jrn.tmp", jname = d + "floor.jrn";
  const int jfd =
      ::open(jaside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (jfd < 0) Fail(jaside);
  WriteAll(jfd, journal.data(), journal.size(), jaside);
  if (sync != Sync::kNone && ::fsync(jfd) != 0) Fail(jaside);
  ::close(jfd);
  if (::rename(jaside.c_str(), jname.c_str()) != 0) Fail(jname);
  if (sync != Sync::kNone) SyncDirectory(dir);
  ph.journal = Lap(lap);
  for (size_t i = 0; i < names.size(); ++i)
    if (::rename(asides[i].c_str(), names[i].c_str()) != 0) Fail(names[i]);
  ph.rename = Lap(lap);
  for (int k = n + 1; k <= 999; ++k)
    if (::unlink((d + PieceName(base, k)).c_str()) != 0) {
      if (errno == ENOENT) break;
      Fail(PieceName(base, k));
    }
  if (sync != Sync::kNone) SyncDirectory(dir);
  if (::unlink(jname.c_str()) != 0) Fail(jname);
  ph.finish = Lap(lap);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  Sync sync = Sync::kFiles;
  int repeat = 1;
  bool phases = false, working = false;
  int a = 1;
  for (; a + 1 < argc && std::strncmp(argv[a], "--", 2) == 0; a += 2) {
    const std::string opt = argv[a], val = argv[a + 1];
    if (opt == "--sync")
      sync = val == "syncfs" ? Sync::kSyncfs : val == "none" ? Sync::kNone : Sync::kFiles;
    else if (opt == "--repeat")
      repeat = std::max(1, std::atoi(val.c_str()));
    else if (opt == "--phases")
      phases = val == "1";
    else if (opt == "--working")
      working = val == "1";
  }
  if (argc - a != 4) {
    std::fprintf(
        stderr,
        "usage: pieces_floor [--sync files|syncfs|none] [--repeat N] [--phases 1] [--working 1]\n"
        "                    LIST DIR BASE LINES\n");
    return 2;
  }
  const std::string list = argv[a], dir = argv[a + 1], base = argv[a + 2];
  const long lines = std::max(1L, std::atol(argv[a + 3]));
  const std::string text = ReadAll(list);
  double best = 0;
  int pieces = 0;
  Phases best_phases;
  for (int r = 0; r < repeat; ++r) {
    Phases ph;
    const auto start = std::chrono::steady_clock::now();
    if (working) {
      const std::string path = dir + "/" + base + ".vrl";
      auto lap = start;
      const std::string back = ThroughWorkingFile(text, path);
      const double through = Lap(lap);
      pieces = Convert(back, dir, base, lines, sync, ph);
      Lap(lap);
      if (::unlink(path.c_str()) != 0) Fail(path);
      ph.working = through + Lap(lap);
    } else {
      pieces = Convert(text, dir, base, lines, sync, ph);
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == 0 || s < best) {
      best = s;
      best_phases = ph;
    }
  }
  std::printf("%.6f s %d pieces", best, pieces);
  if (phases)
    std::printf(
        " (working file %.6f, written %.6f, synced %.6f, journal %.6f, renamed %.6f, "
        "finished %.6f)",
        best_phases.working, best_phases.write, best_phases.sync, best_phases.journal,
        best_phases.rename, best_phases.finish);
  std::printf("\n");
  return 0;
}
