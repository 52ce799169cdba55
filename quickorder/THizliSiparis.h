#pragma once

// "Hızlı Sipariş": a whole order from typed or pasted lines, a spreadsheet or CSV file, or an earlier
// order, shown line by line as it resolves, then put into the basket in one go.

#include "model/MemTable.h"
#include "model/Records.h"
#include "quickorder/HizliSiparisListesi.h"
#include "screen/Busy.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kestrova {

class DataGrid;
class ServerConnection;
struct Onizlenen;

class THizliSiparis final : public QDialog
{
    Q_OBJECT
public:
    struct Result
    {
        int eklenen = 0; // lines put into the basket while the dialog was open
    };
    struct Acilis
    {
        int siparisNo = 0;  // > 0: the lines of this earlier order
        QString metin;      // text to paste and preview at once
        std::function<void()> sepetYenile; // after lines went into the basket
    };

    THizliSiparis(QWidget* owner, const ServerConnection& bagc, const TSonucBilgisi& bilgi, Acilis acilis);
    ~THizliSiparis() override;

    void prepare();
    std::optional<Result> answer() const { return Result{m_eklenenToplam}; }

    // Reads the text field in the background and fills the preview.
    void Onizle();
    // "Dosyadan Yükle": asks for a file and reads it in the background.
    void DosyadanYukle();
    void DosyaOku(const QString& yol, std::optional<Sutunlar> sutunlar = std::nullopt);
    void SepeteEkle();
    void Iptal();
    void SatiriDuzenle();
    void SatirlariSil();
    // "Stok Seç" (F4, Alt+↓, a click in the row's stock cell, the grid's menu): a drop-down of the
    // stocks the line's code matched, in the row's "Stok Kod" cell; choosing one resolves the line.
    // False when the line has nothing to choose from.
    bool StokSeciciAc(int satir);
    // The drop-down open in a row, if any.
    QComboBox* stokSecici() const;

    HizliSiparisListesi& liste() { return *m_liste; }
    // The preview table: one row per line, in the lines' order.
    const MemTable& onizlemeTablosu() const { return m_tablo; }
    // Every line has its row and the grid shows them (a long list is written in slices).
    bool tabloHazir() const;
    QString sonucMetni() const;

    QPlainTextEdit* metinalani = nullptr;
    QPushButton* onizletus = nullptr;
    QPushButton* dosyatus = nullptr;
    DataGrid* onizleme = nullptr;
    QPushButton* duzenletus = nullptr;
    QPushButton* siltus = nullptr;
    QLabel* ozet = nullptr;
    QProgressBar* ilerlemecubugu = nullptr;
    QPushButton* ekletus = nullptr;
    QPushButton* iptaltus = nullptr;
    QPushButton* kapattus = nullptr;
    QMenu* satirmenusu = nullptr; // the preview's pop-up: the row's functions with their keys

Q_SIGNALS:
    void onizlemeHazir(); // the preview grid shows the lines read (resolution may still run)
    void cozumBitti();
    void gonderimBitti();

public:
    // Esc or the window's close while lines are being sent stops the send instead (the lines in flight
    // finish and are reported); the dialog closes once nothing is in flight.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void okunanGoster(Onizlenen& onizlenen);
    void tabloyuKur();
    void tabloyuDoldur(int nesil);
    void tabloyuBagla();
    void satiriYaz(int satir);
    void ozetiYaz();
    void dugmeleriAyarla();
    void seciciyiKapat();

    Acilis m_acilis;
    HizliSiparisListesi* m_liste;
    MemTable m_tablo;
    std::optional<MemTable> m_hazirTablo; // the table built with the lines being loaded
    int m_eklenenToplam = 0;
    Busy m_okumaMesgul;    // the lines being read and made ready
    Busy m_gonderimMesgul; // the lines being sent
    QString m_sonuc;
    QTimer* m_ozetZamani = nullptr;
    int m_dolumNesli = 0;        // raised by every new fill of the preview table
    bool m_odakBekliyor = false; // a read waits for its rows: then the grid takes the focus
    QPointer<QComboBox> m_secici;
    QPersistentModelIndex m_seciciHucre;
};

} // namespace kestrova
