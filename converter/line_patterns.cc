#include "converter/line_patterns.h"

#include <algorithm>
#include <cstdint>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/host/language.h"

namespace vk {
namespace {

// Bounds for one line: a pattern that backtracks without end stops here
// and the line is rejected. The match limit grows with the line, so that
// a pattern that walks a line of several megabytes once still matches.
constexpr uint64_t kMatchLimit = 10'000'000;
constexpr uint64_t kMatchLimitPerByte = 16;
// Depth and heap limits bind the interpreter only; JIT code is held by the match limit and its
// stack's maximum size.
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;

pcre2_code* Code(void* p) { return static_cast<pcre2_code*>(p); }

static_assert(sizeof(PCRE2_SIZE) == sizeof(size_t) && PCRE2_UNSET == ~size_t{0});

}  // namespace

struct LinePattern::Impl {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;
  // Whether the JIT compiled the pattern: a line is then matched by its
  // code directly.
  bool jit = false;
  // The match limit set last: lines of the same length keep it.
  uint32_t match_limit = 0;
  ~Impl() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(stack);
  }
};

LinePattern::LinePattern() = default;
LinePattern::~LinePattern() { Reset(); }
LinePattern::LinePattern(LinePattern&& o) noexcept
    : text_(std::move(o.text_)),
      code_(o.code_),
      impl_(std::move(o.impl_)),
      numbers_(std::move(o.numbers_)),
      offsets_(o.offsets_),
      pairs_(o.pairs_),
      subject_(o.subject_) {
  o.code_ = nullptr;
  o.numbers_.clear();
  o.offsets_ = nullptr;
  o.pairs_ = 0;
}
LinePattern& LinePattern::operator=(LinePattern&& o) noexcept {
  if (this != &o) {
    Reset();
    text_ = std::move(o.text_);
    code_ = o.code_;
    impl_ = std::move(o.impl_);
    numbers_ = std::move(o.numbers_);
    offsets_ = o.offsets_;
    pairs_ = o.pairs_;
    subject_ = o.subject_;
    o.code_ = nullptr;
    o.numbers_.clear();
    o.offsets_ = nullptr;
    o.pairs_ = 0;
  }
  return *this;
}

void LinePattern::Reset() {
  pcre2_code_free(Code(code_));
  code_ = nullptr;
  impl_.reset();
  text_.clear();
  numbers_.clear();
  offsets_ = nullptr;
  pairs_ = 0;
  subject_ = nullptr;
}

bool LinePattern::Compile(const std::string& pattern, const std::vector<std::string>& groups,
                          std::string& message, size_t& offset) {
  Reset();
  message.clear();
  offset = 0;
  if (pattern.empty()) return true;
  int error = 0;
  PCRE2_SIZE at = 0;
  // The reply's bytes are CP437, one byte per character: no UTF mode, and
  // a pattern may not switch it on. Without the automatic possessive
  // repeats every step back through a repeat counts against the match
  // limit: a pattern that scans a run of blanks again from each of its
  // positions (a lazy group before " *$") reaches the limit on a long line
  // instead of taking a second per line. The matches stay the same.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_NEVER_UTF | PCRE2_NO_AUTO_POSSESS, &error, &at, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(error, buf, sizeof buf);
    message = reinterpret_cast<const char*>(buf);
    offset = at;
    return false;
  }
  auto impl = std::make_unique<Impl>();
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < groups.size(); ++i) {
    const int n =
        pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(groups[i].c_str()));
    if (n < 0 && i == 0) {
      pcre2_code_free(code);
      message = TrFormat("Gruppe (?<%1>...) fehlt", {groups[i]});
      offset = pattern.size();
      return false;
    }
    numbers.push_back(n < 0 ? 0 : static_cast<uint32_t>(n));
  }
  // Without a JIT on this machine the interpreter matches the same way.
  if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
    impl->stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    impl->jit = impl->stack != nullptr;
  }
  impl->context = pcre2_match_context_create(nullptr);
  pcre2_set_depth_limit(impl->context, kDepthLimit);
  pcre2_set_heap_limit(impl->context, kHeapLimitKiB);
  if (impl->stack) pcre2_jit_stack_assign(impl->context, nullptr, impl->stack);
  impl->data = pcre2_match_data_create_from_pattern(code, nullptr);
  offsets_ = pcre2_get_ovector_pointer(impl->data);
  pairs_ = pcre2_get_ovector_count(impl->data);
  numbers_ = std::move(numbers);
  code_ = code;
  impl_ = std::move(impl);
  text_ = pattern;
  return true;
}

PatternMatch LinePattern::Match(std::string_view line) {
  if (!code_) return PatternMatch::kNoMatch;
  Impl& m = *impl_;
  subject_ = line.data();
  const uint64_t limit = kMatchLimit + kMatchLimitPerByte * line.size();
  const uint32_t match_limit = static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
  if (match_limit != m.match_limit) {
    pcre2_set_match_limit(m.context, match_limit);
    m.match_limit = match_limit;
  }
  const auto subject = reinterpret_cast<PCRE2_SPTR>(line.data());
  const int rc = m.jit ? pcre2_jit_match(Code(code_), subject, line.size(), 0, 0, m.data, m.context)
                       : pcre2_match(Code(code_), subject, line.size(), 0, 0, m.data, m.context);
  if (rc == PCRE2_ERROR_NOMATCH) return PatternMatch::kNoMatch;
  if (rc < 0) return PatternMatch::kLimit;
  return PatternMatch::kMatch;
}

}  // namespace vk
