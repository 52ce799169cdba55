#pragma once

#include "widgets/marquee/Marquee.h"

namespace kestrova {

// The main window's bottom news line: Arial 24 px, 5 % between items, 100 % between passes,
// one pixel every 10 ms, horizontal. Clicked links open in the default browser.
void configureNewsLine(TRealTimeMarquee& marquee);

// Puts the server's news text on the line: stops it, removes every item and, unless the text is
// blank, adds one HTML item with the text as it came; then starts it again. A line without items
// stays empty and does not scroll.
void showNewsText(TRealTimeMarquee& marquee, const QString& text);

} // namespace kestrova
