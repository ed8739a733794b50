/*
 * Loads an uplink's request forms over the built-in defaults, checks them and fills one of them
 * into a finished request line. ReadUplinkRequestForms resets the caller's forms, then hands the
 * format file of the uplink to ReadRequestForms, which overlays and checks the values. RequestLine
 * checks no form again, so the returned error text has to be looked at first.
 */
#include "formats/request_forms.h"

#include <utility>
#include <vector>

#include "common/files.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "formats/config.h"

namespace vk {
namespace {

// `form` with every {AREA} and {N} replaced; replaced text is not looked
// at again, so an area name with braces stays as it is.
std::string FillForm(const std::string& form, const std::string& area, const std::string& count) {
  const std::string a = kAreaPlaceholder, n = kCountPlaceholder;
  std::string out;
  for (size_t i = 0; i < form.size();) {
    // Matches exact case only: "{area}" is copied as plain text.
    if (form.compare(i, a.size(), a) == 0) {
      out += area;
      i += a.size();
    } else if (form.compare(i, n.size(), n) == 0) {
      out += count;
      i += n.size();
    } else {
      out += form[i++];
    }
  }
  return out;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string ReadRequestForms(const std::string& path, RequestForms& forms) {
  if (path.empty() || !FileExists(path)) return Tr("Format-File nicht gefunden");
  std::vector<std::pair<std::string, std::string>> pairs;
  try {
    if (!ReadSectionKeyValues(path, "[Settings]", pairs)) return Tr("Format-File ohne Abschnitt");
  } catch (const RunError&) {
    return Tr("Format-File nicht lesbar");
  }
  // Keys match in any letter case; when one repeats, the later pair wins.
  for (const auto& [key, value] : pairs) {
    const std::string up = UpperAscii(key);
    for (int k = 0; k < kRequestFormKeyCount; ++k)
      if (up == kRequestFormKeyNames[static_cast<size_t>(k)])
        forms.values[static_cast<size_t>(k)] = value;
  }
  // Checked after the overlay: a key absent from the file passes with its default, an empty value
  // does not.
  for (RequestFormKey k : {kRequestSubscribe, kRequestRescan, kRequestUnsubscribe})
    if (forms[k].find(kAreaPlaceholder) == std::string::npos)
      return TrFormat("%1 ohne %2", {kRequestFormKeyNames[k], kAreaPlaceholder});
  if (Trim(forms[kRequestList]).empty())
    return TrFormat("%1 leer", {kRequestFormKeyNames[kRequestList]});
  // The count matters only if the form uses {N}; the default "+{AREA}, R" passes with an empty
  // one.
  if (forms[kRequestRescan].find(kCountPlaceholder) != std::string::npos &&
      !AllDigits(forms[kRequestRescanCount]))
    return TrFormat("%1 ist keine Zahl", {kRequestFormKeyNames[kRequestRescanCount]});
  return {};
}

std::string ReadUplinkRequestForms(const Configuration& cfg, const std::string& uplink,
                                   RequestForms& forms, std::string& path) {
  forms = RequestForms{};
  path.clear();
  for (const UplinkEntry& e : cfg.UplinkTable) {
    // The first entry with exactly this address decides, even when it names no format file.
    if (e.Address != uplink) continue;
    path = e.FormatFile;
    return path.empty() ? std::string() : ReadRequestForms(path, forms);
  }
  return {};
}

std::string RequestLine(const RequestForms& forms, int action, const std::string& area) {
  static constexpr RequestFormKey kForm[] = {kRequestSubscribe, kRequestRescan,
                                             kRequestUnsubscribe};
  if (action < 1 || action > 3) return {};
  // The range check above keeps this index valid: action 2 takes kForm[1], so area X gives "+X, R"
  // and CR by default.
  return FillForm(forms[kForm[action - 1]], area, forms[kRequestRescanCount]) + "\r";
}

}  // namespace vk
