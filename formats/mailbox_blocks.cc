#include "formats/mailbox_blocks.h"

#include "common/files.h"
#include "common/host/file_io.h"
#include "common/strings.h"

namespace vk {
namespace {

// The value of a block line: the text after its first blank, leading
// blanks removed and trailing ones kept; a line without a blank is the
// value as it stands.
std::string BlockValue(const std::string& line) {
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return line;
  return TrimLeft(line.substr(blank + 1));
}

bool EndsBlocks(const std::string& line) {
  return line.compare(0, 5, "Inter") == 0 || line.compare(0, 5, "*EOF#") == 0;
}

}  // namespace

std::optional<std::vector<MailboxBlock>> ReadMailboxBlocks(const std::string& path) {
  if (path.empty() || !FileExists(path)) return std::nullopt;
  InFile f(path);
  std::vector<MailboxBlock> blocks;
  std::string line;
  while (f.ReadLine(line)) {
    if (EndsBlocks(line)) break;
    if (line.compare(0, 4, "Name") != 0) continue;
    std::array<std::string, 4> values;
    values[0] = BlockValue(line);
    for (size_t i = 1; i < 4; ++i) {
      std::string next;
      if (f.ReadLine(next)) values[i] = BlockValue(next);
    }
    if (blocks.size() < kMaxMailboxBlocks)
      blocks.push_back(MailboxBlock{values[0], values[1], values[2], values[3]});
  }
  return blocks;
}

const MailboxBlock* FindBlock(const std::vector<MailboxBlock>& blocks, const std::string& uplink) {
  for (const auto& b : blocks)
    if (b.uplink_address == uplink) return &b;
  return nullptr;
}

}  // namespace vk
