#pragma once

// The two product lists of the promotional tabs: new stocks (syeniler, table YENILER) and campaign
// stocks (skampanyali, table kampstok). Each reloads every time its tab is shown; a double-click
// opens the stock detail of the row (add the stock, or change its basket line).

#include "screen/ScreenHost.h"

#include <QList>
#include <QObject>

namespace kestrova {

class DataGrid;
class TableLoader;
struct GridColumn;

class UrunListesi final : public QObject
{
public:
    // The new-stock list on its page (cxGridDBTableView5).
    static UrunListesi* yeniler(ScreenHost& host);
    // The campaign list on its page (cxGridDBTableViewkampanyali).
    static UrunListesi* kampanyali(ScreenHost& host);
    ~UrunListesi() override;

    static const QList<GridColumn>& yenilerColumns();
    static const QList<GridColumn>& kampanyaliColumns();

    DataGrid* grid() const { return m_grid; }
    MemTable& table() { return m_table; }
    TableLoader* loader() const { return m_loader; }
    StockList list() const { return m_list; }

    // The campaign width rule: weights on wide windows, every column fitted to its contents on
    // narrow ones; only while the grid is enabled (not during a load).
    void cxkampanyaliResize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UrunListesi(ScreenHost& host, StockList list);
    void applyAccountKind();
    void DblClick(int row);

    ScreenHost& m_host;
    StockList m_list;
    Tab m_tab;
    MemTable m_table;
    DataGrid* m_grid = nullptr;
    TableLoader* m_loader = nullptr;
};

// For app/Screens.cpp.
void createYeniStoklar(ScreenHost& host);
void createKampanyaliStoklar(ScreenHost& host);

} // namespace kestrova
