// The manager's colour scheme: the five entries of the ColourTable (frame,
// cursor row on a subscribed, a no-area and an available line, every other
// row), read from "kesta.col" beside varno.ini, the colour menu of the "c"
// key and the colour change mode of the main screen, in which Left and
// Right change the selected colour on the living list.
#pragma once

#include <string>
#include <vector>

#include "manager/colour_file.h"
#include "manager/state.h"

namespace vk {

// The ten items of the colour menu: the five entry names, three blank
// items, "DO: Farben speichern" and "DO: Standardfarben aktivieren".
const std::vector<std::string>& ColourMenuItems();

// Colour mode off; the five values of the colour file into the
// ColourTable. A missing, short, non-numeric or unreadable file, or a 0
// among the values, gives the first default set after the message "Kein
// COLOR-File for KESTA, verwende Standard-Farben!" at the cursor and a wait
// of 2 seconds or a key. Nothing is redrawn; nothing fails.
void ReadColours(ManagerScreen& screen, const Configuration& cfg);
// ReadColours, then the screen cleared and drawn anew (the main screen's
// entry).
void LoadColours(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                 const ManagerRequests& requests);

// The colour menu ("c"): frame and texts, the ten items in a pick list.
// Items 1 to 8 turn colour mode on with that item; 9 turns it off and
// saves the five values (RunError when the file cannot be written); 10
// turns it off with the second default set. Esc keeps the mode and its
// selection as they were. One pending key is discarded; the caller redraws.
void ColourMenu(ManagerScreen& screen, const Configuration& cfg);

// True when the screen is too low for the colour menu at row 10 (below 43
// rows): the menu then covers the status area, which the caller clears.
bool ColourMenuCoversStatus(const ManagerScreen& screen);

// In colour mode with items 1 to 5 selected: "K" (Left) adds 1 to the
// selected entry, "M" (Right) subtracts 1, without bounds. Anything else
// changes nothing. The caller redraws.
void AdjustColour(ManagerScreen& screen, unsigned char key);

// Ends colour mode: `keep` (Enter) keeps the changed values until the end
// of the run and clears the mode's bottom lines; otherwise (Esc) the values
// of the colour file come back through ReadColours. The caller redraws.
void EndColourMode(ManagerScreen& screen, const Configuration& cfg, bool keep);

// Paints the four bottom lines of colour mode (rows 47 to 50 of 50, the
// last four rows of any screen).
void PaintColourModeLines(ManagerScreen& screen);

}  // namespace vk
