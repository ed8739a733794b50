#include "formats/setup_check.h"

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"

namespace vk {
namespace {

[[noreturn]] void LineStop(ReaderIo& io, const std::string& path, int line_no,
                           const std::string& text, const std::string& reason) {
  ShowNotice(io, TrFormat("%1, Zeile %2: %3", {path, std::to_string(line_no), reason}));
  ShowNotice(io, "'" + text + "'");
  throw ProgramEnd{kExitSetupStop};
}

bool LooksLikeHeader(const std::string& line) {
  // The size test comes first because front() and back() are undefined on an empty string.
  const std::string t = Trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

bool IsListSection(int slot) {
  return slot == kSlotIgnore || slot == kSlotTruncate || slot == kSlotCheckingIgnore;
}

// Digits only: "007" passes, while "-1" and "1.5" fail.
bool IsWholeNumber(const std::string& value) {
  if (value.empty()) return true;  // an empty value reads as 0
  for (char c : value)
    if (c < '0' || c > '9') return false;
  return true;
}

// The comparison is exact, so the caller upper-cases the key first.
bool KnownKey(const SetupKeys& keys, const std::string& upper_key) {
  for (const char* name : keys.names)
    if (upper_key == name) return true;
  return false;
}

// The line being checked, as a stop names it.
struct CheckedLine {
  ReaderIo& io;
  const std::string& path;
  int line_no;
  const std::string& text;

  [[noreturn]] void Stop(const std::string& reason) const {
    LineStop(io, path, line_no, text, reason);
  }
};

// Stops at a line that looks like a section header but is none.
void CheckHeaderLike(const CheckedLine& at, const Configuration& names, int current) {
  const std::string up = UpperAscii(Trim(at.text));
  // The edge the line rules keep: a list section's own header with
  // blanks around it is one of its entries.
  const bool own_entry =
      IsListSection(current) && up == UpperAscii(names.SectionNames[static_cast<size_t>(current)]);
  if (own_entry) return;
  bool blanks = false;
  for (int s = 1; s <= 14; ++s)
    blanks = blanks || (!names.SectionNames[static_cast<size_t>(s)].empty() &&
                        up == UpperAscii(names.SectionNames[static_cast<size_t>(s)]));
  at.Stop(blanks ? Tr("Abschnittsname mit Leerzeichen davor oder dahinter")
                 : Tr("unbekannter Abschnitt"));
}

// Stops at the `n`th line of section `current` when the tables have no
// place for it, and at an uplink's line that cannot be cut into words.
void CheckPlaceInSection(const CheckedLine& at, const SetupKeys& keys, const Configuration& names,
                         int current, int n) {
  if (keys.uplink_table && current == kSlotNodes && n > kMaxUplinks)
    at.Stop(Tr("mehr als 20 Einträge in [Node and filename], dieser wird nicht gelesen"));
  // A section holds 50 lines: the 51st has no place in the tables.
  if (n > kSectionLines)
    at.Stop(TrFormat(
        "mehr als %1 Zeilen in %2, diese wird nicht gelesen",
        {std::to_string(kSectionLines), names.SectionNames[static_cast<size_t>(current)]}));
  // An uplink's line is cut into its words at the blanks.
  if (keys.uplink_table && current == kSlotNodes && at.text.find(' ') == std::string::npos)
    at.Stop(Tr("Eintrag ohne Leerzeichen, erwartet: Adresse Listenpfad Format-File Notiz"));
}

// Checks the `n`th line of the key/value section: its key known, a number
// or a column as one, and a notice for a setting the reader never gets to.
void CheckKeyLine(const CheckedLine& at, const SetupKeys& keys, const Configuration& names, int n) {
  const std::string& line = at.text;
  // A key/value line: the key before the first blank; a line without a
  // blank is a key alone.
  std::string key, value;
  SplitKeyValue(line, key, value);
  if (line.find(' ') == std::string::npos) key = Trim(line);
  if (key.empty()) return;
  const std::string up = UpperAscii(key);
  if (!KnownKey(keys, up)) {
    if (n <= keys.reader_checked_lines && line.find(' ') != std::string::npos) return;
    at.Stop(TrFormat("unbekannter Parameter '%1'", {up}));
  }
  if (IsNumberKey(up) && !IsWholeNumber(Unquote(value)))
    at.Stop(TrFormat("%1 braucht eine ganze Zahl", {up}));
  // A column counts from 1: an empty value or 0 is no place in the line
  // (and the values of a format file hold for the files loaded after it).
  if (IsColumnKey(up) && line.find(' ') != std::string::npos &&
      Unquote(value).find_first_not_of('0') == std::string::npos)
    at.Stop(TrFormat("%1 braucht eine Spalte ab 1", {up}));
  // A setting the reader never gets to: said once, before anything is
  // touched, and the run goes on as it always has.
  if (keys.evaluated_lines > 0 && n > keys.evaluated_lines && line.find(' ') != std::string::npos &&
      !(keys.counts_on_any_line && keys.counts_on_any_line(up)))
    ShowNotice(
        at.io,
        TrFormat("%1, Zeile %2: %3 wirkt nicht: nur die ersten %4 Zeilen von %5 zählen",
                 {at.path, std::to_string(at.line_no), up, std::to_string(keys.evaluated_lines),
                  names.SectionNames[static_cast<size_t>(keys.slot)]}));
}

}  // namespace

SetupKeys ConfigurationKeys() {
  SetupKeys k;
  k.slot = kSlotSummary;
  k.names = std::span<const char* const>(kSettingNames.data(), kSettingNames.size());
  k.reader_checked_lines = 11;
  k.uplink_table = true;
  k.evaluated_lines = 11;
  // kesta's REQUEST_DAYS came after the eleven keys and counts on any line.
  k.counts_on_any_line = [](std::string_view up) { return up == kSettingNames[REQUEST_DAYS]; };
  return k;
}

bool IsColumnKey(std::string_view upper_key) {
  constexpr std::string_view kColumn = "_COLUMN";
  return upper_key.size() > kColumn.size() &&
         upper_key.substr(upper_key.size() - kColumn.size()) == kColumn;
}

bool IsNumberKey(std::string_view upper_key) {
  return upper_key == "LINESIZE" || upper_key == "WAIT_AFTER" ||
         upper_key == "SKIP_LINES_AFTER_KLUDGE" || IsColumnKey(upper_key);
}

void CheckSetupLines(const std::string& path, const SetupKeys& keys, ReaderIo& io) {
  Configuration names;
  SetStandardSectionNames(names);
  std::array<int, kSectionSlots + 1> counter{};
  SectionLineReader r(path);
  const std::string& line = r.line;
  while (r.Next(names)) {
    const int current = r.section;
    if (r.kind == LineKind::kHeader) {
      counter[static_cast<size_t>(current)] = 0;
      continue;
    }
    const CheckedLine at{io, path, r.line_no, line};
    if (LooksLikeHeader(line)) CheckHeaderLike(at, names, current);
    if (current == 0) {
      ShowNotice(io, TrFormat("%1, Zeile %2: '%3'", {path, std::to_string(r.line_no), line}));
      r.file.Close();
      NoSectionStop(io);
    }
    const int n = ++counter[static_cast<size_t>(current)];
    CheckPlaceInSection(at, keys, names, current, n);
    if (current == keys.slot) CheckKeyLine(at, keys, names, n);
  }
}

void CheckSubscribedListEntry(const Configuration& cfg, ReaderIo& io, bool require_linked) {
  if (cfg.UplinkTable.empty()) return;
  const UplinkEntry& last = cfg.UplinkTable.back();
  const int last_no = static_cast<int>(cfg.UplinkTable.size());
  if (require_linked && !EqualsIgnoreCase(last.Address, "Linked")) {
    ShowNotice(io, TrFormat("%1: der letzte Eintrag in [Node and filename] ist", {cfg.IniPath}));
    ShowNotice(io, TrFormat("%1 (%2), nicht Linked. In seine Liste schreibt",
                            {std::to_string(last_no), last.Address}));
    ShowNotice(io,
               Tr("KESTA die bestellten Areas: bitte 'Linked <Liste> <Format> <Notiz>' anfügen."));
    throw ProgramEnd{kExitSetupStop};
  }
  if (last.ListBase.empty()) return;
  const std::string host = HostPath(last.ListBase);
  for (int i = 1; i < last_no; ++i) {
    const UplinkEntry& u = cfg.UplinkTable[static_cast<size_t>(i - 1)];
    if (u.ListBase.empty() || !EqualsIgnoreCase(HostPath(u.ListBase), host)) continue;
    ShowNotice(io, TrFormat("%1: Eintrag %2 (%3) und der letzte Eintrag (%4)",
                            {cfg.IniPath, std::to_string(i), u.Address, last.Address}));
    ShowNotice(io, TrFormat("nennen dieselbe Liste %1.", {last.ListBase}));
    ShowNotice(io, Tr("Die bestellten Areas würden die Liste des Uplinks überschreiben."));
    throw ProgramEnd{kExitSetupStop};
  }
}

}  // namespace vk
