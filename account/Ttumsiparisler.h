#pragma once

#include "model/AccountKind.h"
#include "model/MemTable.h"
#include "model/Records.h"

#include <QDialog>
#include <optional>

class QPushButton;

namespace kestrova {

class DataGrid;
class ScreenHost;
struct GridColumn;

// "Sipariş Hareketleri": the account's order lines across its orders, for one stock or for all (0).
// Opened through openDialog<Ttumsiparisler>(owner, musteriTipi, satirlar) with the lines read before;
// it only shows them, so it answers nothing.
class Ttumsiparisler final : public QDialog
{
public:
    struct Result
    {
    };

    // `musteriTipi` decides the columns; `satirlar` are TumSiparislerVer's answer.
    Ttumsiparisler(QWidget* owner, AccountKind musteriTipi, MemTable satirlar = {});
    ~Ttumsiparisler() override;

    std::optional<Result> answer() const { return std::nullopt; }
    // The columns fitted to the lines and the placement, before it is shown.
    void prepare();
    void Goster();
    void ExcelKaydetClick();

    static const QList<GridColumn>& kolonlar();
    // The columns as wide as their contents within the grid, the room left shared by weight.
    void KolonGenislikDagit();

    MemTable bakiyesepet;
    DataGrid* cxGrid1 = nullptr;
    QPushButton* excelkaydet = nullptr;
    QPushButton* kapat = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

};

// Reads the order movements of stock `stokno` (0: all stocks) in the background, with the current tab
// busy, then shows them modally, owned by `owner`; when they could not be read the error's own text is
// shown instead.
void TumSiparisleriGoster(ScreenHost& host, QWidget* owner, int stokno);

} // namespace kestrova
