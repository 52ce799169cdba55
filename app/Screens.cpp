#include "app/Screens.h"

#include "account/CariEkstre.h"
#include "account/Dosyalar.h"
#include "account/Duyurular.h"
#include "account/OncekiSiparisler.h"
#include "account/SanalPos.h"
#include "account/Tmailform.h"
#include "account/UrunListesi.h"
#include "catalogue/Sepet.h"
#include "catalogue/StokAyrinti.h"
#include "catalogue/StokListesi.h"
#include "catalogue/Tbakiyesiparisler.h"
#include "quickorder/HizliSiparis.h"
#include "screen/ScreenHost.h"

// One include and one line per screen. Each screen is a QObject created with the host as its parent;
// it builds its widgets into its page and connects to the host's signals in its constructor, and
// registers the entry points it provides (see screen/ScreenHost.h).

namespace kestrova {

namespace {

using ScreenFactory = void (*)(ScreenHost& host);

// The explicit list: no static registration (a static library would drop it at link time).
constexpr ScreenFactory kScreens[] = {
    // catalogue/: stock search and list, stock detail, basket, order submission, order balances
    createStokListesi,
    createStokAyrinti,
    createSepet,
    createBakiyeSiparisleri,
    // account/: previous orders, statement, product feeds and adverts, files, web pages and mail
    createYeniStoklar,
    createKampanyaliStoklar,
    createDuyurular,
    createOncekiSiparisler,
    createCariEkstre,
    createDosyalar,
    createSanalPos,
    createMailGonder,
    // quickorder/: a whole order from a pasted list, a file or an earlier order
    createHizliSiparis,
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
