#pragma once

// The add-or-change rule behind a stock list's double-click and the basket's line change: opens the
// stock detail dialog pre-filled from the list row or the basket line and sends the confirmed line
// with SepetEkle or SepetGuncelle on the main connection, then reloads the basket through the host.
// Provides the host's StokAyrintiAc and SepetSatiriDegistir.

#include "catalogue/StokSatiri.h"
#include "remote/RemoteCall.h"
#include "screen/ScreenHost.h"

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

private:
    using Send = std::function<std::optional<qint32>(TServerMethods1Client&, const TSonucBilgisi& bilgi,
                                                     const StokSatiri& satir)>;
    // The dialog, then, when confirmed, `send` on the main connection; nothing when cancelled.
    std::optional<CallOutcome<qint32>> openAndSend(const StokAyrintiGirdisi& girdi, const Send& send);

    ScreenHost& m_host;
};

void createStokAyrinti(ScreenHost& host);

} // namespace kestrova
