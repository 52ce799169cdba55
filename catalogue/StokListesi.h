#pragma once

// The catalogue tab (sstoklistesi): the search bar's behaviour, the stock grid with its status
// pictures and drawn price cell, the departments list beside it, the status legend strip, and the
// pop-up menus of both grids.
//
// The search field's enabled state is the flag that no search runs: while it is disabled "Ara",
// "Temizle", the department double-click and the layout on resize do nothing.

#include "model/MemTable.h"
#include "screen/ScreenHost.h"
#include "widgets/grid/GridColumn.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QSplitter;

namespace kestrova {

class DataGrid;
class ServerConnection;
template <class T> struct CallOutcome;

// The stock list's columns that the screens read by name (the declaration uses them too).
namespace StokKolon {
inline constexpr QStringView ADI = u"ADI";
inline constexpr QStringView MARKA = u"MARKA";
inline constexpr QStringView DURUM = u"DURUM";
inline constexpr QStringView STOK_STOKNO = u"STOK_STOKNO";
inline constexpr QStringView BARKOD = u"BARKOD";
inline constexpr QStringView KDV = u"KDV";
inline constexpr QStringView OEM1 = u"OEM1";
inline constexpr QStringView OEM2 = u"OEM2";
inline constexpr QStringView OEM3 = u"OEM3";
inline constexpr QStringView OZELKOD = u"OZELKOD";
inline constexpr QStringView LISTEFIYAT1 = u"LISTEFIYAT1";
inline constexpr QStringView KAMPFIYAT = u"KAMPFIYAT";
inline constexpr QStringView INDIRIM = u"INDIRIM";
inline constexpr QStringView NETFIYAT = u"NETFIYAT";
inline constexpr QStringView KDVDAHIL = u"KDVDAHIL";
} // namespace StokKolon

class StokListesi final : public QObject
{
public:
    explicit StokListesi(ScreenHost& host);
    ~StokListesi() override;

    // The stock grid's columns as declared (before account-kind and width rules).
    static const QList<GridColumn>& stokKolonlari();

    // Enter in the search field, and "Ara" while the field is enabled.
    void araeditEnter();
    void temizletusClick();
    // Loads the departments in the background (after sign-in).
    void DepGoster();
    // The stock grid's layout for the window's width class and the grid's width.
    void StokGridDuzenle();
    bool araniyor() const; // a search runs

    MemTable& stok() { return m_stok; }
    // "Sepette: 2" for a row whose stock is in the basket (quantities of its lines added up); else "".
    QString sepetteMetni(int row) const;
    MemTable& DEP() { return m_dep; }
    DataGrid* cxGrid1 = nullptr;       // the stock grid
    DataGrid* departmangrid = nullptr; // the departments
    QMenu* stokMenu = nullptr;         // pop-up of the stock grid
    QMenu* departmanMenu = nullptr;    // pop-up of the departments grid

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* buildMenu(QWidget* parent);
    void prepareMenu(QMenu* menu);
    void buildLegend();
    void stokSatiriAc(int row);
    void departmanAc(int row);
    void searchDone(CallOutcome<MemTable>& outcome);
    void aramaSonucunuBildir(); // "Sonuç bulunamadı", "250+ sonuç — aramayı daraltın"
    void sepettekileriOku();    // what the basket holds of each stock, after every basket load
    void adiCiz(const CustomCell& cell);
    void emptyList(const QString& caption);
    int focusedStokNo() const;

    ScreenHost& m_host;
    QPointer<QLineEdit> m_araedit;
    MemTable m_stok;
    MemTable m_dep;
    QHash<qint64, double> m_sepettekiler; // STOKNO -> quantity in the basket
    QSplitter* m_splitter = nullptr;
    bool m_depLoading = false;
    // The searches' own connection, kept open from one search to the next (they come one at a time).
    std::shared_ptr<ServerConnection> m_aramaBaglantisi;
};

void createStokListesi(ScreenHost& host);

} // namespace kestrova
