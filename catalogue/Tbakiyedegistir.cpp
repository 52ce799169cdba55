/*
 * Shows one order line's details and lets the user set its new open balance. The constructor reads
 * the row's cells by column name and shows empty text or 0 for a missing column or an out-of-range
 * row, then fills a form that ends in a spin box. Enter in the spin box and the buttons lead to
 * accept or reject, which hand over to m_gonderim. answer() reports the spin box value only when
 * the dialog's result is Accepted.
 */
#include "catalogue/Tbakiyedegistir.h"

#include "catalogue/SiparisOzeti.h"
#include "common/NumberFormat.h"
#include "model/MemTable.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestrova {

namespace {

QString textOf(const MemTable& t, int row, QStringView field)
{
    const int c = t.columnIndex(field);
    return c < 0 || row < 0 || row >= t.rowCount() ? QString() : t.textAt(row, c);
}

double numberOf(const MemTable& t, int row, QStringView field)
{
    const int c = t.columnIndex(field);
    return c < 0 || row < 0 || row >= t.rowCount() ? 0.0 : t.doubleAt(row, c);
}

// The cell as the grid shows it: the column's number format where it has one.
QString displayOf(const MemTable& t, int row, QStringView field)
{
    const int c = t.columnIndex(field);
    if (c < 0 || row < 0 || row >= t.rowCount() || t.isNull(row, c))
        return QString();
    if (isNumericType(t.columnType(c)) && !t.displayFormat(c).isEmpty())
        return formatFloat(t.displayFormat(c), t.doubleAt(row, c));
    return t.textAt(row, c);
}

QLabel* fact(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

QString Tbakiyedegistir::duzSayi(double value)
{
    // Written under the default locale with no group separators and with the fewest digits that
    // still read back exactly, so 1500 shows as "1500" and 2.5 shows with a single decimal.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

Tbakiyedegistir::Tbakiyedegistir(QWidget* owner, const MemTable& satirlar, int row, int musteriTipi,
                                 Gonder gonder)
    : QDialog(owner, Qt::Tool), m_gonderim(*this, std::move(gonder))
{
    setObjectName(QStringLiteral("bakiyedegistir"));
    setWindowTitle(QStringLiteral("Bakiye Değiştir"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    barkod = fact(this, "barkod", textOf(satirlar, row, u"BARKOD"));
    aciklama = fact(this, "aciklama", textOf(satirlar, row, u"ACIKLAMA"));
    finishkod = fact(this, "finishkod", textOf(satirlar, row, u"FINISHKOD"));
    marka = fact(this, "marka", textOf(satirlar, row, u"MARKA"));
    model = fact(this, "model", textOf(satirlar, row, u"MODEL"));
    alinan = fact(this, "alinan", duzSayi(numberOf(satirlar, row, u"MIKTAR")));
    teslimedilen = fact(this, "teslimedilen", duzSayi(numberOf(satirlar, row, u"TESLIMEDILEN")));
    // The quantity on hand uses the column's display format, unlike the other amounts, which go
    // through duzSayi.
    elimizde = fact(this, "elimizde", displayOf(satirlar, row, u"ELDEKI"));
    eskibakiye = fact(this, "eskibakiye", duzSayi(numberOf(satirlar, row, u"KALAN")));
    // Dealers do not see the quantity on hand.
    elimizde->setVisible(musteriTipi != 0);

    adet = new QSpinBox(this);
    adet->setObjectName(QStringLiteral("adet"));
    adet->setAccessibleName(QStringLiteral("Yeni bakiye"));
    // The range is set before the value, so the starting balance is clamped: KALAN 0 opens as 1,
    // KALAN 1500 opens as 1000, and 2.5 rounds to 3.
    adet->setRange(1, 1000);
    // The change starts from what is open now.
    adet->setValue(qRound(numberOf(satirlar, row, u"KALAN")));

    form->addRow(QStringLiteral("Barkod:"), barkod);
    form->addRow(QStringLiteral("Açıklama:"), aciklama);
    form->addRow(QStringLiteral("Finish Kod:"), finishkod);
    form->addRow(QStringLiteral("Marka:"), marka);
    form->addRow(QStringLiteral("Model:"), model);
    form->addRow(QStringLiteral("Alınan sipariş:"), alinan);
    form->addRow(QStringLiteral("Teslim Edilen:"), teslimedilen);
    form->addRow(QStringLiteral("Elimizde:"), elimizde);
    form->addRow(QStringLiteral("Eski bakiye:"), eskibakiye);
    form->addRow(QStringLiteral("Yeni bakiye:"), adet);

    layout->addLayout(degistirVazgec(this, degistir, vazgec));
    adet->installEventFilter(this);
    adet->setFocus();
    // This call comes after the button row is built, so the spin box and both buttons are handed
    // over together.
    m_gonderim.setWidgets({adet, degistir, vazgec});
}

bool Tbakiyedegistir::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the field confirms a usable balance.
    if (watched == adet && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // interpretText commits text that is still being typed, so Enter uses the number shown
            // on screen. The key is consumed either way and does not reach the dialog.
            adet->interpretText();
            if (adet->value() > 0)
                accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tbakiyedegistir::accept()
{
    // The same commit is needed when a button confirms. The committed value then goes to
    // m_gonderim.
    adet->interpretText();
    m_gonderim.accept(adet->value());
}

void Tbakiyedegistir::reject()
{
    // Closing or cancelling is routed through m_gonderim as well.
    m_gonderim.reject();
}

std::optional<Tbakiyedegistir::Result> Tbakiyedegistir::answer() const
{
    // Any result other than Accepted, such as a cancelled dialog, gives no answer.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return adet->value();
}

} // namespace kestrova
