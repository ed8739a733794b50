/*
 * Prints CP437 text to either a live terminal or a plain log, and holds the locale, bell and
 * standard error helpers beside it. On a terminal, text and escape sequences go out at once, while
 * row_ and col_ track where the cursor should be. Otherwise the current line collects in line_,
 * and sent_ marks how much of it has already gone to the sink. Printed text passes through Encode;
 * Emit takes bytes that are ready to send.
 */
#include "common/host/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/host/cp437.h"
#include "common/host/paths.h"

namespace vk {
namespace {

// ANSI colour numbers for the eight CGA colours (black, blue, green, cyan,
// red, magenta, brown, light grey).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool LocaleIsUtf8() {
  static bool utf8 = [] {
    // Must come before nl_langinfo: a program starts in the "C" locale, whose character set says
    // nothing about the operator's. The answer is worked out once and kept.
    TakeOperatorCharacterSet();
    const char* cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  }();
  return utf8;
}

// The German letters of CP437 written with ASCII letters.
const char* GermanTransliteration(unsigned char b) {
  switch (b) {
    case 0x84:
      return "ae";
    case 0x94:
      return "oe";
    case 0x81:
      return "ue";
    case 0x8E:
      return "Ae";
    case 0x99:
      return "Oe";
    case 0x9A:
      return "Ue";
    case 0xE1:
      return "ss";
    default:
      return "?";
  }
}

}  // namespace

void TakeOperatorCharacterSet() {
  if (std::setlocale(LC_CTYPE, "")) return;
  // The variable that names the character set, in the C library's order.
  const char* named = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset, so the search goes on to the next one.
    if (v && *v) {
      named = v;
      break;
    }
  }
  if (!named) return;
  const std::string up = UpperAscii(named);
  if (up.find("UTF-8") == std::string::npos && up.find("UTF8") == std::string::npos) return;
  // Systems spell this locale differently, so the second name is tried when the first is refused.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

bool StandardStreamsAreTerminals() { return isatty(0) == 1 && isatty(1) == 1; }

void SoundBell() {
  if (isatty(1)) {
    ssize_t n = write(1, "\a", 1);
    (void)n;
  }
  usleep(125000);
}

void WriteErrorLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  // write may take only part of the line, so the loop goes on from the first unsent byte. An
  // interrupted call is repeated; any other failure drops the rest, as there is nowhere left to
  // report it.
  while (left > 0) {
    const ssize_t n = ::write(2, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

bool ProcessHasTerminal() {
  if (isatty(0) || isatty(1) || isatty(2)) return true;
  // Finds a controlling terminal even when all three standard streams are redirected. O_NOCTTY
  // keeps the probe from acquiring one.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

Console::Console(std::function<void(std::string_view)> sink, bool terminal, bool utf8, int rows)
    : sink_(std::move(sink)), terminal_(terminal), utf8_(utf8), rows_(rows) {}

Console& Console::Standard() {
  static Console* c = [] {
    bool tty = isatty(1);
    int rows = 25;
    struct winsize ws;
    if (tty && ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) rows = ws.ws_row;
    // Never deleted, so code that runs during exit can still print through it.
    auto* console = new Console(
        [](std::string_view s) {
          while (!s.empty()) {
            ssize_t n = write(1, s.data(), s.size());
            if (n <= 0) return;
            s.remove_prefix(static_cast<size_t>(n));
          }
        },
        tty, LocaleIsUtf8(), rows);
    console->TransliterateGerman(!LocaleIsUtf8());
    return console;
  }();
  return *c;
}

std::string Console::Encode(std::string_view text) const {
  if (utf8_) return Utf8FromCp437(text);
  if (transliterate_) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
      const unsigned char b = static_cast<unsigned char>(ch);
      if (b >= 128)
        out += GermanTransliteration(b);
      else
        out += (b < 32 || b == 127) ? '.' : ch;
    }
    return out;
  }
  std::string out(text);
  for (char& ch : out) {
    unsigned char b = static_cast<unsigned char>(ch);
    // Control bytes never reach the output raw; on an 8-bit terminal the C1
    // range would act as controls too.
    if (b < 32 || b == 127 || (terminal_ && b >= 128 && b < 160)) ch = '.';
  }
  return out;
}

void Console::Emit(std::string_view bytes) { sink_(bytes); }

void Console::SetColour(int attr) {
  colour_ = attr;
  if (!terminal_) return;
  // The low four bits are the foreground, the next three the background, and bit 7 is blinking.
  // The leading 0 in the sequence clears bold and blink left by an earlier colour. For example
  // 0x1E gives foreground 14 and background 1, sent as "0;1;33;44m".
  int fg = attr & 15, bg = (attr >> 4) & 7;
  std::string seq = "\x1b[0;";
  if (fg >= 8) seq += "1;";
  if (attr & 128) seq += "5;";
  seq += std::to_string(30 + kAnsi[fg & 7]) + ";" + std::to_string(40 + kAnsi[bg]) + "m";
  Emit(seq);
}

void Console::ResetAttributes() {
  colour_ = 7;
  if (terminal_) Emit("\x1b[0m");
}

void Console::Print(std::string_view text) {
  if (text.empty()) return;
  if (terminal_) {
    Emit(Encode(text));
    col_ += static_cast<int>(text.size());
    // Ten characters printed from column 75 give 85, which becomes column 5 one row down.
    while (col_ > 80) {  // the terminal wraps at the right edge
      col_ -= 80;
      ++row_;
    }
    return;
  }
  size_t at = static_cast<size_t>(col_ - 1);
  // The held line keeps CP437 bytes, one per column, and is encoded only when sent, so longer
  // UTF-8 forms cannot shift the columns.
  if (line_.size() < at + text.size()) line_.resize(at + text.size(), ' ');
  line_.replace(at, text.size(), text);
  col_ += static_cast<int>(text.size());
}

void Console::SendLine() {
  // Only the part behind sent_ goes out, so a Flush in mid-line followed by EndLine does not
  // repeat text.
  if (sent_ < line_.size()) Emit(Encode(std::string_view(line_).substr(sent_)));
  sent_ = line_.size();
}

void Console::Flush() {
  if (!terminal_) SendLine();
}

void Console::EndLine() {
  if (terminal_) {
    Emit("\r\n");
  } else {
    SendLine();
    Emit("\n");
    line_.clear();
    sent_ = 0;
  }
  ++row_;
  col_ = 1;
}

void Console::GotoColumn(int col) {
  if (col < 1) col = 1;
  if (terminal_) {
    Emit("\x1b[" + std::to_string(col) + "G");
  } else if (static_cast<size_t>(col - 1) > line_.size()) {
    line_.resize(static_cast<size_t>(col - 1), ' ');
  }
  col_ = col;
}

void Console::MoveBack(int n) {
  int col = col_ - n;
  // What has already gone to a log cannot be taken back.
  if (!terminal_ && static_cast<size_t>(col - 1) < sent_) col = static_cast<int>(sent_) + 1;
  GotoColumn(col);
}

void Console::ClearScreen() {
  if (terminal_) Emit("\x1b[2J\x1b[H");
  row_ = 1;
  col_ = 1;
}

void Console::WriteAtRow(int col, int row, std::string_view text, int attr) {
  if (!terminal_ || row >= row_) return;
  int up = row_ - row;
  // With 25 rows and the cursor in row 30, row 6 is the top visible one (24 up) and row 5 is gone.
  if (up >= rows_) return;  // scrolled off
  int saved = colour_;
  // ESC 7 saves the cursor and ESC 8 below restores it, so row_ and col_ stay right. The literals
  // are split because "\x1b7" would be read as one longer hex escape.
  Emit(
      "\x1b"
      "7\x1b[" +
      std::to_string(up) + "A\x1b[" + std::to_string(col) + "G");
  SetColour(attr);
  Emit(Encode(text));
  SetColour(saved);
  Emit(
      "\x1b"
      "8");
}

}  // namespace vk
