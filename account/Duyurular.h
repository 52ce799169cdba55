#pragma once

// The announcements tab (sTabSheetduyuru): a column of large pictures from AcilisEkranlarVer2,
// reloaded on every showing; a double-click applies the picture's action text. The screen also
// provides the host's AramaUygula and shows the opening adverts once the start-up job is done.

#include "screen/ScreenHost.h"

#include <QObject>

namespace kestrova {

class DataGrid;
class TableLoader;

class Duyurular final : public QObject
{
public:
    explicit Duyurular(ScreenHost& host);
    ~Duyurular() override;

    DataGrid* grid() const { return m_grid; }
    const MemTable& table() const { return m_table; }
    TableLoader* loader() const { return m_loader; }

    // The announcements as rows of the grid's table: picture bytes, title, action text. A picture
    // whose text is not hexadecimal is left out of its row.
    static MemTable rowsOf(const TAcilisEkranlariki& ekranlar);

    void cxGridduyuruBandedDuyuruDblClick();
    // When the start-up job counted adverts (`adet` > 0): the advert dialog, once per run; an OK result
    // applies the advert's action text.
    void AcilisReklamGoster(int adet);

private:
    ScreenHost& m_host;
    MemTable m_table;
    DataGrid* m_grid = nullptr;
    TableLoader* m_loader = nullptr;
    bool m_reklamGosterildi = false;
};

// For app/Screens.cpp.
void createDuyurular(ScreenHost& host);

} // namespace kestrova
