/*
 * Edits a unit price and a discount rate as text. `okunanTutar` reads the text back, accepting
 * malformed input and giving 0 for anything unreadable. On every key release in either field,
 * `eventFilter` calls `FiyatKeyUp`, which previews the net and VAT-inclusive prices through
 * `hesapla`. Accept and reject go through `m_gonderim`, which gets the typed `Result`. `answer()`
 * reads the same fields again, and only once the dialog has been accepted.
 */
#include "catalogue/Tfiyatdegistir.h"

#include "catalogue/SiparisOzeti.h"
#include "common/NumberFormat.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace kestrova {

namespace {

// The cap is applied while typing, in the `textEdited` handler.
constexpr double kEnYuksekIskonto = 100;

QLineEdit* amountField(QWidget* parent, const char* name, const QString& title, double value)
{
    auto* e = new QLineEdit(formatFloat(kLiraFormat, value), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(title);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

double Tfiyatdegistir::okunanTutar(const QString& text)
{
    // The parse follows the default `QLocale`, so which separator counts as decimal depends on it.
    const QLocale locale;
    QString plain = text;
    plain.remove(QStringLiteral("TL"));
    plain.remove(locale.groupSeparator());
    plain = plain.trimmed();
    bool ok = false;
    const double value = locale.toDouble(plain, &ok);
    // Unreadable text, infinity and NaN all become 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

Tfiyatdegistir::Onizleme Tfiyatdegistir::hesapla(double a, double b, double kdvoran)
{
    // A rate of 0 or below leaves the price unchanged. Example: a=200, b=10 gives net 200 −
    // 10·200/100 = 180; at 18% VAT, 180·1.18 = 212.4.
    const double net = b > 0 ? a - b * a / 100 : a;
    return {formatFloat(kTotalFormat, net), formatFloat(kTotalFormat, net * (1 + kdvoran / 100))};
}

Tfiyatdegistir::Tfiyatdegistir(QWidget* owner, double fiyat, double iskonto, double kdvoran, Gonder gonder)
    : QDialog(owner), m_kdvoran(kdvoran), m_gonderim(*this, std::move(gonder))
{
    setObjectName(QStringLiteral("fiyatdegistir"));
    setWindowTitle(QStringLiteral("Fiyat Değiştir"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    _fiyat = amountField(this, "_fiyat", QStringLiteral("Fiyat"), fiyat);
    _iskonto = amountField(this, "_iskonto", QStringLiteral("İndirim Oranı %"), iskonto);
    // Nothing is computed before the first key: both show their caption until then.
    LBLNET = new QLabel(QStringLiteral("Net Fiyat:"), this);
    LBLNET->setObjectName(QStringLiteral("LBLNET"));
    LABELKDV = new QLabel(QStringLiteral("Net Fiyat:"), this);
    LABELKDV->setObjectName(QStringLiteral("LABELKDV"));
    form->addRow(QStringLiteral("Fiyat:"), _fiyat);
    form->addRow(QStringLiteral("İndirim Oranı %:"), _iskonto);
    form->addRow(QStringLiteral("Net Fiyat:"), LBLNET);
    form->addRow(QStringLiteral("KDV Dahil Fiyat:"), LABELKDV);

    layout->addLayout(degistirVazgec(this, degistir, vazgec));
    // These are the widgets `m_gonderim` covers while a send is out.
    m_gonderim.setWidgets({_fiyat, _iskonto, degistir, vazgec});

    // The rate cannot go above 100.
    connect(_iskonto, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Example: typing "150" is replaced by "100". `setText` does not emit `textEdited`, so the
        // handler does not run again.
        if (okunanTutar(text) > kEnYuksekIskonto)
            _iskonto->setText(QLocale().toString(kEnYuksekIskonto, 'f', 0));
    });
    for (QLineEdit* e : {_fiyat, _iskonto}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this,
                [e] { e->setText(formatFloat(kLiraFormat, okunanTutar(e->text()))); });
    }
}

bool Tfiyatdegistir::eventFilter(QObject* watched, QEvent* event)
{
    // Key releases only trigger the preview; they are not consumed.
    if ((watched == _fiyat || watched == _iskonto) && event->type() == QEvent::KeyRelease)
        FiyatKeyUp();
    return QDialog::eventFilter(watched, event);
}

void Tfiyatdegistir::FiyatKeyUp()
{
    const Onizleme o = hesapla(okunanTutar(_fiyat->text()), okunanTutar(_iskonto->text()), m_kdvoran);
    LBLNET->setText(o.net);
    LABELKDV->setText(o.kdvDahil);
}

void Tfiyatdegistir::accept()
{
    // Sending, and whether the dialog closes, are left to `m_gonderim`.
    m_gonderim.accept(okunan());
}

void Tfiyatdegistir::reject()
{
    m_gonderim.reject();
}

std::optional<Tfiyatdegistir::Result> Tfiyatdegistir::answer() const
{
    // Anything but `Accepted` gives no answer, even if the fields hold values.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return okunan();
}

Tfiyatdegistir::Result Tfiyatdegistir::okunan() const
{
    return Result{okunanTutar(_fiyat->text()), okunanTutar(_iskonto->text())};
}

} // namespace kestrova
