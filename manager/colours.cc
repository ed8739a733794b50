#include "manager/colours.h"

namespace vk {

// The colour file is not read yet: the first default set, without a
// message.
void LoadColours(ManagerState& s) { s.ColourTable = kDefaultColours; }

void ColourMenu(ManagerState& s) { (void)s; }

void AdjustColour(ManagerState& s, unsigned char key) {
  (void)s;
  (void)key;
}

void EndColourMode(ManagerState& s, bool keep) {
  (void)keep;
  s.ColourMode = 0;
}

void PaintColourModeLines(ManagerState& s) { (void)s; }

}  // namespace vk
