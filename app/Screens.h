#pragma once

namespace kestrova {

class ScreenHost;

// Creates every screen of the tabs and dialogs, in the order of app/Screens.cpp, as children of the
// host. Called once when the main window's frame is built.
void createScreens(ScreenHost& host);

} // namespace kestrova
