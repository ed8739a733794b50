#include "manager/list_reload.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "common/files.h"
#include "common/host/clock.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/windows.h"
#include "formats/list_journal.h"
#include "manager/list_lock.h"
#include "manager/main_screen.h"
#include "manager/request_record.h"
#include "manager/requests.h"
#include "manager/startup.h"

namespace vk {
namespace {

// The most lines a notice box about a reload shows.
constexpr size_t kNoticeLines = 12;

MarkName NameOf(const AreaRecord& r) { return MarkName{r.Address, RequestUplink(r), r.Name}; }

// Clears the flag of a reload however it ends.
struct ReloadingScope {
  ManagerLists& lists;
  explicit ReloadingScope(ManagerLists& l) : lists(l) { lists.Reloading = true; }
  ~ReloadingScope() { lists.Reloading = false; }
};

// The start's sequence under the running screen.
void ReadListsAgain(ManagerLists& lists, const Configuration& cfg,
                    const std::string& subscribed_list, ReaderIo& io) {
  ReloadingScope scope(lists);
  lists.UnreadablePieces.clear();
  lists.Cache.Close();
  try {
    CreateSubscribedList(cfg);
  } catch (const RunError&) {
  }
  // The start is past: the general error report names the position the
  // start reached.
  std::string position;
  LoadLists(lists, cfg, subscribed_list, io, position);
  IndexLists(lists, subscribed_list);
  WriteSubscribedList(lists, subscribed_list);
  IndexLists(lists, subscribed_list);
}

using NameKey = std::tuple<std::string, std::string, std::string>;
NameKey KeyOf(const MarkName& m) { return {m.Address, m.Uplink, m.Name}; }

}  // namespace

namespace {

// The directory of a list base as a search for its own entry: "lists/up1"
// gives "lists", "C:\\LISTS\\UP1" gives "C:\\LISTS", "up1" gives ".".
std::string ListDirectoryMask(const std::string& list_base) {
  std::string dir = CutAtLast(list_base, "\\");
  if (dir.empty()) return !list_base.empty() && IsPathSeparator(list_base[0]) ? "/" : ".";
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return dir;
}

// The directories' stamps as they are now. `trusted` is false when one of
// them changed so shortly before `now` that a further change in the same
// tick of the file system's clock would not show in its time.
std::vector<ManagerLists::ListDirectoryStamp> StampListDirectories(const Configuration& cfg,
                                                                   const WallTime& now,
                                                                   bool& trusted) {
  std::vector<ManagerLists::ListDirectoryStamp> stamps;
  trusted = true;
  for (const UplinkEntry& u : cfg.UplinkTable) {
    ManagerLists::ListDirectoryStamp st;
    st.Mask = ListDirectoryMask(u.ListBase);
    if (std::any_of(stamps.begin(), stamps.end(), [&](const auto& x) { return x.Mask == st.Mask; }))
      continue;
    const std::vector<DirEntry> found =
        ListFiles(st.Mask, kAttrDirectory | kAttrHidden | kAttrSystem, 1);
    st.Exists = !found.empty();
    if (st.Exists) {
      st.Identity = IdentityOf(found[0]);
      if (!FileTimeSettled(st.Identity.MTime, st.Identity.MTimeNsec, now)) trusted = false;
    }
    stamps.push_back(std::move(st));
  }
  return stamps;
}

bool SameStamps(const std::vector<ManagerLists::ListDirectoryStamp>& a,
                const std::vector<ManagerLists::ListDirectoryStamp>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Mask != b[i].Mask || a[i].Exists != b[i].Exists || !(a[i].Identity == b[i].Identity))
      return false;
  return true;
}

// The known pieces, each looked at by its own name: false when one was
// replaced, changed or removed.
bool KnownPiecesUnchanged(const ManagerLists& lists, const std::string& subscribed_list) {
  for (const ListPiece& p : lists.ListPieces) {
    if (p.HostPath.empty()) continue;
    PieceIdentity now;
    if (!CurrentIdentity(p, now)) return false;
    if (!(now == p.Identity) && !SubscribedListHolds(lists, subscribed_list, p, now)) return false;
  }
  return true;
}

// The full look: every uplink's pieces listed and compared.
bool ListedPiecesChanged(const ManagerLists& lists, const Configuration& cfg,
                         const std::string& subscribed_list) {
  size_t i = 0;
  for (const UplinkEntry& u : cfg.UplinkTable) {
    const std::vector<DirEntry> found = ListPieceFiles(u.ListBase);
    if (found.empty()) {
      // Loaded without a list: still none.
      if (i >= lists.ListPieces.size() || !lists.ListPieces[i].HostPath.empty()) return true;
      ++i;
      continue;
    }
    for (const DirEntry& e : found) {
      if (i >= lists.ListPieces.size()) return true;
      const ListPiece& p = lists.ListPieces[i];
      if (p.HostPath != e.host_path) return true;
      const PieceIdentity now = IdentityOf(e);
      if (!(p.Identity == now) && !SubscribedListHolds(lists, subscribed_list, p, now)) return true;
      ++i;
    }
  }
  return i != lists.ListPieces.size();
}

}  // namespace

bool ListsChanged(const ManagerLists& lists, const Configuration& cfg,
                  const std::string& subscribed_list) {
  if (!lists.ListsLoaded) return false;
  // A piece added, removed or renamed into place changes its directory's
  // time: while no directory changed, the known pieces are all there is to
  // look at (a piece rewritten in place shows in its own time and size).
  const WallTime now = CurrentClock().CurrentTime();
  bool trusted = false;
  std::vector<ManagerLists::ListDirectoryStamp> stamps = StampListDirectories(cfg, now, trusted);
  if (lists.ListDirectoriesStamped && SameStamps(stamps, lists.ListDirectoryStamps))
    return !KnownPiecesUnchanged(lists, subscribed_list);
  lists.ListDirectoriesStamped = false;
  if (ListedPiecesChanged(lists, cfg, subscribed_list)) return true;
  if (trusted) {
    lists.ListDirectoryStamps = std::move(stamps);
    lists.ListDirectoriesStamped = true;
  }
  return false;
}

void NoteMark(ManagerLists& lists, const Configuration& cfg, const ManagerScreen& screen,
              long long line) {
  if (line < 1 || line > lists.Areas.size()) return;
  if (lists.Areas.Action(line) == kActionNone) {
    lists.MarkNames.erase(line);
    return;
  }
  // The area as the row shows it; a line out of view is read.
  if (const RowCacheEntry* e = PaintedRow(screen, line))
    lists.MarkNames[line] = NameOf(e->Record);
  else
    lists.MarkNames[line] = NameOf(ReadAreaRecord(lists, cfg, line));
}

namespace {

// A mark of the table by its area's name, to be set again after a reload.
struct ReloadMark {
  MarkName name;
  int action;
};

// Takes the converter's lock with its pending journal carried out first;
// false (the reload deferred) while a run holds the lists or the journal
// cannot be carried out.
bool TakeReloadLock(const CommandParts& p, FileLock& lock, ListReload& r) {
  try {
    r.Deferred = !TakeListsLock(p.cfg, p.screen, p.io, lock);
  } catch (const RunError& e) {
    r.Deferred = true;
    r.JournalProblem = e.what();
  }
  return !r.Deferred;
}

// The marks in line order, each by its area's name; a mark whose name is not
// known is lost by its line number.
std::vector<ReloadMark> MarksByName(const ManagerLists& lists, ListReload& r) {
  std::vector<ReloadMark> marks;
  for (long long n = 1; n <= lists.Areas.size(); ++n) {
    const int action = lists.Areas.Action(n);
    if (action == kActionNone) continue;
    const auto it = lists.MarkNames.find(n);
    if (it == lists.MarkNames.end()) {
      r.LostMarks.push_back(Tr("Zeile ") + std::to_string(n));
      continue;
    }
    marks.push_back(ReloadMark{it->second, action});
  }
  return marks;
}

// The cursor's area as the screen showed it last, if a named area stood there.
std::optional<MarkName> CursorAreaShown(const ManagerScreen& screen) {
  const RowCacheEntry* e = PaintedRow(screen, screen.Window.CursorLine);
  if (e != nullptr && !e->Record.Name.empty()) return NameOf(e->Record);
  return std::nullopt;
}

// Reads the lists anew; a piece that vanishes between its listing and its
// reading is looked for once more. The marks' names and the painted rows go.
void ReadListsForReload(const CommandParts& p, ListReload& r) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ReadListsAgain(p.lists, p.cfg, p.SubscribedListPath, p.io);
    if (p.lists.UnreadablePieces.empty()) break;
  }
  r.Unreadable = p.lists.UnreadablePieces;
  p.lists.MarkNames.clear();
  p.screen.LastTop = -1;
}

// The lines of the new lists whose area names are wanted (the marks' and the
// cursor's), in line order under each full name.
std::map<NameKey, std::vector<long long>> WantedLines(ManagerLists& lists, const Configuration& cfg,
                                                      const std::vector<ReloadMark>& marks,
                                                      const std::optional<MarkName>& cursor) {
  std::set<std::string, std::less<>> wanted;  // looked up by the line's view of the name
  for (const ReloadMark& m : marks) wanted.insert(m.name.Name);
  if (cursor) wanted.insert(cursor->Name);
  std::map<NameKey, std::vector<long long>> lines;
  for (long long n = 1; n <= lists.TotalLines && !wanted.empty(); ++n) {
    ListLineParts parts;
    try {
      parts = SplitListLine(ReadAreaLine(lists, n));
    } catch (const RunError&) {
      continue;
    }
    if (wanted.find(parts.Name) == wanted.end()) continue;
    lines[KeyOf(NameOf(ReadAreaRecord(lists, cfg, n)))].push_back(n);
  }
  return lines;
}

// Each mark on the first line of its name that has none yet; a mark with no
// such line is lost by its name and uplink.
void PlaceMarks(ManagerLists& lists, const std::vector<ReloadMark>& marks,
                const std::map<NameKey, std::vector<long long>>& lines, ListReload& r) {
  for (const ReloadMark& m : marks) {
    bool placed = false;
    const auto it = lines.find(KeyOf(m.name));
    if (it != lines.end()) {
      for (const long long n : it->second) {
        if (lists.Areas.Action(n) != kActionNone) continue;
        lists.Areas.SetActionCode(n, m.action);
        lists.MarkNames[n] = m.name;
        placed = true;
        break;
      }
    }
    if (!placed) r.LostMarks.push_back(m.name.Name + Tr(" bei ") + m.name.Uplink);
  }
}

// The cursor on its area in the same window row, else on the nearest line
// that is.
void PlaceCursor(const CommandParts& p, const std::optional<MarkName>& cursor, long long row,
                 const std::map<NameKey, std::vector<long long>>& lines, ListReload& r) {
  long long cursor_line =
      std::min(std::max(p.screen.Window.CursorLine, 1LL), std::max(p.lists.TotalLines, 1LL));
  if (cursor) {
    const auto it = lines.find(KeyOf(*cursor));
    if (it != lines.end())
      cursor_line = it->second.front();
    else
      r.CursorKept = false;
    r.CursorArea = cursor->Name;
  }
  const long long in_row = std::clamp<long long>(row, 1, std::max(p.screen.Window.PageRows, 1));
  p.screen.Window.CursorLine = cursor_line;
  p.screen.Window.WindowTop = std::max(
      0LL, std::min(cursor_line - in_row, MaxWindowTop(p.screen.Window, p.lists.TotalLines)));
  p.screen.CursorState = StateOf(ReadAreaRecord(p.lists, p.cfg, cursor_line));
}

}  // namespace

ListReload ReloadLists(const CommandParts& p) {
  ListReload r;
  // Read under the converter's lock. While a run holds the lists (or its
  // journal cannot be carried out) the table stays as it was.
  FileLock lock;
  if (!TakeReloadLock(p, lock, r)) return r;
  r.Reloaded = true;
  const std::vector<ReloadMark> marks = MarksByName(p.lists, r);
  // The cursor's window row and area, as the screen showed them last.
  const long long row = p.screen.Window.CursorLine - p.screen.Window.WindowTop;
  const std::optional<MarkName> cursor = CursorAreaShown(p.screen);
  ReadListsForReload(p, r);
  const std::map<NameKey, std::vector<long long>> lines =
      WantedLines(p.lists, p.cfg, marks, cursor);
  PlaceMarks(p.lists, marks, lines, r);
  PlaceCursor(p, cursor, row, lines, r);
  // A new list settles the requests it answers.
  try {
    LoadRequestRecord(p.requests, p.cfg, p.SubscribedListPath, Now());
  } catch (const RunError&) {
  }
  return r;
}

std::vector<std::string> ReloadNoticeLines(const ListReload& r) {
  std::vector<std::string> lines{Tr("Listen wurden geändert und neu eingelesen.")};
  if (!r.CursorKept) lines.push_back(Tr("Area am Cursor fehlt jetzt: ") + r.CursorArea);
  for (const std::string& m : r.LostMarks)
    lines.push_back(Tr("Area fehlt, Markierung entfällt: ") + m);
  for (const std::string& f : r.Unreadable) {
    const std::string head = Tr("Liste nicht lesbar: ");
    lines.push_back(NoticeNaming(head, f));
  }
  if (lines.size() > kNoticeLines) {
    const size_t more = lines.size() - (kNoticeLines - 1);
    lines.resize(kNoticeLines - 1);
    lines.push_back(Tr("... und ") + std::to_string(more) + Tr(" weitere"));
  }
  for (std::string& l : lines) l = l.substr(0, kNoticeWidth);
  return lines;
}

namespace {

// The lines of the notice about a reload that was deferred.
std::vector<std::string> DeferredNoticeLines(const Configuration& cfg, const ListReload& r) {
  std::vector<std::string> lines;
  if (r.JournalProblem.empty()) {
    lines.push_back(Tr("VARNO läuft noch: Listen nicht neu eingelesen."));
  } else {
    lines.push_back(NoticeNaming(Tr("Journal nicht ausführbar: "), JournalPath(cfg)));
    lines.push_back(Tr("Listen nicht neu eingelesen."));
  }
  lines.push_back(Tr("Der Befehl wurde nicht ausgeführt, die Markierungen bleiben."));
  for (std::string& l : lines) l = l.substr(0, kNoticeWidth);
  return lines;
}

}  // namespace

ListReload ReloadChangedLists(const CommandParts& p) {
  if (!ListsChanged(p.lists, p.cfg, p.SubscribedListPath)) return {};
  return ReloadListsWithNotice(p);
}

ListReload ReloadListsWithNotice(const CommandParts& p) {
  ListReload r = ReloadLists(p);
  if (r.Deferred) {
    if (p.screen.lib != nullptr) {
      const std::vector<std::string> lines = DeferredNoticeLines(p.cfg, r);
      NoticeBox(*p.screen.lib, lines, static_cast<int>(lines.size()), 12);
    }
    return r;
  }
  if (p.screen.lib != nullptr) {
    const std::vector<std::string> lines = ReloadNoticeLines(r);
    const bool problem = !r.LostMarks.empty() || !r.Unreadable.empty();
    NoticeBox(*p.screen.lib, lines, static_cast<int>(lines.size()), problem ? 12 : 3);
  }
  return r;
}

}  // namespace vk
