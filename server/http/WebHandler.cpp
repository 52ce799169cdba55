/*
 * Serves the plain web pages beside the DataSnap interface: a card payment form and its POST, the
 * receipt PDF, a setup download and the update package files. handle splits the target with
 * splitTarget, lowercases the joined path and picks the page. takePayment checks the form fields
 * with parseAmount, validCardNumber and validExpiry, then requires a live DataSnap session whose
 * caller acts for the account, and records the payment with an hourly limit and a receipt hand-out
 * bound to that session id. receipt later gives the PDF only to the same session with the token
 * the payment answer linked.
 */
#include "server/http/WebHandler.h"

#include "server/http/DataSnapHandler.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

namespace kestrova::server {

namespace {

// Wraps `body` in a fixed HTML document; only the title is escaped here, the body goes in as
// given, so callers escape any text they put into it.
HttpResponse page(int status, const QString& title, const QString& body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = (QStringLiteral("<!DOCTYPE html><html lang=\"tr\"><head><meta charset=\"utf-8\"><title>") +
              title.toHtmlEscaped() +
              QStringLiteral(
                  "</title><style>body{font-family:Tahoma,Arial,sans-serif;background:#f4f4f6;margin:0}"
                  "header{background:#ff8000;color:#fff;padding:14px 24px;font-size:22px;font-weight:bold}"
                  "main{max-width:520px;margin:24px auto;background:#fff;padding:24px;border-radius:6px;"
                  "box-shadow:0 1px 4px #0002}label{display:block;margin-top:12px;font-weight:bold}"
                  "input{width:100%;padding:8px;font-size:16px;box-sizing:border-box}"
                  "button{margin-top:18px;width:100%;padding:10px;background:#ff8000;color:#fff;border:0;"
                  "font-size:18px;border-radius:4px}.hata{color:#c00}.tamam{color:#070}"
                  "table{width:100%;border-collapse:collapse}td{padding:4px 0}</style></head><body>"
                  "<header>Kestrova Online Ödeme</header><main>") +
              body + QStringLiteral("</main></body></html>"))
                 .toUtf8();
    return r;
}

// Turkish number format with two decimals, e.g. 1234.5 gives "1.234,50".
QString money(double v)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(v, 'f', 2);
}

// Parses a form-urlencoded body: pairs split on '&', a pair without '=' or with an empty name is
// skipped, and for a repeated name the later value replaces the earlier one in the map.
QMap<QString, QString> formFields(const QByteArray& body)
{
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0)
            continue;
        QByteArray value = pair.mid(eq + 1);
        // '+' becomes a space before percent-decoding, so an encoded "%2B" still decodes to '+'.
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)).trimmed());
    }
    return fields;
}

} // namespace

// Exactly sixteen ASCII digits that pass the Luhn check: counting from the rightmost digit, every
// second one is doubled, less 9 when above 9. For "4111111111111111" the eight undoubled ones give
// 8, seven doubled ones 14 and the doubled 4 gives 8, 30 in all, which divides by 10.
bool WebHandler::validCardNumber(const QString& digits)
{
    static const QRegularExpression sixteen(QStringLiteral("^[0-9]{16}$"));
    if (!sixteen.match(digits).hasMatch())
        return false;
    int sum = 0;
    for (int i = 0; i < 16; ++i) {
        int d = digits[15 - i].digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

// Takes "MM/YY" with the year as 2000+YY; a card is still valid throughout its stated month, so a
// card marked with today's month and year passes and one marked with the month before fails.
bool WebHandler::validExpiry(const QString& mmyy, const QDate& today)
{
    static const QRegularExpression form(QStringLiteral("^(0[1-9]|1[0-2])/([0-9]{2})$"));
    const auto m = form.match(mmyy);
    if (!m.hasMatch())
        return false;
    const int month = m.captured(1).toInt();
    const int year = 2000 + m.captured(2).toInt();
    return year > today.year() || (year == today.year() && month >= today.month());
}

// Accepts plain digits or groups of three split by '.', then an optional ',' or '.' with one or
// two decimals. "1.234,5" has its last separator at 5 with one digit after it, so the whole part
// "1.234" loses its dot and gives 1234.5; in "1.234" three digits follow the dot, so it is a group
// mark and the value is 1234.
std::optional<double> WebHandler::parseAmount(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,3}(\\.[0-9]{3})*|[0-9]+)([,.][0-9]{1,2})?$"));
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    QString normal = t;
    const qsizetype sep = std::max(normal.lastIndexOf(u','), normal.lastIndexOf(u'.'));
    // The last separator followed by one or two digits is the decimal point; the others group thousands.
    if (sep >= 0 && normal.size() - sep - 1 <= 2) {
        QString whole = normal.left(sep);
        whole.remove(u'.');
        normal = whole + u'.' + normal.mid(sep + 1);
    } else {
        normal.remove(u'.');
    }
    bool ok = false;
    const double v = normal.toDouble(&ok);
    // Anything outside the range from just above 0 up to 1000000 is refused.
    if (!ok || v <= 0 || v > 1000000)
        return std::nullopt;
    return v;
}

HttpResponse WebHandler::handle(const HttpRequest& request)
{
    QList<QByteArray> segments;
    QByteArray query;
    splitTarget(request.target, segments, query);
    // The path is compared in lower case, still percent-encoded; the query keeps its case.
    const QString path = QString::fromUtf8(segments.join('/')).toLower();
    if (path == QLatin1String("onlineodeme.aspx")) {
        if (request.method == "POST")
            return takePayment(request);
        bool ok = false;
        // A missing or non-numeric carinosu fails toInt and gets 400 rather than a form.
        const int carino = queryValue(query, "carinosu").toInt(&ok);
        if (!ok)
            return page(400, QStringLiteral("Hata"),
                        QStringLiteral("<p class=\"hata\">Cari numarası geçersiz.</p>"));
        return paymentForm(carino, {});
    }
    if (path == QLatin1String("sanalposmakbuz.pdf"))
        return receipt(request, queryValue(query, "belirtec"));
    // The setup file is read whole into memory on each request; an empty m_setupFile or an
    // unreadable file both give 404.
    if (path == QLatin1String("exe/kestrovasetup.exe")) {
        QFile file(m_setupFile);
        if (m_setupFile.isEmpty() || !file.open(QIODevice::ReadOnly))
            return page(404, QStringLiteral("Bulunamadı"),
                        QStringLiteral("<p class=\"hata\">Kurulum dosyası yok.</p>"));
        HttpResponse r;
        r.contentType = "application/octet-stream";
        r.body = file.readAll();
        r.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                   QByteArray("attachment; filename=\"KestrovaSetup.exe\"")));
        return r;
    }
    // Every deb/ path goes to setupPackage, which answers 404 for names it does not know.
    if (path.startsWith(QLatin1String("deb/")))
        return setupPackage(path);
    return page(404, QStringLiteral("Bulunamadı"), QStringLiteral("<p class=\"hata\">Sayfa bulunamadı.</p>"));
}

// Serves only a package that passed isDebian() when it was described; the .sha256 body follows the
// "sum, two spaces, name" layout that sha256sum -c reads.
HttpResponse WebHandler::setupPackage(const QString& path) const
{
    if (!m_package.isDebian())
        return page(404, QStringLiteral("Bulunamadı"),
                    QStringLiteral("<p class=\"hata\">Güncelleme paketi yok.</p>"));
    HttpResponse r;
    r.contentType = "text/plain; charset=utf-8";
    if (path == QLatin1String("deb/kestrova.deb.sha256")) {
        r.body = m_package.sha256 + "  kestrova.deb\n";
        return r;
    }
    if (path == QLatin1String("deb/kestrova.deb.version")) {
        r.body = m_package.version.toUtf8() + '\n';
        return r;
    }
    if (path == QLatin1String("deb/kestrova.deb")) {
        // The bytes as they are on disk now: a file damaged since the start no longer matches the sum.
        QFile file(m_package.file);
        if (!file.open(QIODevice::ReadOnly))
            return page(404, QStringLiteral("Bulunamadı"),
                        QStringLiteral("<p class=\"hata\">Güncelleme paketi okunamadı.</p>"));
        r.contentType = "application/vnd.debian.binary-package";
        r.body = file.readAll();
        r.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                   QByteArray("attachment; filename=\"kestrova.deb\"")));
        return r;
    }
    return page(404, QStringLiteral("Bulunamadı"), QStringLiteral("<p class=\"hata\">Sayfa bulunamadı.</p>"));
}

// Every input or permission error shows this form again with status 200 and its message escaped;
// carino is an int, so only digits go into the page and the hidden field.
HttpResponse WebHandler::paymentForm(int carino, const QString& message)
{
    // The page is open to anyone who knows an account number, so it shows none of the account's data:
    // only the form that pays into that number.
    QString body = QStringLiteral("<h2>Online Ödeme</h2><table><tr><td>Cari No:</td><td>%1</td></tr></table>")
                       .arg(carino);
    if (!message.isEmpty())
        body += QStringLiteral("<p class=\"hata\">") + message.toHtmlEscaped() + QStringLiteral("</p>");
    body += QStringLiteral(
                "<form method=\"post\" action=\"/onlineodeme.aspx\">"
                "<input type=\"hidden\" name=\"carinosu\" value=\"%1\">"
                "<label>Ödenecek Tutar (TL)</label><input name=\"tutar\" required inputmode=\"decimal\">"
                "<label>Kart Üzerindeki İsim</label><input name=\"kartsahibi\" required maxlength=\"60\">"
                "<label>Kart Numarası</label><input name=\"kartno\" required inputmode=\"numeric\" "
                "maxlength=\"19\">"
                "<label>Son Kullanma (AA/YY)</label><input name=\"skt\" required maxlength=\"5\" "
                "placeholder=\"12/28\">"
                "<label>CVV</label><input name=\"cvv\" required inputmode=\"numeric\" maxlength=\"3\">"
                "<button type=\"submit\">Ödeme Yap</button></form>")
                .arg(carino);
    return page(200, QStringLiteral("Online Ödeme"), body);
}

HttpResponse WebHandler::takePayment(const HttpRequest& request)
{
    const auto fields = formFields(request.body);
    bool ok = false;
    const int carino = fields.value(QStringLiteral("carinosu")).toInt(&ok);
    if (!ok)
        return page(400, QStringLiteral("Hata"),
                    QStringLiteral("<p class=\"hata\">Cari numarası geçersiz.</p>"));
    const QString holder = fields.value(QStringLiteral("kartsahibi"));
    QString number = fields.value(QStringLiteral("kartno"));
    // Spaces and dashes are dropped, so a number typed in four groups with separators still
    // reaches the sixteen-digit check; the form's maxlength of 19 leaves room for three of them.
    number.remove(u' ').remove(u'-');
    const auto amount = parseAmount(fields.value(QStringLiteral("tutar")));
    static const QRegularExpression cvv(QStringLiteral("^[0-9]{3}$"));
    // The checks run in this order and the first that fails gives its message; the session check
    // comes only after the input is well formed.
    if (!amount)
        return paymentForm(carino, QStringLiteral("Tutar geçersiz."));
    if (holder.isEmpty() || holder.size() > 60)
        return paymentForm(carino, QStringLiteral("Kart üzerindeki isim gerekli."));
    if (!validCardNumber(number))
        return paymentForm(carino, QStringLiteral("Kart numarası geçersiz."));
    if (!validExpiry(fields.value(QStringLiteral("skt")), QDate::currentDate()))
        return paymentForm(carino, QStringLiteral("Son kullanma tarihi geçersiz."));
    if (!cvv.match(fields.value(QStringLiteral("cvv"))).hasMatch())
        return paymentForm(carino, QStringLiteral("CVV geçersiz."));
    // Only the program's own session, signed in for the account, pays into it. Everyone else gets
    // the same answer whatever the number, so that the page tells nobody which accounts exist.
    const QByteArray session = DataSnapHandler::sessionId(request);
    // Without m_sessions no caller is ever found, so every payment is refused with the same
    // message.
    const std::optional<Caller> caller = m_sessions ? m_sessions->sessionOf(request) : std::nullopt;
    if (!caller || !m_methods.actsFor(*caller, carino))
        return paymentForm(carino, QStringLiteral("Ödeme yalnız Kestrova programının Sanal Pos sayfasından, "
                                                  "giriş yapılmış olarak alınır. Ödeme kaydedilmedi."));
    const ServerConfig& config = m_methods.config();
    // The single-payment cap is checked before anything is written to the store.
    if (*amount > config.largestCardPayment)
        return paymentForm(
            carino,
            QStringLiteral("Tek ödemede en çok %1 TL ödenebilir.").arg(money(config.largestCardPayment)));
    const QDateTime now = QDateTime::currentDateTime();
    // The hourly window starts one hour before now and carries both configured per-hour caps into
    // recordCardPayment.
    const Store::CardPaymentLimit hour{dateTimeToDayCount(now.addSecs(-3600)), config.cardPaymentCountPerHour,
                                       config.cardPaymentsPerHour};
    // The link answers the paying session on whichever server process it reaches.
    const Store::ReceiptHandOut handOut{
        session, QDateTime::currentMSecsSinceEpoch() +
                     std::chrono::duration_cast<std::chrono::milliseconds>(m_receiptLifetime).count()};
    // Only the last four digits are kept; the rest of the card data is never stored.
    const auto receipt = m_methods.store().recordCardPayment(carino, *amount, holder.toUpper(), number.right(4),
                                                             dateTimeToDayCount(now), &hour, &handOut);
    // An empty result means the store could not record; overLimit answers with the hourly cap
    // instead of a receipt.
    if (!receipt)
        return paymentForm(carino, QStringLiteral("Ödeme kaydedilemedi, lütfen tekrar deneyin."));
    if (receipt.value().overLimit)
        return paymentForm(carino, QStringLiteral("Bu cari hesaba bir saatte en çok %1 TL ödenebilir; "
                                                  "lütfen daha sonra tekrar deneyin.")
                                       .arg(money(config.cardPaymentsPerHour)));
    // The receipt link carries the store's token, not the receipt number, so it works only through
    // receipt()'s checks.
    return page(
        200, QStringLiteral("Ödeme Alındı"),
        QStringLiteral("<h2 class=\"tamam\">Ödemeniz alındı</h2><p>Tutar: %1 TL</p><p>Makbuz No: %2</p>"
                       "<p><a href=\"/sanalposmakbuz.pdf?belirtec=%3\">Makbuzu indir (PDF)</a></p>"
                       "<p><a href=\"/onlineodeme.aspx?carinosu=%4\">Yeni ödeme</a></p>")
            .arg(money(*amount))
            .arg(receipt.value().sirano)
            .arg(receipt.value().token)
            .arg(carino));
}

HttpResponse WebHandler::receipt(const HttpRequest& request, const QString& token)
{
    // By the token the payment answer gave, never by the receipt's number; only to the session that
    // paid, and only for a while.
    const QByteArray session = DataSnapHandler::sessionId(request);
    // A token of any length but 32, or a request naming no session, never reaches the store.
    const bool handed = token.size() == 32 && !session.isEmpty() &&
                        m_methods.store().receiptHandedTo(token, session, QDateTime::currentMSecsSinceEpoch());
    const int sirano = handed ? m_methods.store().receiptByToken(token) : 0;
    // A token that is unknown, expired, handed to another session or whose PDF is empty all give
    // the same 404.
    const QByteArray pdf = sirano ? m_methods.receiptPdf(sirano) : QByteArray();
    if (pdf.isEmpty())
        return page(404, QStringLiteral("Bulunamadı"),
                    QStringLiteral("<p class=\"hata\">Makbuz bulunamadı.</p>"));
    HttpResponse r;
    r.contentType = "application/pdf";
    r.body = pdf;
    return r;
}

} // namespace kestrova::server
