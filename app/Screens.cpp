#include "app/Screens.h"

#include "app/ScreenHost.h"

// One include and one line per screen. Each screen is a QObject created with the host as its parent;
// it builds its widgets into its page and connects to the host's signals in its constructor, and
// registers the entry points it provides (see app/ScreenHost.h).

namespace kestrova {

namespace {

using ScreenFactory = void (*)(ScreenHost& host);

// The explicit list: no static registration (a static library would drop it at link time).
constexpr ScreenFactory kScreens[] = {
    // catalogue/: stock search and list, stock detail, basket, order submission, order balances
    // account/: previous orders, statement, product feeds and adverts, files, web pages and mail
    nullptr,
};

} // namespace

void createScreens(ScreenHost& host)
{
    for (ScreenFactory create : kScreens) {
        if (create)
            create(host);
    }
}

} // namespace kestrova
