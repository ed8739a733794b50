// Feeds random reply messages through the area-line parser with random
// small format values, [Ignore] and [Truncate] entries. A column that is no
// position stops the run with RunError, which is an expected outcome; a
// crash, a hang or a sanitizer report is not.
//
// Input layout: 8 bytes of format values, then the separator text, the
// [Ignore] and [Truncate] entries (each one length byte, 0 to 7, and its
// bytes), in pattern mode the patterns, then the message text.
//   0-2  description, area and marked column (signed; -128 leaves it empty)
//   3-5  mark character, fill character, active-area marker
//   6    bit 0 filter, 1 next-line mode, 2 fill-up, 3 no mark character,
//        4 no fill character, 5 no marker, 6 description column "n.5",
//        7 pattern mode
//   7    bits 0-1 [Ignore] count, 2-3 [Truncate] count, 4-5 separator length,
//        6-7 in pattern mode: 0 the area, continuation and header patterns
//        follow (each one length byte, 0 to 63, and its bytes; a pattern
//        that does not compile ends the case), 1 to 3 the patterns of a
//        real robot's layout
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/keys.h"
#include "converter/line_patterns.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
#include "converter/run.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/parser-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    return std::string(tmpl);
  }();
  return dir;
}

std::string Column(uint8_t b, bool half) {
  const int v = static_cast<int8_t>(b);
  if (v == -128) return "";
  return std::to_string(v) + (half ? ".5" : "");
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  std::string Text(size_t n) {
    std::string s;
    while (n-- > 0 && p_ < end_) s.push_back(static_cast<char>(*p_++));
    return s;
  }
  std::string Rest() { return Text(static_cast<size_t>(end_ - p_)); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The area, continuation and header patterns of real layouts (hpt,
// CrashMail, BBBS).
const char* const kRealPatterns[3][3] = {
    {R"p(^(?<mark>[* ])[S ][RW ][M ] (?<name>[^ "]+)(?: (?:\.+ ?"|\.+(?=[^ ."])|")(?<desc>.*?)"?)? *$)p",
     R"p(^ {2,}"?(?<text>.*?)"? *$)p", R"p(^(?<text>[^ ].*?) *$)p"},
    {R"p(^(?<mark>[*% ])(?!Group: )(?<name>[^ ]+)(?: +(?<desc>.*?))??(?: +(?:\?|[0-9]+))? *$)p",
     R"p(^ {20,}(?<text>[^ ].*?)(?: +(?:\?|[0-9]+))? *$)p", R"p(^ Group: (?<text>.*?) *$)p"},
    {R"p(^(?<mark>[+ ])(?<name>[^ ]+) +\([^)]*\)(?: +"(?<desc>.*?)"?)? *$)p",
     R"p(^ {20,}(?<text>[^ ].*?)"? *$)p", ""},
};

bool Compile(vk::LinePattern& p, const std::string& text, const std::vector<std::string>& groups) {
  std::string message;
  size_t offset = 0;
  return p.Compile(text, groups, message, offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vk;
  static Console console([](std::string_view) {}, false, false);
  static ScriptedKeys keys;
  Input in(data, size);
  uint8_t head[8];
  for (uint8_t& b : head) b = in.Byte();
  const uint8_t flags = head[6], counts = head[7];

  ConverterRun run(console, keys);
  FormatSettings& f = run.format.Format;
  f[kAreaDefDescriptionColumn] = Column(head[0], flags & 64);
  f[kAreaDefAreaColumn] = Column(head[1], false);
  f[kAreaDefAreaMarkedColumn] = Column(head[2], false);
  if (!(flags & 8)) f[kAreaDefAreaMarkedChar] = std::string(1, static_cast<char>(head[3]));
  if (!(flags & 16)) f[kAreaDefFillupChar] = std::string(1, static_cast<char>(head[4]));
  if (!(flags & 32)) f[kActiveAreaMarker] = std::string(1, static_cast<char>(head[5]));
  f[kDescriptionFilter] = (flags & 1) ? "YES" : "NO";
  f[kDescriptionInNextLine] = (flags & 2) ? "yes" : "";
  f[kAreaDefFillup] = (flags & 4) ? "Yes" : "";
  f[kHeaderEnclosureLeft] = "[";
  f[kHeaderEnclosureRight] = "]";
  f[kDescriptionFilterChar] = in.Text((counts >> 4) & 3);
  run.format.IgnoreCount = counts & 3;
  for (int i = 1; i <= run.format.IgnoreCount; ++i)
    run.cfg.Sections.at(kSlotIgnore, i).field1 = in.Text(in.Byte() % 8);
  run.format.TruncateCount = (counts >> 2) & 3;
  for (int i = 1; i <= run.format.TruncateCount; ++i)
    run.cfg.Sections.at(kSlotTruncate, i).field1 = in.Text(in.Byte() % 8);
  if (flags & 128) {
    const int real = counts >> 6;
    std::string area, continuation, header;
    if (real > 0) {
      area = kRealPatterns[real - 1][0];
      continuation = kRealPatterns[real - 1][1];
      header = kRealPatterns[real - 1][2];
    } else {
      area = in.Text(in.Byte() % 64);
      continuation = in.Text(in.Byte() % 64);
      header = in.Text(in.Byte() % 64);
    }
    if (!Compile(run.format.Patterns.area, area, {"name", "mark", "desc"}) ||
        !Compile(run.format.Patterns.continuation, continuation, {"text"}) ||
        !Compile(run.format.Patterns.header, header, {"text"}))
      return 0;
    // A real layout's area pattern always compiles; an empty one from the
    // input leaves column mode.
    if (real > 0 && run.format.Patterns.area.empty()) abort();
  }
  const std::string text = in.Rest();

  const std::string msg = Dir() + "/1.msg";
  const std::string list = Dir() + "/list.vrl";
  const std::string reject = Dir() + "/reject.txt";
  run.Setting(REJECTFILE_PATH) = reject;
  ::unlink(reject.c_str());
  if (FILE* m = std::fopen(msg.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), m);
    std::fclose(m);
  } else {
    abort();
  }

  long long lines = 0;
  MessageReader message(lines);
  message.OpenHost(msg);
  OutFile working(list, WriteMode::kCreate);
  bool stopped = false;
  try {
    while (message.HasMore()) ParseAreaLine(run.Parsing(), message.ReadLine(), message, working);
  } catch (const RunError&) {
    stopped = true;
  }
  working.Close();
  message.Close();
  if (stopped) return 0;

  // Every line the parser writes ends with CR LF except an open
  // continuation line, and the flag says which.
  std::string bytes;
  if (FILE* w = std::fopen(list.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, w)) > 0) bytes.append(buf, n);
    std::fclose(w);
  }
  const bool open = !bytes.empty() && !bytes.ends_with("\r\n");
  if (open != (run.parser.PendingContinuation == 1)) abort();
  return 0;
}
