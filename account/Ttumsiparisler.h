#pragma once

#include "model/MemTable.h"
#include "model/Records.h"

#include <QDialog>
#include <memory>

class QPushButton;

namespace kestrova {

class DataGrid;
class ScreenHost;
class ServerConnection;
struct GridColumn;

// "Sipariş Hareketleri": the account's order lines across its orders, for one stock or for all (0).
class Ttumsiparisler final : public QDialog
{
public:
    // `bilgi` is the live session record (read, not copied); `bagim` the dialog's own connection.
    Ttumsiparisler(QWidget* owner, const TSonucBilgisi& bilgi, std::unique_ptr<ServerConnection> bagim,
                   int stokno);
    ~Ttumsiparisler() override;

    // Loads the lines; on failure shows the error's own text and answers false.
    bool Getir();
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

private:
    const TSonucBilgisi& m_bilgi;
    std::unique_ptr<ServerConnection> m_bagim;
    int m_stokno;
};

// Shows the order movements of stock `stokno` (0: all stocks) modally; false when the list could not
// be loaded (the dialog is then not shown).
bool TumSiparisleriGoster(ScreenHost& host, QWidget* owner, int stokno);

} // namespace kestrova
