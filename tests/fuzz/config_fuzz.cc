// Feeds random bytes to the configuration reader, the format-file reader,
// kesta's reader of the request forms and the set-up checks of both.
// Stops with a report (ProgramEnd) and run-time errors (RunError)
// are expected outcomes; anything else (a crash, a sanitizer report) is a
// fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/host/error.h"
#include "converter/format_file.h"
#include "converter/run.h"
#include "formats/config_paths.h"
#include "formats/request_forms.h"
#include "formats/setup_check.h"

namespace {

std::string TempPath(const char* name) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vk-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir + "/" + name;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string ini = TempPath("varno.ini");
  const std::string fmt = TempPath("up.fmt");
  WriteBytes(ini, data, size);
  WriteBytes(fmt, data, size);
  vk::Console console([](std::string_view) {}, false, false);
  vk::ScriptedKeys keys;
  for (vk::ReaderProgram p : {vk::ReaderProgram::kConverter, vk::ReaderProgram::kManager}) {
    vk::ConverterRun run(console, keys);
    run.io.program = p;
    run.cfg.IniPath = ini;
    try {
      vk::CheckSetupLines(ini, vk::ConfigurationKeys(), run.io);
    } catch (const vk::ProgramEnd&) {
    } catch (const vk::RunError&) {
    }
    try {
      vk::ReadIniFile(run.cfg, run.io);
      vk::ResolveRelativePaths(run.cfg);
      vk::CheckSubscribedListEntry(run.cfg, run.io, p == vk::ReaderProgram::kManager);
    } catch (const vk::ProgramEnd&) {
    } catch (const vk::RunError&) {
    }
    run.cfg.UplinkTable.assign(1, vk::UplinkEntry{"2:1/1", "x", fmt, "n"});
    run.cfg.UplinkCount = 1;
    run.format.CurrentUplink = 1;
    try {
      vk::CheckFormatFiles(run.cfg, run.io);
      vk::ReadFormatFile(run.format, run.cfg, run.io);
    } catch (const vk::ProgramEnd&) {
    } catch (const vk::RunError&) {
    }
  }
  // The request forms never stop and never throw: what is wrong comes back
  // as a text.
  vk::RequestForms forms;
  if (vk::ReadRequestForms(fmt, forms).empty()) {
    for (int action = 1; action <= 3; ++action) vk::RequestLine(forms, action, "AREA");
  }
  return 0;
}
