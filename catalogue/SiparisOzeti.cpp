/*
 * Builds the pieces that the order screens share: the column lists and grid footer for order
 * lines, a two-button row and its Değiştir/Vazgeç form for dialogs, the rule for who keeps the
 * seller's note, the order footer panel, the status legend, the Excel save and the dialog
 * placement. SiparisDipPaneli is filled in two steps: DipGoster writes the order details and both
 * messages, and ToplamGoster writes the five totals. The seller's note reaches the panel only
 * through alaninNotu, after SaticiNotuKurali has cleared it for accounts that may not see it.
 */
#include "catalogue/SiparisOzeti.h"

#include "common/NumberFormat.h"
#include "model/MemTable.h"
#include "screen/AppSupport.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridPictures.h"

#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrova {

// Each field becomes a hidden text column, in the order given; an empty list gives no columns.
QList<GridColumn> gizliKolonlar(std::initializer_list<const char*> fields)
{
    QList<GridColumn> columns;
    for (const char* field : fields)
        columns.append(GridColumn::text(QString::fromLatin1(field)).hidden());
    return columns;
}

// The Bakiye view renames the barcode and finish code captions to "Stok Kod" and "Kod" and drops
// OEMNO, so its columns after FINISHKOD sit one place earlier than in other views. The code
// columns take weight 2 and the description takes 3.
QList<GridColumn> siparisSatiriKolonlari(SatirGorunumu gorunum)
{
    const bool bakiye = gorunum == SatirGorunumu::Bakiye;
    QList<GridColumn> c{
        GridColumn::text(u"VERILISTARIHI", u"Sipariş Tarihi"),
        GridColumn::text(SatirKolon::BARKOD, bakiye ? u"Stok Kod" : u"Barkod", 2),
        GridColumn::text(u"FINISHKOD", bakiye ? u"Kod" : u"FinishKod", 2),
    };
    if (!bakiye)
        c.append(GridColumn::text(u"OEMNO", u"OEMNo", 2));
    c += {
        GridColumn::text(u"STOKADI", u"Stok Açıklama", 3),
        GridColumn::number(SatirKolon::MIKTAR, u"Miktar"),
        GridColumn::number(SatirKolon::BIRIMFIYAT, u"Birim Fiyat"),
        GridColumn::number(SatirKolon::TUTAR, u"Tutar"),
        GridColumn::number(SatirKolon::INDIRIMORANI1, u"İn.Oranı%"),
        GridColumn::number(u"NETBIRIMFIYAT", u"Net Fiyat"),
        GridColumn::number(SatirKolon::KDV),
        GridColumn::number(SatirKolon::VERGITUTARI, u"Vergi Tutarı"),
        GridColumn::number(SatirKolon::NETTUTAR, u"Net Tutar"),
        GridColumn::text(u"VEREN", u"Veren"),
        GridColumn::number(u"TESLIMEDILEN", u"Teslim Edilen"),
        GridColumn::number(SatirKolon::KALAN, u"Kalan Bakiye"),
    };
    return c;
}

// Both buttons are created on parent and handed back through the reference arguments. The stretch
// pushes them to opposite ends of the row. With auto-default off, a button that gets focus does
// not become the default.
QHBoxLayout* tusSirasi(QWidget* parent, QPushButton*& left, const char* leftName, const QString& leftText,
                       QPushButton*& right, const char* rightName, const QString& rightText)
{
    auto* row = new QHBoxLayout;
    left = new QPushButton(leftText, parent);
    left->setObjectName(QString::fromLatin1(leftName));
    right = new QPushButton(rightText, parent);
    right->setObjectName(QString::fromLatin1(rightName));
    for (QPushButton* b : {left, right})
        b->setAutoDefault(false);
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    return row;
}

// Değiştir accepts the dialog and Vazgeç rejects it. Değiştir is the default, so Enter accepts.
QHBoxLayout* degistirVazgec(QDialog* dialog, QPushButton*& degistir, QPushButton*& vazgec)
{
    QHBoxLayout* row = tusSirasi(dialog, degistir, "degistir", QStringLiteral("Değiştir"), vazgec, "vazgec",
                                 QStringLiteral("Vazgeç"));
    QObject::connect(degistir, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(vazgec, &QPushButton::clicked, dialog, &QDialog::reject);
    degistir->setDefault(true);
    return row;
}

// Counts the lines through their order date and sums MIKTAR and KALAN.
QList<FooterItem> siparisSatiriAltBilgisi()
{
    return {
        {QStringLiteral("VERILISTARIHI"), FooterKind::Count, {}},
        {QStringLiteral("MIKTAR"), FooterKind::Sum, {}},
        {QStringLiteral("KALAN"), FooterKind::Sum, {}},
    };
}

bool saticiNotuGorur(AccountKind kind)
{
    return isRepresentative(kind);
}

// The note is cleared in dip itself for kinds that isRepresentative rejects, so every later
// display of dip shows no seller's note.
void SaticiNotuKurali(TSiparisDipAyrinti& dip, AccountKind kind)
{
    if (!saticiNotuGorur(kind))
        dip.setSaticiNotu(QString());
}

// A blank or whitespace-only seller's note gives BizimMesaj unchanged. Otherwise the lines are
// joined with LF. For example, message "A" and note "B" give "A", the dashed rule, "Satıcı Notu:",
// "B". An empty message starts the text at the rule.
QString alaninNotu(const TSiparisDipAyrinti& dip)
{
    QString text = dip.BizimMesaj();
    if (dip.SaticiNotu().trimmed().isEmpty())
        return text;
    QStringList lines;
    if (!text.isEmpty())
        lines << text;
    lines << QStringLiteral("----------------------") << QStringLiteral("Satıcı Notu:") << dip.SaticiNotu();
    return lines.join(u'\n');
}

namespace {

// Read-only value labels that the mouse can select, so their text can be copied, and that are
// centred vertically whatever the horizontal alignment.
QLabel* valueLabel(QWidget* parent, const char* name, Qt::Alignment align = Qt::AlignLeft)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(align | Qt::AlignVCenter);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// A read-only memo capped at 96 pixels, so the footer stays low. Its accessible name carries the
// title of its group box.
QPlainTextEdit* memo(QWidget* parent, const char* name, const QString& title)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setAccessibleName(title);
    m->setMaximumHeight(96);
    return m;
}

} // namespace

SiparisDipPaneli::SiparisDipPaneli(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The grid above takes the height; the footer keeps what its texts need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // Four boxes sit side by side. The details and the two messages take stretch 2 each and the
    // totals take 1.
    auto* bilgiler = new QGroupBox(QStringLiteral("Sipariş Bilgileri"), this);
    auto* form = new QFormLayout(bilgiler);
    durumu = valueLabel(bilgiler, "durumu");
    teslimcinsi = valueLabel(bilgiler, "teslimcinsi");
    kargocinsi = valueLabel(bilgiler, "kargocinsi");
    kargo = valueLabel(bilgiler, "kargo");
    veren = valueLabel(bilgiler, "veren");
    form->addRow(QStringLiteral("Sipariş Durumu:"), durumu);
    form->addRow(QStringLiteral("Teslim Cinsi:"), teslimcinsi);
    form->addRow(QStringLiteral("Kargo Cinsi:"), kargocinsi);
    form->addRow(QStringLiteral("Kargo:"), kargo);
    form->addRow(QStringLiteral("Veren:"), veren);
    row->addWidget(bilgiler, 2);

    auto* mesaj = new QGroupBox(QStringLiteral("Mesajınız:"), this);
    sizinmesaj = memo(mesaj, "sizinmesaj", QStringLiteral("Mesajınız:"));
    (new QVBoxLayout(mesaj))->addWidget(sizinmesaj);
    row->addWidget(mesaj, 2);

    auto* not_ = new QGroupBox(QStringLiteral("Siparişi Alanın Notu:"), this);
    bizimmesaj = memo(not_, "bizimmesaj", QStringLiteral("Siparişi Alanın Notu:"));
    (new QVBoxLayout(not_))->addWidget(bizimmesaj);
    row->addWidget(not_, 2);

    auto* tutar = new QGroupBox(QStringLiteral("Tutar"), this);
    auto* totals = new QFormLayout(tutar);
    aratoplaml = valueLabel(tutar, "aratoplaml", Qt::AlignRight);
    indiriml = valueLabel(tutar, "indiriml", Qt::AlignRight);
    nettutarl = valueLabel(tutar, "nettutarl", Qt::AlignRight);
    vergil = valueLabel(tutar, "vergil", Qt::AlignRight);
    geneltoplaml = valueLabel(tutar, "geneltoplaml", Qt::AlignRight);
    // The caption is a label of its own so that it can be bold, like the value beside it.
    auto* genelCaption = new QLabel(QStringLiteral("Genel Toplam:"), tutar);
    QFont bold = geneltoplaml->font();
    bold.setBold(true);
    geneltoplaml->setFont(bold);
    genelCaption->setFont(bold);
    totals->addRow(QStringLiteral("Toplam:"), aratoplaml);
    totals->addRow(QStringLiteral("İndirim Toplam:"), indiriml);
    totals->addRow(QStringLiteral("Ara Toplam:"), nettutarl);
    totals->addRow(QStringLiteral("Vergi:"), vergil);
    totals->addRow(genelCaption, geneltoplaml);
    row->addWidget(tutar, 1);

    // Starts from default-constructed totals, so the labels show formatted values instead of being
    // blank before the first order is shown.
    ToplamGoster({});
}

// Overwrites every label and both memos on each call. Nothing from the previous order stays.
void SiparisDipPaneli::DipGoster(const TSiparisDipAyrinti& dip)
{
    durumu->setText(dip.Durumu());
    teslimcinsi->setText(dip.TeslimCinsi());
    kargocinsi->setText(dip.KargoCinsi());
    kargo->setText(dip.Kargo());
    veren->setText(dip.Veren());
    sizinmesaj->setPlainText(dip.SizinMesaj());
    bizimmesaj->setPlainText(alaninNotu(dip));
}

void SiparisDipPaneli::ToplamGoster(const SiparisToplami& t)
{
    // The labels are passed in the order of the rows: Toplam, İndirim Toplam, Ara Toplam, Vergi,
    // Genel Toplam.
    ToplamlariYaz({aratoplaml, indiriml, nettutarl, vergil, geneltoplaml}, t, kTotalFormat);
}

DurumAciklamasi::DurumAciklamasi(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("durumaciklamasi"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    row->addWidget(new QLabel(QStringLiteral("Durum Açıklaması:    "), this));
    // Each value picks its picture from the Status set. The legend shows 5 before 4, and 0 last.
    // The padded text is shown as written, and its trimmed form becomes the picture's accessible
    // name.
    const struct
    {
        int value;
        const char16_t* text;
    } items[] = {
        {1, u" Stok mevcut  "},      {2, u" Telefon Açınız  "}, {3, u" Yolda  "},
        {5, u" Tedarik Sürecinde "}, {4, u" Özel Sipariş  "},   {0, u" Yok  "},
    };
    // Draws the 24×24 pictures at the widget's device pixel ratio, so they stay sharp on
    // high-density screens.
    const qreal ratio = devicePixelRatioF();
    for (const auto& item : items) {
        auto* picture = new QLabel(this);
        picture->setPixmap(gridPicture(PictureSet::Status, item.value, QSize(24, 24), ratio));
        picture->setAccessibleName(QString::fromUtf16(item.text).trimmed());
        row->addWidget(picture);
        row->addWidget(new QLabel(QString::fromUtf16(item.text), this));
    }
    row->addStretch(1);
}

// A message box appears only when the save fails and reports an error text. A failure with an
// empty text stays silent.
void ExcelKaydet(DataGrid& grid)
{
    QString error;
    if (!grid.saveToExcel(&error) && !error.isEmpty())
        errorBox(error);
}

// Uses the dialog's screen, or else the primary one. With no screen at all, the geometry is left
// as it is. The dialog is inset 50 pixels from the top and left, with its width 100 pixels and its
// height 150 pixels smaller than the screen. For example, 1920×1080 at the origin gives 1820×930
// at (50, 50).
void DialoguYerlestir(QWidget* dialog)
{
    const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    dialog->setGeometry(s.left() + 50, s.top() + 50, s.width() - 100, s.height() - 150);
}

} // namespace kestrova
