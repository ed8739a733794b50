// Trying a format file on one reply without touching the mailbox.
#pragma once

#include <string>

namespace vk {

struct ConverterRun;

// "/T <format file> <message>": converts one stored message (a name
// ending in .msg) or a reply saved as text with that format file into a
// temporary directory and prints the list lines and the rejected lines;
// touches no file of the mailbox. "/T <directory> <message>" and
// "/T <message>" (the example format files shipped with the program) try
// every format file of the directory on the reply and print one line per
// file, the best fit first. A missing file ends with status 2.
void TryFormatFile(ConverterRun& run, const std::string& arguments);

}  // namespace vk
