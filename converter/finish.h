// The end of a converter run: the timing line, the reject file shown in
// the operator's editor and posted as a report netmail, and the last-scan
// marker for the next run. The pieces that tests look at on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/host/clock.h"
#include "common/host/keys.h"
#include "formats/config.h"

namespace vk {

struct ConverterRun;

// After the list pieces, to the run's end: timing line, reject file,
// editor, report netmail and the last-scan marker.
void FinishRun(ConverterRun& run);
// The last-scan marker "varno.scn" in the directory of the reject file.
std::string LastScanMarker(const Configuration& cfg);
// Whether the key answers yes to one of the run's questions (the reject
// file, the cross-check): a letter MeansYes takes.
bool IsJa(const Key& k);

// The timing line's template. Every run of "#" (with one "." inside) is a
// number field of that many characters, right-aligned with blanks in front:
// with a "." the number to two (or as many) decimals, without it a whole
// number. A number wider than its field is written in full with "%" in
// front. All other characters are copied. Fields take `values` in order;
// a field without a value stays empty.
std::string FormatTemplate(std::string_view tmpl, const std::vector<double>& values);

// The timing line of a run: the long form when message lines were read,
// the short one otherwise. `elapsed` in seconds.
std::string TimingLine(double elapsed, int converted, long long lines_read);

// YYMMDDHHMM of a date and time: the key the last-scan marker holds.
std::string StampKeyOf(const LocalTime& t);

// `text` as one word of the shell, taken literally whatever it holds:
// enclosed in single quotes, each "'" written as '\''.
std::string ShellQuote(std::string_view text);

// The command that shows the reject file: EDITOR, a blank and the file's
// host path quoted for the shell.
std::string EditorCommand(std::string_view editor, std::string_view reject_host_path);

// Runs `command` through /bin/sh -c and waits for it. Returns its exit
// status. A command that cannot be started at all (no shell, or the shell
// finds no such program or cannot execute it: status 127 or 126) throws
// RunError (file not found).
int RunShellCommand(const std::string& command);

}  // namespace vk
