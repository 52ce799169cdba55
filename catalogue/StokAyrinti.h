#pragma once

// The add-or-change rule behind a stock list's double-click and the basket's line change: opens the
// stock detail dialog pre-filled from the list row or the basket line and sends the confirmed line
// with SepetEkle or SepetGuncelle in the background, then reloads the basket through the host. While
// the basket is read or the line is on its way, the tab it came from is busy and another opening
// waits for it. Provides the host's StokAyrintiAc and SepetSatiriDegistir.

#include "screen/Busy.h"
#include "screen/ScreenHost.h"
#include "catalogue/StokSatiri.h"
#include "remote/RemoteCall.h"

#include <QObject>
#include <functional>
#include <optional>

namespace kestrova {

class StokAyrinti final : public QObject
{
public:
    explicit StokAyrinti(ScreenHost& host);

    // Opens the change of the stock's basket line when the basket holds it, else the add.
    void StokAyrintiAc(StockList list, MemTable& table, int row);
    // Adds `stokno` from `list` (the row with that STOK_STOKNO).
    void StokEkle(StockList list, MemTable& table, int stokno);
    // Changes basket line `sirano`.
    void SepetSatiriDegistir(int sirano);

    // True while the basket is read or a line is on its way to the server.
    bool isBusy() const { return m_busy.isBusy(); }

private:
    using Send = std::function<std::optional<qint32>(TServerMethods1Client&, const TSonucBilgisi& bilgi,
                                                     const StokSatiri& satir)>;
    using Done = std::function<void(CallOutcome<qint32>&, const StokSatiri& satir)>;
    // The add or the change, once the basket says which (`sepet` is loaded).
    void ekleVeyaDegistir(StockList list, MemTable& table, int stokno, const MemTable& sepet);
    void satiriDegistir(const MemTable& sepet, int row, Tab from);
    // The dialog, then, when confirmed, `send` in the background with `tab` busy and `done` with its
    // outcome; nothing when cancelled.
    void openAndSend(const StokAyrintiGirdisi& girdi, Tab tab, Send send, Done done);
    void beginBusy(Tab tab);

    ScreenHost& m_host;
    Busy m_busy;
};

void createStokAyrinti(ScreenHost& host);

} // namespace kestrova
