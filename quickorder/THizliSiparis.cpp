/*
 * The quick-order dialog. Typed or pasted text, or a chosen file, is read on a background job into
 * ready lines and a prebuilt MemTable. Those are handed to m_liste, which owns the lines and
 * reports through signals. satirlarDegisti rebuilds the DataGrid preview, and satirDegisti
 * rewrites one row, while the summary is written at most once per 100 ms burst. Two busy states
 * gate the buttons: m_okumaMesgul while reading and m_gonderimMesgul while sending, during which
 * Escape stops the send instead of closing. For a line that matched several stocks, a combo box is
 * placed as an index widget in its BARKOD cell to pick the stock.
 */
#include "quickorder/THizliSiparis.h"

#include "common/FileDialog.h"
#include "common/MessageDialog.h"
#include "quickorder/OnizlemeTablosu.h"
#include "remote/BackgroundJob.h"
#include "screen/Dialogs.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace kestrova {

namespace {

// The field names are looked up elsewhere: SEC toggles the mark on double click, BARKOD hosts the
// stock picker, and the footer counts KOD and sums MIKTAR.
QList<GridColumn> onizlemeSutunlari()
{
    return {
        GridColumn::check(u"SEC", u"Seç"),
        GridColumn::text(u"SATIRNO", u"Satır"),
        GridColumn::text(u"KOD", u"Verilen Kod", 3),
        GridColumn::text(u"BARKOD", u"Stok Kod", 3),
        GridColumn::text(u"ADI", u"Açıklama", 6),
        GridColumn::text(u"MARKA", u"Marka", 2),
        GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status, 2),
        GridColumn::number(u"NETFIYAT", u"Net Fiyat", 2).formatted(u"#,###,##0.00"),
        GridColumn::number(u"MIKTAR", u"Miktar", 2),
        GridColumn::text(u"SONUC", u"Sonuç", 2),
        GridColumn::text(u"MESAJ", u"Not", 4).wrapped(),
    };
}

// Formats with Turkish digit grouping, so 12345 becomes "12.345".
QString sayiMetni(int n)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(n);
}

// Sets both the object name and the accessible name, so each control can be found by name and is
// announced by assistive tools.
void adlandir(QWidget* w, const char* nesne, const QString& ad)
{
    w->setObjectName(QString::fromLatin1(nesne));
    w->setAccessibleName(ad);
}

// "Tamam" accepts and "Vazgeç" rejects `dialog`.
QDialogButtonBox* tamamVazgec(QDialog* dialog)
{
    // Owned by `dialog`, so it goes away with it.
    auto* tuslar = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    tuslar->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Tamam"));
    tuslar->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Vazgeç"));
    adlandir(tuslar->button(QDialogButtonBox::Ok), "tamam", QStringLiteral("Tamam"));
    adlandir(tuslar->button(QDialogButtonBox::Cancel), "vazgec", QStringLiteral("Vazgeç"));
    QObject::connect(tuslar, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(tuslar, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return tuslar;
}

// "Satırı Düzenle": the code, the quantity and, when the code matched several stocks, the stock.
class TSatirDuzenle final : public QDialog
{
public:
    // `aday` is an index into the line's `adaylar`; -1 means no stock was picked, or the stock box
    // was disabled.
    struct Result
    {
        QString kod;
        int miktar = 1;
        int aday = -1;
    };
    // The stock box holds "(seçilmedi)" with data -1 first, then each candidate with its index as
    // data. Its items are therefore shifted by one from `adaylar`: `secilen` -1 selects item 0,
    // and `secilen` 2 selects item 3.
    TSatirDuzenle(QWidget* owner, const OnizlemeSatiri& satir) : QDialog(owner)
    {
        setWindowTitle(QStringLiteral("Satırı Düzenle"));
        auto* form = new QFormLayout(this);
        kod = new QLineEdit(satir.kaynak.kod, this);
        adlandir(kod, "kod", QStringLiteral("Kod"));
        miktar = new QSpinBox(this);
        miktar->setRange(1, kHizliEnCokAdet);
        // A line read with an error can carry a quantity outside 1..10000, for example 0. The spin
        // box then starts at the nearest bound.
        miktar->setValue(qBound(1, satir.kaynak.miktar, kHizliEnCokAdet));
        adlandir(miktar, "miktar", QStringLiteral("Miktar"));
        form->addRow(QStringLiteral("Kod:"), kod);
        form->addRow(QStringLiteral("Miktar:"), miktar);
        stok = new QComboBox(this);
        adlandir(stok, "stok", QStringLiteral("Stok"));
        stok->addItem(QStringLiteral("(seçilmedi)"), -1);
        for (int i = 0; i < satir.adaylar.size(); ++i) {
            const Aday& a = satir.adaylar[i];
            stok->addItem(QStringLiteral("%1 – %2 %3").arg(a.barkod, a.adi, a.marka).trimmed(), i);
        }
        stok->setCurrentIndex(satir.secilen + 1);
        // Disabled when there are no candidates, so `answer` reports -1.
        stok->setEnabled(!satir.adaylar.isEmpty());
        form->addRow(QStringLiteral("Stok:"), stok);
        // The original code, compared against on each edit: the stock box is enabled only while
        // the text equals it exactly, including after retyping it.
        m_kod = satir.kaynak.kod;
        form->addRow(tamamVazgec(this));
        // A changed code is searched again: the stock list no longer belongs to it.
        connect(kod, &QLineEdit::textChanged, this, [this](const QString& t) { stok->setEnabled(t == m_kod); });
        // Focus goes where a choice is still missing: the stock box when several stocks matched
        // and none is chosen, otherwise the quantity.
        if (satir.adaylar.size() > 1 && satir.secilen < 0)
            stok->setFocus();
        else
            miktar->setFocus();
    }
    std::optional<Result> answer() const
    {
        // The code comes back trimmed. The stock index is -1 whenever the box is disabled, so a
        // stale choice never travels with a changed code.
        return Result{kod->text().trimmed(), miktar->value(), stok->isEnabled() ? stok->currentData().toInt() : -1};
    }

    QLineEdit* kod;
    QSpinBox* miktar;
    QComboBox* stok;
    QString m_kod;
};

// Which columns hold the code and the quantity, asked once for a file without a header.
class TSutunSec final : public QDialog
{
public:
    using Result = Sutunlar;
    // Offers each column under its spreadsheet letter with up to three non-empty sample values
    // from `ornek`, each cut to 20 characters.
    TSutunSec(QWidget* owner, const OkumaSonucu& okunan) : QDialog(owner)
    {
        setWindowTitle(QStringLiteral("Sütunları Seçin"));
        auto* form = new QFormLayout(this);
        auto* aciklama = new QLabel(
            QStringLiteral("Dosyada başlık satırı yok. Kod ve miktar hangi sütunlarda?"), this);
        aciklama->setWordWrap(true);
        form->addRow(aciklama);
        kod = new QComboBox(this);
        adlandir(kod, "kodsutunu", QStringLiteral("Kod sütunu"));
        miktar = new QComboBox(this);
        adlandir(miktar, "miktarsutunu", QStringLiteral("Miktar sütunu"));
        miktar->addItem(QStringLiteral("(yok: her satır 1 adet)"), -1);
        for (int c = 0; c < okunan.sutunSayisi; ++c) {
            QStringList ornek;
            for (const HucreSatiri& r : okunan.ornek) {
                if (c < r.size() && !r[c].toString().trimmed().isEmpty())
                    ornek << r[c].toString().trimmed().left(20);
                if (ornek.size() == 3)
                    break;
            }
            QString harf;
            // Bijective base-26 letters. For c = 0, n = 1 gives "A". For c = 26, n = 27 gives 'A',
            // then n = 1 gives another 'A', so "AA".
            for (int n = c + 1; n > 0; n = (n - 1) / 26)
                harf.prepend(QChar(u'A' + (n - 1) % 26));
            const QString metin = QStringLiteral("%1: %2").arg(harf, ornek.join(QStringLiteral(", ")));
            kod->addItem(metin, c);
            miktar->addItem(metin, c);
        }
        // Index 0 is "(yok)", index 1 is column A and index 2 is column B. The default is
        // therefore code in A and quantity in B. With a single column, the count is 2, so index 1
        // (column A) is chosen.
        miktar->setCurrentIndex(qMin(2, miktar->count() - 1));
        form->addRow(QStringLiteral("Kod sütunu:"), kod);
        form->addRow(QStringLiteral("Miktar sütunu:"), miktar);
        form->addRow(tamamVazgec(this));
    }
    // The "(yok)" entry's data -1 becomes `Sutunlar::miktar` -1, meaning every line counts as 1.
    std::optional<Result> answer() const { return Sutunlar{kod->currentData().toInt(), miktar->currentData().toInt()}; }

    QComboBox* kod;
    QComboBox* miktar;
};

} // namespace

// `m_liste` is parented to the dialog and holds every line. Everything shown is rebuilt from its
// signals.
THizliSiparis::THizliSiparis(QWidget* owner, const ServerConnection& bagc, const TSonucBilgisi& bilgi, Acilis acilis)
    : QDialog(owner), m_acilis(std::move(acilis)), m_liste(new HizliSiparisListesi(bagc, bilgi, this))
{
    setObjectName(QStringLiteral("THizliSiparis"));
    setWindowTitle(QStringLiteral("Hızlı Sipariş"));
    setAccessibleName(QStringLiteral("Hızlı Sipariş"));
    auto* layout = new QVBoxLayout(this);

    auto* baslik = new QLabel(QStringLiteral("Kod ve miktar satırlarını yazın ya da yapıştırın (sekme, noktalı "
                                             "virgül, virgül veya boşlukla ayrılmış; miktar yoksa 1). "
                                             "Ctrl+Enter önizler; birden fazla stoka uyan satırda F4 "
                                             "stoğu seçtirir."),
                              this);
    baslik->setWordWrap(true);
    layout->addWidget(baslik);
    auto* ust = new QHBoxLayout;
    metinalani = new QPlainTextEdit(this);
    adlandir(metinalani, "metinalani", QStringLiteral("Kod ve miktar satırları"));
    metinalani->setPlaceholderText(QStringLiteral("FRN.10001;2\nFLT.10345\t5\n7701206343 1"));
    metinalani->setTabChangesFocus(true); // pasted tabs stay; the Tab key leaves the field
    metinalani->setMaximumHeight(110);
    // Watched for Ctrl+Enter, which previews.
    metinalani->installEventFilter(this);
    baslik->setBuddy(metinalani);
    ust->addWidget(metinalani, 1);
    auto* yan = new QVBoxLayout;
    onizletus = new QPushButton(QStringLiteral("Önizle"), this);
    adlandir(onizletus, "onizletus", QStringLiteral("Önizle"));
    onizletus->setAutoDefault(false);
    dosyatus = new QPushButton(QStringLiteral("Dosyadan Yükle"), this);
    adlandir(dosyatus, "dosyatus", QStringLiteral("Dosyadan Yükle"));
    dosyatus->setAutoDefault(false);
    yan->addWidget(onizletus);
    yan->addWidget(dosyatus);
    yan->addStretch(1);
    ust->addLayout(yan);
    layout->addLayout(ust);

    onizleme = new DataGrid(this);
    adlandir(onizleme, "onizleme", QStringLiteral("Hızlı sipariş önizlemesi"));
    onizleme->setColumns(onizlemeSutunlari());
    onizleme->setRowHeight(30);
    onizleme->setHeaderHeight(34);
    onizleme->setRowSelect(true);
    onizleme->setMultiSelect(true);
    onizleme->setFooterVisible(true);
    onizleme->setFooterItems({{QStringLiteral("KOD"), FooterKind::Count}, {QStringLiteral("MIKTAR"), FooterKind::Sum}});
    // Watched for the row keys and for resizes, which re-spread the column widths.
    onizleme->view()->installEventFilter(this);
    satirmenusu = new QMenu(this);
    adlandir(satirmenusu, "satirmenusu", QStringLiteral("Satır işlemleri"));
    // Adds a context-menu action with its shortcut. The same keys pressed in the grid view are
    // also handled in `eventFilter`.
    const auto menuye = [this](const QString& ad, const QKeySequence& tus, auto yap) {
        QAction* a = satirmenusu->addAction(ad);
        a->setShortcut(tus);
        connect(a, &QAction::triggered, this, yap);
    };
    menuye(QStringLiteral("Stok Seç"), QKeySequence(Qt::Key_F4), [this] { StokSeciciAc(onizleme->focusedRow()); });
    menuye(QStringLiteral("Satırı Düzenle"), QKeySequence(Qt::Key_F2), [this] { SatiriDuzenle(); });
    menuye(QStringLiteral("İşaretle / Kaldır"), QKeySequence(Qt::Key_Space), [this] {
        const int satir = onizleme->focusedRow();
        // Flips the mark of the focused line. `value` gives a default line for an index outside
        // the list.
        if (satir >= 0)
            m_liste->isaretle(satir, !m_liste->satirlar().value(satir).isaretli);
    });
    menuye(QStringLiteral("Satırı Sil"), QKeySequence(QKeySequence::Delete), [this] { SatirlariSil(); });
    onizleme->setPopupMenu(satirmenusu);
    // A click in the stock cell of a line with several stocks opens its drop-down.
    connect(onizleme->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex& hucre) {
        // Only the stock column opens the picker.
        if (hucre.column() != onizleme->columnOf(u"BARKOD"))
            return;
        const int satir = onizleme->focusedRow();
        const OnizlemeSatiri s = m_liste->satirlar().value(satir);
        // Opens when several stocks matched, or when there are candidates but none is chosen yet.
        if (s.adaylar.size() > 1 || (!s.adaylar.isEmpty() && !s.aday()))
            StokSeciciAc(satir);
    });
    connect(onizleme, &DataGrid::focusedRowChanged, this, [this](int satir) {
        // `m_seciciHucre` holds a shown row, so the focused line is mapped through `shownRowOf`
        // before comparing. Moving to any other row closes the picker.
        if (m_secici && m_seciciHucre.isValid() && onizleme->shownRowOf(satir) != m_seciciHucre.row())
            seciciyiKapat();
    });
    // Builds the table empty, so the grid has its columns before any read.
    tabloyuKur();
    layout->addWidget(onizleme, 1);

    auto* satirTuslari = new QHBoxLayout;
    duzenletus = new QPushButton(QStringLiteral("Satırı Düzenle"), this);
    adlandir(duzenletus, "duzenletus", QStringLiteral("Satırı Düzenle"));
    duzenletus->setAutoDefault(false);
    siltus = new QPushButton(QStringLiteral("Satırı Sil"), this);
    adlandir(siltus, "siltus", QStringLiteral("Satırı Sil"));
    siltus->setAutoDefault(false);
    ozet = new QLabel(this);
    adlandir(ozet, "ozet", QStringLiteral("Özet"));
    ozet->setWordWrap(true);
    satirTuslari->addWidget(duzenletus);
    satirTuslari->addWidget(siltus);
    satirTuslari->addWidget(ozet, 1);
    layout->addLayout(satirTuslari);

    auto* alt = new QHBoxLayout;
    ilerlemecubugu = new QProgressBar(this);
    adlandir(ilerlemecubugu, "ilerlemecubugu", QStringLiteral("Gönderim ilerlemesi"));
    ilerlemecubugu->setFormat(QStringLiteral("%v / %m"));
    ilerlemecubugu->setVisible(false);
    ekletus = new QPushButton(QStringLiteral("Sepete Ekle"), this);
    adlandir(ekletus, "ekletus", QStringLiteral("Sepete Ekle"));
    // Enter in the dialog adds to the basket. The other buttons have auto-default off so they
    // never take Enter.
    ekletus->setDefault(true);
    iptaltus = new QPushButton(QStringLiteral("İptal"), this);
    adlandir(iptaltus, "iptaltus", QStringLiteral("İptal"));
    iptaltus->setAutoDefault(false);
    kapattus = new QPushButton(QStringLiteral("Kapat"), this);
    adlandir(kapattus, "kapattus", QStringLiteral("Kapat"));
    kapattus->setAutoDefault(false);
    alt->addWidget(ilerlemecubugu, 1);
    alt->addStretch(0);
    alt->addWidget(ekletus);
    alt->addWidget(iptaltus);
    alt->addWidget(kapattus);
    layout->addLayout(alt);

    connect(onizletus, &QPushButton::clicked, this, &THizliSiparis::Onizle);
    connect(dosyatus, &QPushButton::clicked, this, &THizliSiparis::DosyadanYukle);
    connect(duzenletus, &QPushButton::clicked, this, &THizliSiparis::SatiriDuzenle);
    connect(siltus, &QPushButton::clicked, this, &THizliSiparis::SatirlariSil);
    connect(ekletus, &QPushButton::clicked, this, &THizliSiparis::SepeteEkle);
    connect(iptaltus, &QPushButton::clicked, this, &THizliSiparis::Iptal);
    connect(kapattus, &QPushButton::clicked, this, &QDialog::accept);
    // A double click on the check column toggles the mark; anywhere else it opens the line's edit
    // dialog.
    connect(onizleme, &DataGrid::rowDoubleClicked, this, [this](int row, const QString& field) {
        if (field.compare(u"SEC", Qt::CaseInsensitive) == 0)
            m_liste->isaretle(row, !m_liste->satirlar().value(row).isaretli);
        else
            SatiriDuzenle();
    });

    // The whole list changed, so the table is rebuilt and the summary rewritten at once.
    connect(m_liste, &HizliSiparisListesi::satirlarDegisti, this, [this] {
        tabloyuKur();
        ozetiYaz();
    });
    // The summary walks every line: written once per burst of changes, not once per line.
    m_ozetZamani = new QTimer(this);
    m_ozetZamani->setSingleShot(true);
    m_ozetZamani->setInterval(100);
    connect(m_ozetZamani, &QTimer::timeout, this, &THizliSiparis::ozetiYaz);
    // One line changed: only its row is rewritten. The single-shot timer is started only if idle,
    // so a burst of changes writes the summary once, about 100 ms after the first change.
    connect(m_liste, &HizliSiparisListesi::satirDegisti, this, [this](int satir) {
        satiriYaz(satir);
        if (!m_ozetZamani->isActive())
            m_ozetZamani->start();
    });
    connect(m_liste, &HizliSiparisListesi::cozumBitti, this, [this] {
        ozetiYaz();
        dugmeleriAyarla();
        Q_EMIT cozumBitti();
    });
    // Kept in `m_sonuc`, so the summary keeps showing the error after the message box closes.
    connect(m_liste, &HizliSiparisListesi::hata, this, [this](const QString& mesaj) {
        m_sonuc = mesaj;
        ozetiYaz();
        dugmeleriAyarla();
        ShowMessageDialog(mesaj, MsgKind::Error, mbOK);
    });
    connect(m_liste, &HizliSiparisListesi::ilerleme, this, [this](int biten, int toplam) {
        // A 0..0 range would turn the Qt progress bar into a busy indicator. `qMax` keeps at least
        // 0..1.
        ilerlemecubugu->setRange(0, qMax(1, toplam));
        ilerlemecubugu->setValue(biten);
        ilerlemecubugu->setVisible(true);
    });
    connect(m_liste, &HizliSiparisListesi::gonderimBitti, this, [this](int eklenen, int eklenemeyen, bool durduruldu) {
        // `m_eklenenToplam` adds up across every send made in this dialog. The basket is refreshed
        // only when at least one line went in.
        m_eklenenToplam += eklenen;
        m_sonuc = QStringLiteral("%1 satır sepete eklendi, %2 satır eklenemedi").arg(eklenen).arg(eklenemeyen);
        if (durduruldu)
            m_sonuc += QStringLiteral(" (durduruldu)");
        m_sonuc += u'.';
        ilerlemecubugu->setVisible(false);
        m_gonderimMesgul.end();
        ozetiYaz();
        if (eklenen > 0 && m_acilis.sepetYenile)
            m_acilis.sepetYenile();
        Q_EMIT gonderimBitti();
    });
    // While lines are read the reading and sending buttons wait; while they are sent everything but
    // "İptal" and the preview (to watch the lines' states) waits.
    m_okumaMesgul.setWidgets({onizletus, dosyatus, ekletus});
    m_gonderimMesgul.setWidgets({onizletus, dosyatus, ekletus, duzenletus, siltus, kapattus}, nullptr, false);
    // Default size only; the layouts take over from here.
    resize(1200, 680);
    dugmeleriAyarla();
}

THizliSiparis::~THizliSiparis() = default;

// Three ways in: the lines of an earlier order number read again, given text previewed at once, or
// an empty text field with the focus.
void THizliSiparis::prepare()
{
    if (m_acilis.siparisNo > 0) {
        m_sonuc = QStringLiteral("%1 numaralı siparişin satırları bugünkü fiyat ve durumlarıyla okunuyor…")
                      .arg(m_acilis.siparisNo);
        setWindowTitle(QStringLiteral("Hızlı Sipariş – Tekrar Sipariş (%1)").arg(m_acilis.siparisNo));
        m_liste->siparistenYukle(m_acilis.siparisNo);
        ozetiYaz();
        dugmeleriAyarla();
        onizleme->setFocus();
    } else if (!m_acilis.metin.trimmed().isEmpty()) {
        metinalani->setPlainText(m_acilis.metin);
        Onizle();
    } else {
        metinalani->setFocus();
    }
}

// The picker is closed first, since it lives in a cell of the rows about to be cleared. The grid
// is detached so it shows nothing while filling.
void THizliSiparis::tabloyuKur()
{
    seciciyiKapat();
    // Filled while the grid shows nothing, then bound once.
    onizleme->detach();
    // A table built on the worker is used only if its row count still matches the list; otherwise
    // it is dropped and filled here. `exchange` makes sure it is used at most once.
    std::optional<MemTable> hazir = std::exchange(m_hazirTablo, std::nullopt);
    if (hazir && hazir->rowCount() == m_liste->satirlar().size()) {
        // Built with the lines, off the UI thread.
        m_tablo = std::move(*hazir);
        // Bumping the generation turns any queued fill slice of an older build into a no-op.
        ++m_dolumNesli;
        tabloyuBagla();
        return;
    }
    // Columns are set up only on the first build; later builds keep them and clear the rows.
    if (m_tablo.columnCount() == 0) {
        m_tablo.setColumns(onizlemeSutunTanimlari());
        m_tablo.open();
    }
    m_tablo.clearRows();
    m_tablo.reserveRows(int(m_liste->satirlar().size()));
    tabloyuDoldur(++m_dolumNesli);
}

// `nesil` must equal `m_dolumNesli`. A rebuild started in between has already bumped it, and this
// slice returns.
void THizliSiparis::tabloyuDoldur(int nesil)
{
    // A long list is written a slice at a time between turns of the event loop, so the window keeps
    // answering; the grid is bound once, when every row is there. A line that changes meanwhile is
    // written as it is when its row comes.
    if (nesil != m_dolumNesli)
        return;
    constexpr qint64 kDilimMs = 8;
    QElapsedTimer sure;
    sure.start();
    const int n = int(m_liste->satirlar().size());
    while (m_tablo.rowCount() < n) {
        satiriYaz(m_tablo.appendRow());
        // The clock is read only every 64 rows (when `rowCount & 63` is 0). At row 64, 128 and so
        // on, once 8 ms have passed, the rest is queued for the next turn of the event loop.
        if ((m_tablo.rowCount() & 63) == 0 && sure.elapsed() >= kDilimMs) {
            QTimer::singleShot(0, this, [this, nesil] { tabloyuDoldur(nesil); });
            return;
        }
    }
    tabloyuBagla();
}

// `m_odakBekliyor` is set only by a finished read. Its first binding focuses row 0 when there is
// one and emits `onizlemeHazir` once; `exchange` clears the flag so later rebuilds do neither.
void THizliSiparis::tabloyuBagla()
{
    onizleme->attach(&m_tablo);
    if (m_odakBekliyor && m_tablo.rowCount() > 0) {
        onizleme->setFocus();
        onizleme->setFocusedRow(0);
    }
    if (std::exchange(m_odakBekliyor, false))
        Q_EMIT onizlemeHazir();
}

// True only once the grid is bound and every line of the list has its row.
bool THizliSiparis::tabloHazir() const
{
    return onizleme->isAttached() && m_tablo.rowCount() == m_liste->satirlar().size();
}

// An index outside the list is ignored.
void THizliSiparis::satiriYaz(int satir)
{
    if (satir >= 0 && satir < m_liste->satirlar().size())
        onizlemeSatiriniYaz(m_tablo, satir, m_liste->satirlar()[satir]);
}

QString THizliSiparis::sonucMetni() const
{
    return m_sonuc;
}

// `QMap` orders the counts by the `SatirDurumu` value. For example: "3 satır (A: 2, B: 1);
// gönderilecek: 2." While reading, the counts are replaced by "Okunuyor…". The last result or
// error is always appended.
void THizliSiparis::ozetiYaz()
{
    QMap<SatirDurumu, int> sayilar;
    for (const OnizlemeSatiri& s : m_liste->satirlar())
        ++sayilar[s.durum];
    QStringList parcalar;
    for (auto it = sayilar.cbegin(); it != sayilar.cend(); ++it)
        parcalar << QStringLiteral("%1: %2").arg(durumMetni(it.key()), sayiMetni(it.value()));
    QString metin = QStringLiteral("%1 satır").arg(sayiMetni(int(m_liste->satirlar().size())));
    if (!parcalar.isEmpty())
        metin += QStringLiteral(" (") + parcalar.join(QStringLiteral(", ")) + u')';
    metin += QStringLiteral("; gönderilecek: %1.").arg(sayiMetni(m_liste->gonderilebilir()));
    if (m_okumaMesgul.isBusy())
        metin = QStringLiteral("Okunuyor…");
    if (!m_sonuc.isEmpty())
        metin += u' ' + m_sonuc;
    ozet->setText(metin);
    dugmeleriAyarla();
}

// "İptal" is enabled only while sending. "Sepete Ekle" is enabled only when something can be sent
// and nothing is busy.
void THizliSiparis::dugmeleriAyarla()
{
    // While busy the busy state holds the buttons.
    iptaltus->setEnabled(m_gonderimMesgul.isBusy());
    if (m_okumaMesgul.isBusy() || m_gonderimMesgul.isBusy())
        return;
    ekletus->setEnabled(m_liste->gonderilebilir() > 0);
}

// What a read gives the dialog: the lines made ready and their preview table, both built on the
// worker; only their binding is left for the UI thread.
struct Onizlenen
{
    OkumaSonucu okunan; // its lines moved into `hazir`
    // The lines prepared by `satirlariHazirla` for `m_liste->yukle`.
    HazirSatirlar hazir;
    // The preview rows built from those lines, bound by `tabloyuKur` when the counts still match.
    MemTable tablo;
};

namespace {

// Runs on the worker. Only the lines are moved into a fresh `OkumaSonucu` for preparing. The
// error, the column flags and the sample rows stay in `okunan` for the UI thread. When the read
// failed, `hazir` and `tablo` stay default-built.
Onizlenen onizlemeHazirla(OkumaSonucu okunan)
{
    Onizlenen o;
    if (okunan.hata.isEmpty()) {
        OkumaSonucu satirlar;
        satirlar.satirlar = std::exchange(okunan.satirlar, {});
        o.hazir = satirlariHazirla(std::move(satirlar));
        o.tablo = onizlemeTablosuKur(o.hazir.satirlar);
    }
    o.okunan = std::move(okunan);
    return o;
}

} // namespace

// The reading busy state ends first, whatever the outcome. A failed read only warns and leaves the
// current lines as they are.
void THizliSiparis::okunanGoster(Onizlenen& onizlenen)
{
    m_okumaMesgul.end();
    if (!onizlenen.okunan.hata.isEmpty()) {
        m_sonuc.clear();
        ozetiYaz();
        ShowMessageDialog(onizlenen.okunan.hata, MsgKind::Warning, mbOK);
        return;
    }
    m_sonuc.clear();
    m_odakBekliyor = true;
    // Kept for `tabloyuKur`, which binds it instead of filling row by row when its row count
    // matches the list.
    m_hazirTablo = std::move(onizlenen.tablo);
    m_liste->yukle(std::move(onizlenen.hazir));
}

// Does nothing while reading or sending. The text is copied into the worker lambda, so later edits
// in the field do not reach the read.
void THizliSiparis::Onizle()
{
    if (m_okumaMesgul.isBusy() || m_gonderimMesgul.isBusy())
        return;
    const QString metin = metinalani->toPlainText();
    if (metin.trimmed().isEmpty()) {
        ShowMessageDialog(QStringLiteral("Önce kod ve miktar satırlarını yazın ya da yapıştırın."), MsgKind::Warning,
                          mbOK);
        metinalani->setFocus();
        return;
    }
    m_okumaMesgul.begin();
    ozetiYaz();
    runInBackground<Onizlenen>(this, [metin] { return onizlemeHazirla(metniOku(metin)); },
                               [this](Onizlenen& o) { okunanGoster(o); });
}

void THizliSiparis::DosyadanYukle()
{
    if (m_okumaMesgul.isBusy() || m_gonderimMesgul.isBusy())
        return;
    // Filters are written as "label|patterns" pairs; "Tümü|*" lets any file through, since the
    // reader decides by content.
    const QString yol = FileDialog::getOpenFileName(this, QStringLiteral("Dosyadan Yükle"), QString(),
                                                    QStringLiteral("Excel veya CSV|*.xlsx *.xls *.csv *.txt|Tümü|*"));
    if (!yol.isEmpty())
        DosyaOku(yol);
}

// `begin` refuses a second read while one runs. When the file has no header and more than two
// columns, and no columns were given, the busy state ends, the columns are asked, and the chosen
// ones are used to read the same file again. That second read carries the columns, so it never
// asks twice.
void THizliSiparis::DosyaOku(const QString& yol, std::optional<Sutunlar> sutunlar)
{
    if (m_gonderimMesgul.isBusy() || !m_okumaMesgul.begin())
        return;
    ozetiYaz();
    runInBackground<Onizlenen>(
        this, [yol, sutunlar] { return onizlemeHazirla(dosyayiOku(yol, sutunlar)); },
        [this, yol, sutunlar](Onizlenen& o) {
            if (o.okunan.sutunSorulmali && !sutunlar) {
                m_okumaMesgul.end();
                ozetiYaz();
                if (const auto secilen = openDialog<TSutunSec>(this, o.okunan))
                    DosyaOku(yol, *secilen);
                return;
            }
            okunanGoster(o);
        });
}

// The progress bar starts at 0 of the sendable count before `gonder`.
void THizliSiparis::SepeteEkle()
{
    if (m_okumaMesgul.isBusy() || m_gonderimMesgul.isBusy())
        return;
    if (m_liste->gonderilebilir() == 0) {
        ShowMessageDialog(QStringLiteral("Sepete eklenecek işaretli ve bulunmuş satır yok."), MsgKind::Warning, mbOK);
        return;
    }
    m_sonuc.clear();
    ilerlemecubugu->setRange(0, m_liste->gonderilebilir());
    ilerlemecubugu->setValue(0);
    ilerlemecubugu->setVisible(true);
    m_gonderimMesgul.begin();
    m_liste->gonder();
    // If `gonder` did not start a send, the busy state and the bar end here, since no
    // `gonderimBitti` is awaited.
    if (!m_liste->gonderiyor()) {
        ilerlemecubugu->setVisible(false);
        m_gonderimMesgul.end();
    }
    dugmeleriAyarla();
    // Focus moves to "İptal" so a running send can be stopped from the keyboard.
    if (iptaltus->isEnabled())
        iptaltus->setFocus();
}

// Escape while sending stops the send and keeps the dialog open.
void THizliSiparis::reject()
{
    if (m_liste->gonderiyor()) {
        Iptal();
        return;
    }
    QDialog::reject();
}

void THizliSiparis::Iptal()
{
    m_liste->durdur();
}

// Does nothing while sending, for no focused line, or for a line already in the basket.
void THizliSiparis::SatiriDuzenle()
{
    const int satir = onizleme->focusedRow();
    if (satir < 0 || satir >= m_liste->satirlar().size() || m_liste->gonderiyor())
        return;
    // Copied, so it stays valid while the modal dialog runs its event loop.
    const OnizlemeSatiri s = m_liste->satirlar()[satir];
    if (s.durum == SatirDurumu::Eklendi)
        return;
    const auto cevap = openDialog<TSatirDuzenle>(this, s);
    if (!cevap)
        return;
    // A changed code is searched again, so any stock choice is dropped; the quantity is applied as
    // well when it changed.
    if (cevap->kod != s.kaynak.kod) {
        m_liste->kodDegistir(satir, cevap->kod);
        if (cevap->miktar != s.kaynak.miktar)
            m_liste->miktarDegistir(satir, cevap->miktar);
        return;
    }
    if (cevap->aday >= 0 && cevap->aday != s.secilen)
        m_liste->adaySec(satir, cevap->aday);
    // A line whose source was not valid gets its quantity set even when the number is unchanged.
    if (cevap->miktar != s.kaynak.miktar || !s.kaynak.gecerli())
        m_liste->miktarDegistir(satir, cevap->miktar);
}

// Returns false and opens nothing in any of these cases: the index is out of range, a send is
// running, the line has no candidates, it is already added, there is no BARKOD column, or the row
// is not shown.
bool THizliSiparis::StokSeciciAc(int satir)
{
    if (satir < 0 || satir >= m_liste->satirlar().size() || m_liste->gonderiyor())
        return false;
    const OnizlemeSatiri& s = m_liste->satirlar()[satir];
    const int sutun = onizleme->columnOf(u"BARKOD");
    if (s.adaylar.isEmpty() || s.durum == SatirDurumu::Eklendi || sutun < 0 || onizleme->shownRowOf(satir) < 0)
        return false;
    seciciyiKapat();
    onizleme->setFocusedRow(satir);
    QTableView* view = onizleme->view();
    const QModelIndex hucre = view->model()->index(onizleme->shownRowOf(satir), sutun);
    // No parent: `setIndexWidget` puts it on the view, and setting that cell's widget to null
    // deletes it.
    auto* secici = new QComboBox;
    secici->setObjectName(QStringLiteral("stoksecici"));
    secici->setAccessibleName(QStringLiteral("Stok seçimi"));
    secici->setAccessibleDescription(QStringLiteral("%1 kodu için uyan stoklar").arg(s.kaynak.kod));
    // The "(seçin)" entry exists only while no stock is chosen. `findData(secilen)` then lands on
    // it for -1, or on the candidate whose index is `secilen`.
    if (!s.aday())
        secici->addItem(QStringLiteral("(seçin)"), -1);
    for (int i = 0; i < s.adaylar.size(); ++i) {
        const Aday& a = s.adaylar[i];
        secici->addItem(QStringLiteral("%1 – %2 %3").arg(a.barkod, a.adi, a.marka).trimmed(), i);
    }
    secici->setCurrentIndex(secici->findData(s.secilen));
    // The list is as wide as its texts, not as the cell.
    secici->view()->setMinimumWidth(qMin(view->viewport()->width(), secici->view()->sizeHintForColumn(0) + 30));
    view->setIndexWidget(hucre, secici);
    m_secici = secici;
    m_seciciHucre = hucre;
    // The change of choice counts however it came (mouse, keys, assistive tools); picking in the
    // list closes the drop-down and gives the focus back to the grid.
    connect(secici, &QComboBox::currentIndexChanged, this, [this, satir, secici](int i) {
        // The placeholder (-1) and re-picking the current stock are ignored.
        const int aday = secici->itemData(i).toInt();
        if (aday >= 0 && aday != m_liste->satirlar().value(satir).secilen)
            m_liste->adaySec(satir, aday);
    });
    // Queued: the combo is closed, and so deleted, only after it has finished handling its own
    // `activated` signal.
    connect(secici, &QComboBox::activated, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                seciciyiKapat();
                onizleme->setFocus();
            },
            Qt::QueuedConnection);
    });
    secici->installEventFilter(this);
    secici->setFocus();
    // The drop-down list opens only when the dialog is shown.
    if (isVisible())
        secici->showPopup();
    return true;
}

// Null when no picker is open, since `m_secici` is a guarded pointer.
QComboBox* THizliSiparis::stokSecici() const
{
    return m_secici.data();
}

// With its cell still valid, the view removes and deletes the widget. If the cell is gone, it is
// deleted later instead. Both fields are then reset, so calling this again is harmless.
void THizliSiparis::seciciyiKapat()
{
    if (m_secici && m_seciciHucre.isValid())
        onizleme->view()->setIndexWidget(m_seciciHucre, nullptr);
    else if (m_secici)
        m_secici->deleteLater();
    m_secici.clear();
    m_seciciHucre = QPersistentModelIndex();
}

// Deletes the selected rows; with no selection, the focused row. With neither, nothing happens.
void THizliSiparis::SatirlariSil()
{
    QList<int> satirlar = onizleme->selectedRows();
    if (satirlar.isEmpty() && onizleme->focusedRow() >= 0)
        satirlar << onizleme->focusedRow();
    if (!satirlar.isEmpty())
        m_liste->sil(satirlar);
}

bool THizliSiparis::eventFilter(QObject* watched, QEvent* event)
{
    if (m_secici && watched == m_secici) {
        // The row's keys (Space, Delete, F2, F4) belong to the drop-down while it has the focus.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // Escape and Enter (its list closed; the choice is already made) leave it for the grid; Enter
        // does not send from here.
        const int tus = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
        // The picker closes and the grid takes the focus. The key is consumed, so Enter here never
        // reaches the basket.
        if (tus == Qt::Key_Escape || tus == Qt::Key_Return || tus == Qt::Key_Enter) {
            seciciyiKapat();
            onizleme->setFocus();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Column widths are spread by weight over the view's new width, less a scroll bar and 10
    // pixels.
    if (watched == onizleme->view() && event->type() == QEvent::Resize)
        onizleme->applyWeightLayout(DataGrid::scrollBarExtent() + 10);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Enter with Ctrl previews; a plain Enter still breaks the line in the text field.
        if (watched == metinalani && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            Onizle();
            return true;
        }
        if (watched == onizleme->view()) {
            // Space with no modifier toggles the mark; with a modifier it goes on to the view, for
            // selection.
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
                const int satir = onizleme->focusedRow();
                if (satir >= 0)
                    m_liste->isaretle(satir, !m_liste->satirlar().value(satir).isaretli);
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                SatirlariSil();
                return true;
            }
            if (key->key() == Qt::Key_F2) {
                SatiriDuzenle();
                return true;
            }
            // Alt+Down opens the picker, as it opens a combo box.
            if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
                StokSeciciAc(onizleme->focusedRow());
                return true;
            }
            // A plain Enter in the grid sends the marked lines, the same as "Sepete Ekle".
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
                SepeteEkle();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kestrova
