// The manager's colour scheme: the five entries of the ColourTable (frame,
// cursor row on a subscribed, a no-area and an available line, every other
// row), the colour menu and the colour change mode of the main screen.
#pragma once

#include <array>

#include "manager/state.h"

namespace vk {

// The first default set of the ColourTable.
inline constexpr std::array<int, 5> kDefaultColours = {286, 117, 332, 298, 280};

// Fills the ColourTable at start.
void LoadColours(ManagerState& s);
// The colour menu ("c").
void ColourMenu(ManagerState& s);
// In colour mode: changes the selected colour ("K" or "M").
void AdjustColour(ManagerState& s, unsigned char key);
// Ends colour mode: keeps the changes (Enter) or discards them (Esc).
void EndColourMode(ManagerState& s, bool keep);
// Paints the four bottom lines of colour mode (rows 47 to 50).
void PaintColourModeLines(ManagerState& s);

}  // namespace vk
