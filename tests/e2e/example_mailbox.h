// The bundled example mailbox (examples/) for the end-to-end tests, as the
// operator has it after a first conversion.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_util.h"

namespace vk::test {

// The example mailbox copied to `dir` and converted by a first varno run:
// the lists, the reject file and the marker exist.
inline void ConvertExampleMailbox(const std::string& dir) {
  std::filesystem::copy(kExamples, dir, std::filesystem::copy_options::recursive);
  const RunResult v = RunIn(dir, kVarno + " varno.ini");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  ASSERT_TRUE(Exists(dir + "/lists/haupt.001")) << v.out;
}

}  // namespace vk::test
