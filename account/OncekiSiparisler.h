#pragma once

#include "model/MemTable.h"

#include <QObject>

class QAction;
class QMenu;

namespace kestrova {

class DataGrid;
class ScreenHost;
class TableLoader;
struct GridColumn;

// The previous-orders tab `sonceki`: the account's earlier orders, reloaded every time the tab is shown,
// with their detail, their balances and the order movements of all stocks. It provides TumSiparislerAc.
class OncekiSiparisler final : public QObject
{
public:
    explicit OncekiSiparisler(ScreenHost& host);
    ~OncekiSiparisler() override;

    // "Siparişi İncele" and a double click: the detail of the focused order.
    void S1Click();
    // "Sipariş Bakiyeleriniz": the balances of the signed-in account.
    void BakiyelerClick();
    // "Tüm Siparişler": the order movements of every stock.
    void T1Click();
    void TekrarSiparisClick(); // "Tekrar Sipariş Ver"

    static const QList<GridColumn>& kolonlar();

    MemTable ONCEKILER;
    DataGrid* grid = nullptr;
    QMenu* poponceki = nullptr;
    QAction* S1 = nullptr;
    QAction* B1 = nullptr;
    QAction* T1 = nullptr;
    QAction* tekrarSiparis = nullptr;
    TableLoader* loader = nullptr;

private:
    void KolonlariDuzenle();

    ScreenHost& m_host;
};

void createOncekiSiparisler(ScreenHost& host);

} // namespace kestrova
