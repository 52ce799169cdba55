/*
 * Shows one account's open balance lines in a grid bound to `bakiyesepet`, which `BakiyeAlalim`
 * fills from a background `BakiyelerVer` call; each load recomputes the totals, shows the footer
 * and lays the grid out again. Focus changes go through `SatirDegisti` to `DipAl`, which fetches
 * the focused order's footer one call at a time using three order ids: wanted, in flight and
 * shown. The popup's delete, balance and price actions read the focused line through
 * `odaktakiSatir`, send a background call and reload the list. `m_busy` keeps list loads and
 * deletes from overlapping. A file-local object registers the opener on the host.
 */
#include "catalogue/Tbakiyesiparisler.h"

#include "catalogue/SiparisOzeti.h"
#include "catalogue/Tbakiyedegistir.h"
#include "catalogue/Tfiyatdegistir.h"
#include "common/MessageDialog.h"
#include "common/TableHelpers.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/ColumnRules.h"
#include "screen/Dialogs.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The shared order-line columns in their balance view come first, then the status picture and the
// hidden keys that `odaktakiSatir` and `SatirDegisti` read from the focused row. The four withheld
// columns are exactly the ones `customerChoiceRules` names.
QList<GridColumn> balanceColumns()
{
    QList<GridColumn> c = siparisSatiriKolonlari(SatirGorunumu::Bakiye);
    c += {
        GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status),
        GridColumn::number(SatirKolon::SIRANO).hidden(),
        GridColumn::number(SatirKolon::STOK_STOKNO).hidden(),
        GridColumn::number(SatirKolon::STOKHAR_NO).hidden(),
        GridColumn::number(SatirKolon::IDNO).hidden(),
        GridColumn::text(u"ACIKLAMA", u"Açıklama").hidden(),
        GridColumn::text(u"MARKA", u"Marka").hidden(),
        GridColumn::text(u"MODEL", u"Model").hidden(),
        GridColumn::number(u"ILKFIYAT", u"İlk Fiyat").withheld(),
        GridColumn::number(u"ELDEKI", u"Eldeki").withheld(),
        GridColumn::text(u"ANAGRUP", u"Ana Grup").hidden(),
        GridColumn::text(u"OZELKOD", u"Tedarikçi").hidden(),
        GridColumn::number(u"ALINANSIPARIS", kAlinanSiparisCaption).withheld(),
        GridColumn::number(u"VERILENSIPARIS", kVerilenSiparisCaption).withheld(),
    };
    c += gizliKolonlar(
        {"SIPARISNO",    "TARIH",    "AKTAR",   "STOKNO",    "OEMNO",  "INDIRIMORANI2", "INDIRIMORANI3",
         "INDIRIMTUTAR", "KUR",      "KURTL",   "VERENIDNO", "SAAT",   "TESLIMID",      "KARGOID",
         "VERENSIRANO",  "CARIKOD",  "CARIADI", "OEM1",      "OEM2",   "OEM3",          "OEM4",
         "URETICIKODU",  "DIGERADI", "DPKOD",   "PKOD",      "TESLIM", "KARGO"});
    return c;
}

// The customer selection shows what a representative needs to judge another account's balances.
const ColumnRules& customerChoiceRules()
{
    // Built once on first use. `ILKFIYAT` is tied to the kinds for which `mayRepriceBalances`
    // holds, and the other three to every kind.
    static constexpr AccountKinds everyone = AccountKinds::all();
    static const ColumnRules rules{
        {QStringLiteral("ILKFIYAT"), AccountKinds::where(mayRepriceBalances), {}, WidthRule::Any},
        {QStringLiteral("ELDEKI"), everyone, {}, WidthRule::Any},
        {QStringLiteral("ALINANSIPARIS"), everyone, {}, WidthRule::Any},
        {QStringLiteral("VERILENSIPARIS"), everyone, {}, WidthRule::Any},
    };
    return rules;
}

// The reserve given to `applyWeightLayout`, and only when the host is wide.
constexpr int kLayoutReserve = 30;

} // namespace

const QList<GridColumn>& Tbakiyesiparisler::kolonlar()
{
    // Built once, so `setColumns` and `applyAccountKind` in the constructor both get the same list
    // object.
    static const QList<GridColumn> columns = balanceColumns();
    return columns;
}

const ColumnRules& Tbakiyesiparisler::kurallar(BakiyeAcan acan)
{
    // Only the customer-selection opener gets its own rules; every other `BakiyeAcan` value uses
    // `balanceRules`.
    return acan == BakiyeAcan::CariSecimi ? customerChoiceRules() : balanceRules();
}

Tbakiyesiparisler::Tbakiyesiparisler(QWidget* owner, ScreenHost& host, ServerConnection& bagim,
                                     const TSonucBilgisi& bilgi, BakiyeAcan acan)
    : QDialog(owner), m_host(host), m_bagim(bagim), m_bilgi(bilgi)
{
    setObjectName(QStringLiteral("bakiyesiparisler"));
    setWindowTitle(QStringLiteral("Bakiye Siparişler"));
    // The kind is worked out once. It decides the column rules, and whether the price action and
    // its separator show.
    const AccountKind kind = accountKindOf(m_bilgi.MusteriTipi());
    auto* layout = new QVBoxLayout(this);

    cxGrid2 = new DataGrid(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setAccessibleName(QStringLiteral("Bakiye Siparişler"));
    cxGrid2->setColumns(kolonlar());
    cxGrid2->setRowHeight(40);
    cxGrid2->setFooterItems(siparisSatiriAltBilgisi());
    // The grid reads the table in place. The destructor detaches it, because `bakiyesepet` as a
    // member is destroyed before the base `QWidget` destructor deletes the child grid.
    cxGrid2->attach(&bakiyesepet);
    // Runs after `setColumns`, on the same `kolonlar()` list.
    kurallar(acan).applyAccountKind(*cxGrid2, kolonlar(), kind);
    // The filter turns each grid resize into a `GridDuzenle`.
    cxGrid2->installEventFilter(this);
    layout->addWidget(cxGrid2, 1);

    lejant = new DurumAciklamasi(this);
    layout->addWidget(lejant);
    dip = new SiparisDipPaneli(this);
    layout->addWidget(dip);

    layout->addLayout(tusSirasi(this, excelkaydet, "excelkaydet", QStringLiteral("Excel Kaydet"), kapat,
                                "kapat", QStringLiteral("Kapat")));
    connect(excelkaydet, &QPushButton::clicked, this, &Tbakiyesiparisler::ExcelKaydetClick);
    connect(kapat, &QPushButton::clicked, this, &QDialog::close);
    kapat->setDefault(true); // Enter closes, as Escape does

    popup = new QMenu(this);
    BakiyeyiSil1 = popup->addAction(QStringLiteral("Bakiyeyi Sil"));
    popup->addSeparator();
    BakiyeDegistir1 = popup->addAction(QStringLiteral("Bakiye Değiştir"));
    // The separator is kept so it can be hidden together with the price action, and no separator
    // is left at the end of the menu.
    QAction* priceSeparator = popup->addSeparator();
    FiyatDegistir1 = popup->addAction(QStringLiteral("Fiyat Değiştir"));
    BakiyeyiSil1->setShortcut(Qt::Key_Delete);
    BakiyeDegistir1->setShortcut(Qt::Key_F2);
    FiyatDegistir1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    // `FiyatDegistirClick` also refuses any kind other than 2 by itself.
    FiyatDegistir1->setVisible(mayRepriceBalances(kind));
    priceSeparator->setVisible(mayRepriceBalances(kind));
    cxGrid2->setPopupMenu(popup);
    connect(BakiyeyiSil1, &QAction::triggered, this, &Tbakiyesiparisler::BakiyeyiSilClick);
    connect(BakiyeDegistir1, &QAction::triggered, this, &Tbakiyesiparisler::BakiyeDegistirClick);
    connect(FiyatDegistir1, &QAction::triggered, this, &Tbakiyesiparisler::FiyatDegistirClick);

    // Each focus move asks for the new line's order footer.
    connect(cxGrid2, &DataGrid::focusedRowChanged, this, &Tbakiyesiparisler::SatirDegisti);
    connect(&m_host, &ScreenHost::widthClassChanged, this, &Tbakiyesiparisler::GridDuzenle);
    // These are the widgets that `m_busy` covers while a call of the dialog is out.
    m_busy.setWidgets({cxGrid2, excelkaydet});
}

Tbakiyesiparisler::~Tbakiyesiparisler()
{
    cxGrid2->detach();
}

void Tbakiyesiparisler::prepare()
{
    // The load is asynchronous, so the dialog is placed and shown before the list arrives.
    BakiyeAlalim();
    Goster();
}

bool Tbakiyesiparisler::BakiyeAlalim(std::function<void()> sonra)
{
    // When a call is already out, `sonra` is dropped without running.
    if (!m_busy.begin())
        return false;
    callInBackground<MemTable>(
        this, m_bagim, Connect::OpenOnce,
        [carino = m_bilgi.CARINO()](TServerMethods1Client& c, MemTable& out) {
            return c.BakiyelerVer(carino, out);
        },
        [this, sonra = std::move(sonra)](CallOutcome<MemTable>& outcome) {
            // Busy ends before anything else, so a reload started from `sonra` or from focus
            // handling is not refused.
            m_busy.end();
            // Set on every outcome. A failed load clears it even though the old rows stay on
            // screen.
            m_yuklendi = outcome.succeeded();
            if (!outcome.connected) {
                errorBox(connectionFailureText());
            } else if (!outcome.ok) {
                errorBox(outcome.error);
            } else {
                FormatFloatFields(outcome.value);
                // The bound table is replaced between `beginUpdate` and `endUpdate`. If focus then
                // lands on the same order as before, the cleared shown id makes `DipAl` fetch its
                // footer again.
                cxGrid2->beginUpdate();
                // A new list: the focused line's footer is fetched again.
                m_gosterilenIdno = -1;
                bakiyesepet = std::move(outcome.value);
                cxGrid2->endUpdate();
                dip->ToplamGoster(SiparisToplamHesapla(bakiyesepet));
                // Shows the footer held in `asagi` until the refetched one arrives.
                DipGoster();
                GridDuzenle();
            }
            if (sonra)
                sonra();
        });
    return true;
}

void Tbakiyesiparisler::DipGoster()
{
    // `asagi` goes through `SaticiNotuKurali` for the account kind each time, before the panel
    // gets it.
    SaticiNotuKurali(asagi, accountKindOf(m_bilgi.MusteriTipi()));
    dip->DipGoster(asagi);
}

void Tbakiyesiparisler::SatirDegisti(int row)
{
    const int c = bakiyesepet.columnIndex(SatirKolon::IDNO);
    // The id is -1 when no row has focus or the table has no `IDNO` column, and `DipAl` does
    // nothing for -1.
    m_istenenIdno = row >= 0 && c >= 0 ? int(bakiyesepet.intAt(row, c)) : -1;
    DipAl();
}

// One footer call at a time, for the order of the line the focus rests on: focus changes while a call
// is under way only move the target, and an answer for an order no longer focused is dropped.
void Tbakiyesiparisler::DipAl()
{
    // If a call is in flight, its answer calls `DipAl` again. Example: focus moves A→B→C while A's
    // footer is on its way. The wanted id is now C, so A's answer is dropped, C is fetched next,
    // and B is never asked for.
    if (m_yoldakiIdno >= 0 || m_istenenIdno < 0 || m_istenenIdno == m_gosterilenIdno)
        return;
    const int idno = m_istenenIdno;
    m_yoldakiIdno = idno;
    // Counted when started, and read through `dipCagrilari()`.
    ++m_dipCagrilari;
    callInBackground<TSiparisDipAyrinti>(
        this, m_bagim, Connect::OpenOnce,
        [idno](TServerMethods1Client& c) { return c.SiparisAytintisiDip(0, idno); },
        [this, idno](CallOutcome<TSiparisDipAyrinti>& outcome) {
            // Cleared first, so the `DipAl` at the end can start the next call.
            m_yoldakiIdno = -1;
            if (idno == m_istenenIdno) {
                // A failure keeps the footer as it was; the same order is not asked again until the
                // focus moves to another one.
                m_gosterilenIdno = idno;
                if (outcome.succeeded()) {
                    asagi = outcome.value;
                    DipGoster();
                } else {
                    errorBox(outcome.connected ? outcome.error : connectionFailureText());
                }
            }
            // Runs after every answer. If the answer matched, shown equals wanted and it returns
            // at once.
            DipAl();
        });
}

Tbakiyesiparisler::Satir Tbakiyesiparisler::odaktakiSatir() const
{
    // A missing or null value reads as 0.
    auto number = [this](QStringView field) { return cxGrid2->focusedValue(field).toDouble(); };
    Satir s;
    s.stokno = cxGrid2->focusedValue(SatirKolon::STOK_STOKNO).toInt();
    s.sirano = cxGrid2->focusedValue(SatirKolon::SIRANO).toInt();
    s.stokhar = cxGrid2->focusedValue(SatirKolon::STOKHAR_NO).toInt();
    s.miktar = number(SatirKolon::MIKTAR);
    s.kalan = number(SatirKolon::KALAN);
    s.birimfiyat = number(SatirKolon::BIRIMFIYAT);
    s.indirim = number(SatirKolon::INDIRIMORANI1);
    const QVariant kdv = cxGrid2->focusedValue(SatirKolon::KDV);
    // A line with no VAT value, or a null one, gets the price dialog's default rate.
    s.kdv = kdv.isValid() && !kdv.isNull() ? kdv.toDouble() : Tfiyatdegistir::kVarsayilanKdv;
    s.barkod = cxGrid2->focusedValue(SatirKolon::BARKOD).toString();
    return s;
}

bool Tbakiyesiparisler::DegisiklikKabul(const CallOutcome<qint32>& outcome, const QString& refusal)
{
    // Static, so the send lambdas can call it without `this`. A return of true is the only result
    // that lets the dialog finish.
    if (!outcome.connected) {
        errorBox(connectionFailureText());
        return false;
    }
    if (!outcome.ok) {
        errorBox(outcome.error);
        return false;
    }
    // 0: the server looked at the change and did not make it.
    if (outcome.value != 1) {
        warnBox(refusal);
        return false;
    }
    return true;
}

void Tbakiyesiparisler::DegisiklikSonucu(const CallOutcome<qint32>& outcome, const QString& success)
{
    // No reload when the server was never reached, so the list stays as it was.
    if (!outcome.connected) {
        errorBox(connectionFailureText());
        return;
    }
    // The list shows the server's state whatever the answer was; what the answer was is said after.
    BakiyeAlalim([ok = outcome.ok, error = outcome.error, success] {
        if (!ok)
            errorBox(error);
        else if (!success.isEmpty())
            infoBox(success);
    });
}

void Tbakiyesiparisler::BakiyeyiSilClick()
{
    // Any answer but "Yes" leaves the line alone; "No" is the default button.
    if (m_busy.isBusy() || cxGrid2->focusedRow() < 0)
        return;
    if (ShowMessageDialog(QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?"), MsgKind::Question,
                          mbYesNo, 0, MsgButton::No) != mrYes)
        return;
    // The focused line is read only after confirmation, at the moment of sending.
    const Satir s = odaktakiSatir();
    if (!m_busy.begin())
        return;
    callInBackground<qint32>(
        this, m_bagim, Connect::OpenOnce,
        [k = m_bilgi, s](TServerMethods1Client& c) {
            return c.BakiyeDuzenle(k, s.stokno, s.sirano, s.stokhar, s.miktar, s.kalan, s.barkod);
        },
        [this](CallOutcome<qint32>& outcome) {
            // Busy ends before `DegisiklikSonucu`, so its reload can begin.
            m_busy.end();
            DegisiklikSonucu(outcome, QString());
        });
}

void Tbakiyesiparisler::BakiyeDegistirClick()
{
    const int row = cxGrid2->focusedRow();
    if (m_busy.isBusy() || row < 0)
        return;
    if (!questionBox(QStringLiteral("Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?")))
        return;
    const Satir s = odaktakiSatir();
    // Sent from the open dialog: a refused balance leaves it open with the number typed.
    auto gonder = [this, s](QObject* sahip, int bakiye, Tbakiyedegistir::Bitti bitti) {
        callInBackground<qint32>(
            sahip, m_bagim, Connect::OpenOnce,
            [k = m_bilgi, s, bakiye](TServerMethods1Client& c) {
                // The new balance fills both quantity arguments.
                return c.BakiyeDegistir(k, s.stokno, s.sirano, s.stokhar, bakiye, bakiye, s.barkod);
            },
            [bitti = std::move(bitti)](CallOutcome<qint32>& outcome) {
                bitti(DegisiklikKabul(outcome, QStringLiteral("Bakiye Değiştirilemedi !\r\n"
                                                              "Yeni bakiye teslim edilmemiş miktarı aşamaz.")));
            });
    };
    // When no answer comes back, the method returns without reloading. Otherwise the list is
    // reloaded and the message shown after the reload.
    if (!openDialog<Tbakiyedegistir>(this, bakiyesepet, row, m_bilgi.MusteriTipi(), gonder))
        return;
    BakiyeAlalim([] { infoBox(QStringLiteral("Bakiye Değiştirildi !")); });
}

void Tbakiyesiparisler::FiyatDegistirClick()
{
    // The kind check repeats the action's visibility rule, so a direct call for any kind other
    // than 2 does nothing.
    if (m_busy.isBusy() || m_bilgi.MusteriTipi() != 2 || cxGrid2->focusedRow() < 0)
        return;
    const Satir s = odaktakiSatir();
    auto gonder = [this, s](QObject* sahip, const Tfiyatdegistir::Result& fiyat, Tfiyatdegistir::Bitti bitti) {
        callInBackground<qint32>(
            sahip, m_bagim, Connect::OpenOnce,
            [k = m_bilgi, s, fiyat](TServerMethods1Client& c) {
                // Sends 0 in the first key's place and the line's quantity twice, with the typed
                // price and rate.
                return c.BakiyeFiyatDegistir(k, 0, s.sirano, s.stokhar, s.miktar, s.miktar, s.barkod,
                                             fiyat.fiyat, fiyat.iskonto);
            },
            [bitti = std::move(bitti)](CallOutcome<qint32>& outcome) {
                bitti(DegisiklikKabul(outcome, QStringLiteral("Fiyat Değiştirilemedi !\r\n"
                                                              "Fiyat sıfırdan küçük, indirim oranı 0 ile 100 "
                                                              "dışında olamaz.")));
            });
    };
    // The dialog starts from the focused line's price, discount and VAT rate.
    if (!openDialog<Tfiyatdegistir>(this, s.birimfiyat, s.indirim, s.kdv, gonder))
        return;
    BakiyeAlalim([] { infoBox(QStringLiteral("Fiyat Değiştirildi !")); });
}

void Tbakiyesiparisler::ExcelKaydetClick()
{
    ExcelKaydet(*cxGrid2);
}

void Tbakiyesiparisler::Goster()
{
    DialoguYerlestir(this);
}

bool Tbakiyesiparisler::eventFilter(QObject* watched, QEvent* event)
{
    // Only the grid's resizes are handled. The event still goes on to the base class.
    if (watched == cxGrid2 && event->type() == QEvent::Resize)
        GridDuzenle();
    return QDialog::eventFilter(watched, event);
}

// Wide windows share the grid's width by the columns' weights; narrow ones fit the columns to their
// contents.
void Tbakiyesiparisler::GridDuzenle()
{
    // Called on grid resize, on width-class changes and after each load.
    if (m_host.isWide())
        cxGrid2->applyWeightLayout(kLayoutReserve);
    else
        cxGrid2->bestFit();
}

void BakiyeSiparisleriAc(ScreenHost& host, QWidget* owner, const TSonucBilgisi& bilgi, BakiyeAcan acan)
{
    // The dialog uses the host's own connection.
    openDialog<Tbakiyesiparisler>(owner, host, host.bagc(), bilgi, acan);
}

namespace {

class BakiyeSiparisleri final : public QObject
{
public:
    // As a child of the host it is deleted with the host, which keeps the captured `host`
    // reference valid for as long as the provider can be called.
    explicit BakiyeSiparisleri(ScreenHost& host) : QObject(&host)
    {
        host.BakiyeSiparisleriAc.provide(
            [&host](QWidget* owner, const TSonucBilgisi& bilgi, BakiyeAcan acan) {
                BakiyeSiparisleriAc(host, owner, bilgi, acan);
            });
    }
};

} // namespace

void createBakiyeSiparisleri(ScreenHost& host)
{
    // Ownership goes to the host through the parent; no pointer is kept.
    new BakiyeSiparisleri(host);
}

} // namespace kestrova
