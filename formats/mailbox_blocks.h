// The mailbox's own configuration file (named by QZ_CONFIG_FILE): blocks
// of four lines that begin with a "Name" line: user name, own address,
// uplink address, Areafix password. The manager takes sender, addresses
// and password of its request netmails from there; the converter the
// mailbox's own addresses, to which an uplink's reply is addressed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vk {

constexpr size_t kMaxMailboxBlocks = 10;

struct MailboxBlock {
  std::string user_name;       // value 1
  std::string own_address;     // value 2
  std::string uplink_address;  // value 3
  std::string password;        // value 4: a user setting, never shown
};

// Reads the blocks of `path` (at most 10; later ones are not kept), up to
// a line beginning "Inter" or "*EOF#", or the end of the file. Returns
// nothing when the file does not exist.
std::optional<std::vector<MailboxBlock>> ReadMailboxBlocks(const std::string& path);

// The first block whose uplink address equals `uplink` exactly, or null.
const MailboxBlock* FindBlock(const std::vector<MailboxBlock>& blocks, const std::string& uplink);

}  // namespace vk
