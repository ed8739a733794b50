// The area cross-check ("Area-Checker"): compares the areas that the
// uplinks' list pieces mark as subscribed with the areas that the
// mailbox's own area configuration (QZ_BBS) carries, and reports both
// differences on the screen and in the reject file. The line rules of both
// files, for the checker and for the tests.
#pragma once

#include <string>
#include <string_view>

namespace vk {

struct ConverterRun;

// The last step of a normal run: offers the cross-check.
void AskForCrossCheck(ConverterRun& run);
// The cross-check ("/X" or after the question); ends the program. A
// journal that an ended run left is carried out first.
void RunAreaChecker(ConverterRun& run);

// 1 when a line of the mailbox area configuration is a comment: empty, or
// its first character is "%", "@", ";" or a blank.
bool IsMailboxComment(std::string_view line);

// The area a line of the mailbox area configuration defines: its second
// word (runs of blanks count as one blank). Empty for a comment and for a
// line of one word, which defines nothing.
std::string MailboxAreaName(std::string_view line);

// The first word of a list line: the text up to its first blank, blanks
// removed (the whole line when it has no blank); a view into `line`.
std::string_view ListLineFirstWord(std::string_view line);

// 1 when the text's last character equals `marker` (compared as texts: an
// empty marker matches only an empty line, a longer one never).
bool EndsWithMarker(std::string_view line, std::string_view marker);

// Reads the mailbox area configuration from its start: 1 when a line
// defines `area` (exact comparison). A missing file throws RunError.
bool IsAreaInMailboxConfig(std::string_view area, std::string_view config_path);

// Reads one list piece completely: 1 when a line that is not empty and does
// not begin with "-" or a blank has `area` as its first word and ends with
// `marker`. A missing file throws RunError.
bool IsAreaSubscribedInList(std::string_view area, std::string_view list_file,
                            std::string_view marker);

}  // namespace vk
