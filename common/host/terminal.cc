#include "common/host/terminal.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <unordered_map>

#include "common/host/console.h"
#include "common/host/cp437.h"
#include "common/host/key_sequences.h"

// From ncurses' term.h, which is not included for its many macros.
extern "C" int tputs_sp(SCREEN*, const char*, int, int (*)(SCREEN*, int));
extern "C" int setupterm(const char*, int, int*);
extern "C" struct term* set_curterm(struct term*);
extern "C" int del_curterm(struct term*);

namespace vk {
namespace {

// CGA colour numbers (black, blue, green, cyan, red, magenta, brown, light
// grey) as curses/ANSI colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the signal handler needs to give the terminal back, prepared while
// the terminal is opened: the bytes that end the full screen and the
// terminal modes from before.
struct SignalRestore {
  volatile sig_atomic_t active = 0;
  char bytes[512] = {};
  size_t length = 0;
  termios modes{};
  bool have_modes = false;
};
SignalRestore g_restore;
Terminal* g_open_terminal = nullptr;

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction g_old_actions[sizeof kSignals / sizeof kSignals[0]];

extern "C" void RestoreOnSignal(int sig) {
  if (g_restore.active) {
    g_restore.active = 0;
    ssize_t n = write(STDOUT_FILENO, g_restore.bytes, g_restore.length);
    (void)n;
    if (g_restore.have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.modes);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void AppendCapability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (g_restore.length + n >= sizeof g_restore.bytes) return;
  std::memcpy(g_restore.bytes + g_restore.length, s, n);
  g_restore.length += n;
}

void RestoreAtExit() { RestoreTerminal(); }

// Collects the bytes of a capability string for SendCapability.
std::string g_capability_bytes;
int CollectCapabilityByte(SCREEN*, int c) {
  g_capability_bytes.push_back(static_cast<char>(c));
  return c;
}

bool LocaleIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

bool TerminalSize(int& cols, int& rows) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

// A stand-in for a CP437 glyph the terminal cannot show (no UTF-8).
wchar_t PlainGlyph(unsigned char b) {
  if (b >= 32 && b < 127) return b;
  if (b == 196 || b == 205) return L'-';
  if (b == 179 || b == 186) return L'|';
  if (b >= 180 && b <= 218) return L'+';
  if ((b >= 176 && b <= 178) || (b >= 219 && b <= 223)) return L'#';
  if (b == 0 || b == 255) return L' ';
  return L'?';
}

// The curses key codes and the DOS scan code character of each.
struct CodeKey {
  int code;
  unsigned char scan;
};
constexpr CodeKey kCodeKeys[] = {
    {KEY_UP, 'H'},     {KEY_DOWN, 'P'},  {KEY_LEFT, 'K'},   {KEY_RIGHT, 'M'}, {KEY_PPAGE, 'I'},
    {KEY_NPAGE, 'Q'},  {KEY_HOME, 'G'},  {KEY_END, 'O'},    {KEY_IC, 'R'},    {KEY_DC, 'S'},
    {KEY_A1, 'G'},     {KEY_A3, 'I'},    {KEY_C1, 'O'},     {KEY_C3, 'Q'},    {KEY_FIND, 'G'},
    {KEY_SELECT, 'O'}, {KEY_SLEFT, 'K'}, {KEY_SRIGHT, 'M'}, {KEY_SHOME, 'G'}, {KEY_SEND, 'O'},
    {KEY_F(1), 59},    {KEY_F(2), 60},   {KEY_F(3), 61},    {KEY_F(4), 62},   {KEY_F(5), 63},
    {KEY_F(6), 64},    {KEY_F(7), 65},   {KEY_F(8), 66},    {KEY_F(9), 67},   {KEY_F(10), 68},
    {KEY_F(11), 133},  {KEY_F(12), 134},
};

// The first key code from `code` on that curses binds to no sequence.
int UnboundCode(int code) {
  for (;; ++code) {
    char* bound = keybound(code, 0);
    if (bound == nullptr) return code;
    std::free(bound);
  }
}

ScreenOpenError UnknownTerminal() {
  return ScreenOpenError(
      Cp("Der Terminaltyp (TERM) ist unbekannt; keine Vollbildanzeige möglich."));
}

}  // namespace

std::string TerminalTooSmallText(int cols, int rows, int cols_needed, int rows_needed) {
  return Cp("Das Terminal ist zu klein (" + std::to_string(cols) + " x " + std::to_string(rows) +
            "), nötig sind " + std::to_string(cols_needed) + " x " + std::to_string(rows_needed) +
            " Zeichen.");
}

// ---------------------------------------------------------------------------
// Keys

class Terminal::Keys : public KeySource {
 public:
  explicit Keys(Terminal& t) : t_(t) {
    for (const CodeKey& k : kCodeKeys) codes_[k.code] = k.scan;
    int next = KEY_MAX + 1;
    // The sequences of the common terminals that the terminal's
    // description lacks are taught to curses, each under a code of its
    // own: the description's extra keys (Alt-Delete, Ctrl-Shift-Up) hold
    // codes above KEY_MAX too, and a shared code would turn them into
    // the table's key.
    for (const KeySequence& k : KeySequences()) {
      int code = key_defined(k.sequence);
      if (code > 0) {
        if (!codes_.count(code)) codes_[code] = k.scan;
      } else if (code == 0) {
        next = UnboundCode(next);
        if (define_key(k.sequence, next) == OK) codes_[next++] = k.scan;
      }
    }
    for (int b = 128; b < 256; ++b)
      reverse_[static_cast<wchar_t>(Cp437Glyph(static_cast<unsigned char>(b)))] =
          static_cast<unsigned char>(b);
    reverse_[0x00A7] = 21;  // the section sign of a German keyboard
  }

  bool Poll(Key& key) override { return Read(key, 0.0); }
  bool Wait(Key& key, double seconds) override { return Read(key, seconds); }

 private:
  using Clock = std::chrono::steady_clock;

  bool Read(Key& key, double seconds) {
    if (ended_ || !t_.open_) return false;
    set_term(t_.screen_);
    const bool forever = seconds < 0;
    const auto deadline = Clock::now() + std::chrono::microseconds(
                                             static_cast<long long>(std::max(seconds, 0.0) * 1e6));
    int early_errors = 0, ended_reads = 0;
    for (;;) {
      const int timeout = WaitTimeout(forever, deadline);
      wtimeout(stdscr, timeout);
      wint_t wc = 0;
      int r = wget_wch(stdscr, &wc);
      if (r == OK) {
        if (t_.too_small_) continue;
        if (Translate(wc, key)) return true;
        continue;
      }
      if (r == KEY_CODE_YES) {
        if (TranslateCode(wc, key)) return true;
        continue;
      }
      if (NoKeyEndsWait(timeout, forever, deadline, early_errors, ended_reads)) return false;
    }
  }

  // The milliseconds left until `deadline` (-1: no end). While the
  // terminal is too small the wait goes on past its time: nothing goes on
  // behind the "too small" text.
  int WaitTimeout(bool forever, Clock::time_point deadline) const {
    if (forever || t_.too_small_) return -1;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
  }

  // A key code from curses as the DOS keyboard gives it; false for a
  // resize (the terminal takes its new size), for keys while the terminal
  // is too small (they wait for a picture to act on) and for a key
  // without a DOS counterpart.
  bool TranslateCode(wint_t wc, Key& key) {
    if (wc == KEY_RESIZE) {
      t_.Resized();
      return false;
    }
    if (t_.too_small_) return false;
    auto it = codes_.find(static_cast<int>(wc));
    if (it != codes_.end()) {
      key = Key{it->second, true, false};
      return true;
    }
    if (wc == KEY_BACKSPACE) {
      key = PlainKey(8);
      return true;
    }
    if (wc == KEY_ENTER) {
      key = Key{13, false, false};
      return true;
    }
    return false;
  }

  // A read without a key: the time is up, the read was interrupted, or
  // the input has ended (a closed pipe or file, a terminal that hung up),
  // which shows as an early empty read while the input counts as
  // readable. True when the wait ends without a key; the counts of early
  // reads are kept in `early_errors` and `ended_reads`.
  bool NoKeyEndsWait(int timeout, bool forever, Clock::time_point deadline, int& early_errors,
                     int& ended_reads) {
    if (timeout == 0) return true;
    const bool early =
        forever || t_.too_small_ || Clock::now() + std::chrono::milliseconds(1) < deadline;
    if (!early) return true;
    if (InputEnded() ? ++ended_reads >= 3 : ++early_errors > 1000) {
      ended_ = true;
      return true;
    }
    return false;
  }

  // A character from the terminal as the DOS keyboard gives it.
  bool Translate(wint_t wc, Key& key) {
    if (wc < 128) {
      key = PlainKey(static_cast<unsigned char>(wc));
      return true;
    }
    if (!t_.utf8_) {
      if (wc > 255) return false;
      key = Key{static_cast<unsigned char>(wc), false, false};
      return true;
    }
    auto it = reverse_.find(static_cast<wchar_t>(wc));
    if (it == reverse_.end()) return false;  // no CP437 form: not typeable
    key = Key{it->second, false, false};
    return true;
  }

  bool InputEnded() const {
    pollfd p{t_.in_fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return p.revents != 0;
  }

  Terminal& t_;
  bool ended_ = false;
  std::unordered_map<int, unsigned char> codes_;
  std::unordered_map<wchar_t, unsigned char> reverse_;
};

// ---------------------------------------------------------------------------
// Terminal

std::unique_ptr<Terminal> Terminal::Open(int rows) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw ScreenOpenError(
        Cp("Die Vollbildanzeige braucht ein Terminal an Standardein- und -ausgabe."));
  }
  TakeOperatorCharacterSet();
  int cols = 0, lines = 0;
  const bool known = TerminalSize(cols, lines);
  // The operator's window keeps its size: a terminal too small is told so.
  if (known && (cols < CellScreen::kColumns || lines < rows))
    throw ScreenOpenError(TerminalTooSmallText(cols, lines, CellScreen::kColumns, rows));
  // The terminal's description is looked up first: curses, taking over a
  // terminal it has no description for, would keep memory it never gives
  // back.
  int lookup = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &lookup) != OK) {
    throw UnknownTerminal();
  }
  del_curterm(set_curterm(nullptr));
  g_restore.have_modes = tcgetattr(STDIN_FILENO, &g_restore.modes) == 0;
  ::screen* scr = newterm(nullptr, stdout, stdin);
  if (scr == nullptr) {
    throw UnknownTerminal();
  }
  // A terminal that cannot place its cursor (TERM=dumb, a printing
  // terminal) cannot show a full screen.
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
    endwin();
    delscreen(scr);
    if (g_restore.have_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_restore.modes);
    throw ScreenOpenError(
        "Das Terminal (TERM) kann den Cursor nicht setzen: keine Vollbildanzeige.");
  }
  std::unique_ptr<Terminal> t(new Terminal(scr, true, rows, STDIN_FILENO, STDOUT_FILENO));
  if (!known && (COLS < CellScreen::kColumns || LINES < rows)) {
    int c = COLS, l = LINES;
    t->Restore();
    throw ScreenOpenError(TerminalTooSmallText(c, l, CellScreen::kColumns, rows));
  }
  return t;
}

int Terminal::rows() const {
  set_term(screen_);
  return LINES;
}

std::unique_ptr<Terminal> Terminal::OpenOn(std::FILE* out, std::FILE* in, const char* type,
                                           int rows) {
  ::screen* scr = newterm(type, out, in);
  if (scr == nullptr) throw ScreenOpenError("unknown terminal type");
  std::unique_ptr<Terminal> t(new Terminal(scr, false, rows, fileno(in), fileno(out)));
  if (LINES < rows || COLS < CellScreen::kColumns)
    resize_term(std::max(LINES, rows), std::max(COLS, 80));
  return t;
}

Terminal::Terminal(::screen* scr, bool take_signals, int rows, int in_fd, int out_fd)
    : screen_(scr), take_signals_(take_signals), in_fd_(in_fd), out_fd_(out_fd), min_rows_(rows) {
  Setup();
}

namespace {

// The keyboard as the full screen reads it: every key raw and unechoed,
// the function keys as codes, and the cursor hidden.
void TakeKeyboard() {
  raw();  // Ctrl-C, Ctrl-S and the like are keys of the line editor
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);  // Esc alone versus the start of a key's sequence
  curs_set(0);
}

// The colour pairs of every foreground on every background, sixteen or
// eight foregrounds as the terminal has them; `colour_mode` says which
// (left as it is on a terminal without colours).
void SetUpColourPairs(int& colour_mode) {
  if (!has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colour_mode = 16;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + fg + 16 * bg),
                  static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
  } else if (COLOR_PAIRS > 64) {
    colour_mode = 8;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        init_pair(static_cast<short>(1 + fg + 8 * bg), kCursesColour[fg], kCursesColour[bg]);
  }
}

// The glyph shown for every CP437 byte: its own in a UTF-8 locale when it
// takes one column, a plain stand-in otherwise.
void FillGlyphs(wchar_t (&glyph)[256], bool utf8) {
  for (int b = 0; b < 256; ++b) {
    const auto ch = static_cast<unsigned char>(b);
    const auto g = static_cast<wchar_t>(Cp437Glyph(ch));
    glyph[b] = utf8 && wcwidth(g) == 1 ? g : PlainGlyph(ch);
  }
}

// The terminal `t` is given back on a signal and at exit: the bytes that
// end its full screen are prepared now, the handlers installed.
void TakeSignals(Terminal* t) {
  g_restore.length = 0;
  AppendCapability("Se");
  AppendCapability("cnorm");
  AppendCapability("sgr0");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  g_open_terminal = t;
  g_restore.active = 1;
  struct sigaction sa {};
  sa.sa_handler = RestoreOnSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &sa, &g_old_actions[i]);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RestoreAtExit);
  }
}

}  // namespace

void Terminal::Setup() {
  set_term(screen_);
  TakeKeyboard();
  cursor_visible_ = 0;
  SetUpColourPairs(colour_mode_);
  utf8_ = LocaleIsUtf8();
  FillGlyphs(glyph_, utf8_);
  keys_ = std::make_unique<Keys>(*this);
  shown_.assign(static_cast<size_t>(CellScreen::kColumns * min_rows_), MakeCell(' ', 7));
  full_ = true;
  if (take_signals_) TakeSignals(this);
}

Terminal::~Terminal() {
  Restore();
  if (screen_) delscreen(screen_);
}

void Terminal::Restore() {
  if (!open_) return;
  open_ = false;
  set_term(screen_);
  if (cursor_block_ >= 0) {
    SendCapability(tigetstr("Se"));
  }
  curs_set(1);
  endwin();
  if (take_signals_) {
    g_restore.active = 0;
    if (g_restore.have_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_restore.modes);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
      sigaction(kSignals[i], &g_old_actions[i], nullptr);
    if (g_open_terminal == this) g_open_terminal = nullptr;
  }
}

void RestoreTerminal() {
  if (g_open_terminal) g_open_terminal->Restore();
}

KeySource& Terminal::keys() { return *keys_; }

void Terminal::SendCapability(const char* cap) {
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return;
  g_capability_bytes.clear();
  tputs_sp(screen_, cap, 1, CollectCapabilityByte);
  const char* p = g_capability_bytes.data();
  size_t left = g_capability_bytes.size();
  while (left > 0) {
    ssize_t n = write(out_fd_, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void Terminal::Invalidate() {
  full_ = true;
  clear_ = true;
}

void Terminal::PutCell(int index, Cell c) {
  const int r = index / CellScreen::kColumns;
  const int col = index % CellScreen::kColumns;
  const unsigned char a = CellAttr(c);
  const int fg = a & 15, bg = (a >> 4) & 7;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colour_mode_ == 16) {
    pair = static_cast<short>(1 + fg + 16 * bg);
  } else if (colour_mode_ == 8) {
    pair = static_cast<short>(1 + (fg & 7) + 8 * bg);
    if (fg & 8) attrs |= A_BOLD;
  } else {
    // As a monochrome display shows the attributes: any background as
    // reverse video, a bright foreground bold, blue on black underlined;
    // a blank stays without its line, so that an empty field written in
    // blue (the note's place in the status area) shows no bar.
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
    if (bg == 0 && (fg & 7) == 1 && CellChar(c) != ' ') attrs |= A_UNDERLINE;
  }
  if (a & 128) attrs |= A_BLINK;
  wchar_t w[2] = {glyph_[CellChar(c)], 0};
  cchar_t cc;
  setcchar(&cc, w, attrs, pair, nullptr);
  mvwadd_wch(stdscr, r, col, &cc);
}

void Terminal::Present(const CellScreen& s) {
  if (!open_) return;
  set_term(screen_);
  if (too_small_) {
    // Kept for the picture that follows once the terminal is large again.
    auto cells = s.cells();
    shown_.assign(cells.begin(), cells.end());
    TakeCursor(s);
    full_ = true;
    return;
  }
  if (clear_) {
    clearok(curscr, TRUE);
    clear_ = false;
  }
  auto cells = s.cells();
  if (shown_.size() != cells.size()) {
    shown_.assign(cells.size(), MakeCell(' ', 7));
    full_ = true;
  }
  const int rows = std::min(static_cast<int>(cells.size()) / CellScreen::kColumns, LINES);
  const int cols = std::min(CellScreen::kColumns, COLS);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int i = r * CellScreen::kColumns + c;
      if (full_ || cells[static_cast<size_t>(i)] != shown_[static_cast<size_t>(i)])
        PutCell(i, cells[static_cast<size_t>(i)]);
    }
  }
  // Cells the terminal cannot show now are kept for a later repaint.
  std::copy(cells.begin(), cells.end(), shown_.begin());
  full_ = false;
  TakeCursor(s);
  Update();
}

void Terminal::TakeCursor(const CellScreen& s) {
  cursor_col_ = s.cursor_col();
  cursor_row_ = s.cursor_row();
  cursor_wanted_ = s.cursor_visible();
  cursor_shape_ = s.cursor_shape();
}

void Terminal::Update() {
  const int shown_rows = static_cast<int>(shown_.size()) / CellScreen::kColumns;
  const bool visible = cursor_wanted_ && cursor_col_ >= 1 &&
                       cursor_col_ <= std::min(CellScreen::kColumns, COLS) && cursor_row_ >= 1 &&
                       cursor_row_ <= std::min(shown_rows, LINES);
  // tiparm's result lives in a buffer that the update's own cursor moves
  // overwrite, so it is copied.
  std::string shape;
  if (visible) {
    const int block = cursor_shape_.end - cursor_shape_.start >= 2 ? 1 : 0;
    if (block != cursor_block_) {
      char* ss = tigetstr("Ss");
      // DECSCUSR: 2 a steady block, 4 a steady underline.
      if (ss && ss != reinterpret_cast<char*>(-1)) shape = tiparm(ss, block ? 2 : 4);
      cursor_block_ = block;
    }
    leaveok(stdscr, FALSE);
    wmove(stdscr, cursor_row_ - 1, cursor_col_ - 1);
  } else {
    HideCursor();
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (!shape.empty()) SendCapability(shape.c_str());
  if (visible && cursor_visible_ != 1) {
    curs_set(1);
    cursor_visible_ = 1;
  }
}

void Terminal::Repaint() {
  if (!open_) return;
  set_term(screen_);
  werase(stdscr);
  clearok(curscr, TRUE);
  const int rows = std::min(static_cast<int>(shown_.size()) / CellScreen::kColumns, LINES);
  const int cols = std::min(CellScreen::kColumns, COLS);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int i = r * CellScreen::kColumns + c;
      PutCell(i, shown_[static_cast<size_t>(i)]);
    }
  Update();
}

void Terminal::Resized() {
  if (!open_) return;
  set_term(screen_);
  const bool small = COLS < CellScreen::kColumns || LINES < min_rows_;
  if (small) {
    too_small_ = true;
    ShowTooSmall();
    return;
  }
  too_small_ = false;
  if (resize_handler_) {
    // The picture is laid out anew for the size; all of it goes out.
    werase(stdscr);
    clearok(curscr, TRUE);
    full_ = true;
    resize_handler_(LINES);
  } else {
    Repaint();
  }
}

void Terminal::ShowTooSmall() {
  werase(stdscr);
  clearok(curscr, TRUE);
  const std::string text = TerminalTooSmallText(COLS, LINES, CellScreen::kColumns, min_rows_);
  std::wstring shown;
  for (unsigned char b : text) shown += glyph_[b];
  // The text wraps at the terminal's width; curses writes nothing past its
  // last cell.
  const int room = std::max(COLS * LINES - 1, 0);
  mvwaddnwstr(stdscr, 0, 0, shown.c_str(), std::min(static_cast<int>(shown.size()), room));
  HideCursor();
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::HideCursor() {
  leaveok(stdscr, TRUE);
  if (cursor_visible_ != 0) {
    curs_set(0);
    cursor_visible_ = 0;
  }
}

}  // namespace vk
