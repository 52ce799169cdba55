// Reports and mail: the PDF reports of the customer selection and the mail requests.

#include "server/media/Media.h"
#include "server/methods/ServerMethods.h"

#include <QLoggingCategory>
#include <cmath>

// Mail log lines go to their own category, so they can be enabled or filtered apart from the rest.
Q_LOGGING_CATEGORY(lcMail, "kestrova.server.mail")

namespace kestrova::server {

using namespace methods;

namespace {

// Date only, as dd.MM.yyyy; the fraction of the day count (the time) is dropped.
QString dayText(double dayCount)
{
    return dayCountToDateTime(dayCount).date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Registers RaporGetir and the two mail methods.
void ServerMethods::registerReportMethods()
{
    Store& store = m_store;

    // Account 0 asks for the whole scope: a representative's own seller's accounts, the manager's all
    // (or one seller's, by name).
    Rule reportRule = accountParam("carino");
    // With this set, withUser lets a representative pass carino 0 and sets the call's account to
    // 0, while any other user is refused.
    reportRule.wholeScopeAtZero = true;
    // Every input is read before the one failed() check. "bolum" and "idno" are read only so that
    // a missing or non-integer value fails the call.
    add("RaporGetir", reportRule, [&store](MethodCall& c) -> Outcome<Outputs> {
        const int report = c.int32(u"raporno");
        c.int32(u"bolum");
        c.int32(u"idno");
        const int carino = c.account();
        const QString sellerName = c.text(u"saticiadi");
        const double from = c.number(u"tarih1");
        const double to = c.number(u"tarih2");
        if (c.failed())
            return fail(c.error());
        media::PdfDocument doc;
        // The same from and to give one date, and different ones give "from - to".
        const QString period =
            from == to ? dayText(from) : dayText(from) + QStringLiteral(" - ") + dayText(to);
        // Report 6 lists accounts with debit, credit, balance and term, up to the end of the
        // to-day.
        if (report == 6) {
            int sellerNo = 0;
            // The seller number is chosen as follows. A given account leaves it at 0. A
            // representative asking for the whole scope gets their own saticiNo. Anyone else gets
            // 0 for the name ".", the named user's saticiNo for a known name, and -1 for an
            // unknown name.
            if (carino == 0) {
                if (kindOf(c.user()) == AccountKind::Representative) {
                    sellerNo = c.user().saticiNo;
                } else if (sellerName.trimmed() != QLatin1String(".")) {
                    const auto named = store.userByName(sellerName.trimmed());
                    sellerNo = named ? named->saticiNo : -1;
                }
            }
            auto rows = store.summaryRows(carino, sellerNo, std::floor(to) + 1);
            if (!rows)
                return fail(rows.error());
            const MemTable& t = rows.value();
            // One account gives a summary, while account 0 gives the collective list.
            doc.title = carino ? QStringLiteral("Cari Özeti") : QStringLiteral("Cari Toplu Alacak Vadeleri");
            doc.headerLines = {QStringLiteral("Tarih: ") + period,
                               QStringLiteral("Satıcı: ") +
                                   (sellerName.trimmed().isEmpty() ? QStringLiteral(".") : sellerName)};
            doc.table.append({QStringLiteral("Cari Kod"), QStringLiteral("Cari Adı"), QStringLiteral("Borç"),
                              QStringLiteral("Alacak"), QStringLiteral("Bakiye"), QStringLiteral("Vade")});
            double total = 0;
            for (int r = 0; r < t.rowCount(); ++r) {
                doc.table.append({t.textAt(r, 0), t.textAt(r, 1), money(t.doubleAt(r, 2)),
                                  money(t.doubleAt(r, 3)), money(t.doubleAt(r, 4)),
                                  t.textAt(r, 5) + QStringLiteral(" gün")});
                // Column 4 (the balance) is summed unrounded, and only the total in the footer is
                // rounded to two places.
                total += t.doubleAt(r, 4);
            }
            doc.footerLines = {QStringLiteral("Toplam bakiye: ") + money(round2(total)) +
                               QStringLiteral(" TL")};
            doc.columnWeights = {2, 5, 2, 2, 2, 1};
        } else if (report == 7) {
            // Report 7 covers one account between the whole from-day and the end of the to-day.
            if (carino == 0)
                return streamResult({}); // a sales table is of one account
            auto rows = store.salesRows(carino, std::floor(from), std::floor(to) + 1);
            if (!rows)
                return fail(rows.error());
            const MemTable& t = rows.value();
            doc.title = QStringLiteral("Cari Alış Satış Tablosu");
            doc.headerLines = {QStringLiteral("Cari: ") + store.accountName(carino),
                               QStringLiteral("Dönem: ") + period, QStringLiteral("Satıcı: ") + sellerName};
            doc.table.append({QStringLiteral("Stok Kod"), QStringLiteral("Açıklama"),
                              QStringLiteral("Satış Miktar"), QStringLiteral("Satış Tutar"),
                              QStringLiteral("İade Miktar"), QStringLiteral("İade Tutar")});
            double sales = 0;
            for (int r = 0; r < t.rowCount(); ++r) {
                // Quantities are printed as plain numbers and amounts through money(), in Turkish
                // format.
                doc.table.append({t.textAt(r, 0), t.textAt(r, 1), QString::number(t.doubleAt(r, 2)),
                                  money(t.doubleAt(r, 3)), QString::number(t.doubleAt(r, 4)),
                                  money(t.doubleAt(r, 5))});
                sales += t.doubleAt(r, 3);
            }
            doc.footerLines = {QStringLiteral("Toplam satış: ") + money(round2(sales)) +
                               QStringLiteral(" TL")};
            doc.columnWeights = {2, 6, 2, 2, 2, 2};
        } else {
            // Any report number other than 6 and 7 gives an empty stream, not an error.
            return streamResult({}); // no such report: nothing to send
        }
        return streamResult(media::renderPdf(doc));
    });

    // Mails are recorded, never sent. The account request of a computer that has not signed in stays
    // possible, bounded in size and in number per address.
    auto mail = [this, &store](MethodCall& c, bool withBody) -> Outcome<Outputs> {
        static const char16_t* const names[] = {
            u"idsi",         u"baslik",  u"firmaadi", u"adres1",     u"adres2", u"ilce",
            u"sehir",        u"telefon", u"fax",      u"vd",         u"vn",     u"yetkili",
            u"kullaniciadi", u"sifre",   u"mail",     u"kargoambar", u"konu"};
        // Only the method with a body reads the last name, "konu".
        const int count = withBody ? 17 : 16;
        QStringList lines;
        QString values[17];
        qsizetype size = 0;
        for (int i = 0; i < count; ++i) {
            values[i] = c.text(QStringView(names[i]));
            // The size is counted in UTF-8 bytes over every field, so one Turkish letter such as
            // "ş" counts as 2 bytes.
            size += values[i].toUtf8().size();
            lines.append(QStringView(names[i]).toString() + QStringLiteral(": ") + values[i]);
        }
        if (c.failed())
            return fail(c.error());
        // Checked before the address limit, so a request that is too long is refused without
        // consulting that limit.
        if (size > m_config.largestMail)
            return fail(
                QStringLiteral("İstek çok uzun: en çok %1 KB yazılabilir").arg(m_config.largestMail / 1024));
        // Only callers who are not signed in are limited, counted by their address against
        // m_config.anonymousMailsPerHour.
        if (!c.caller().signedIn() &&
            !m_anonymousMails.allow(c.caller().address, m_config.anonymousMailsPerHour))
            return fail(
                QStringLiteral("Bu bilgisayardan çok fazla istek gönderildi: lütfen daha sonra tekrar "
                               "deneyin"));
        const QString method =
            withBody ? QStringLiteral("MailGonserCariNormal") : QStringLiteral("MailGonserCari");
        // A signed-in computer is the session's own machine, whatever identifier the call names.
        const QString machine = c.caller().signedIn() ? c.caller().machineId : values[0];
        // Recorded under the method's name, with values[1] ("baslik") as its subject, every field
        // line joined by newlines, and the current time as a day count.
        const auto recorded = store.recordMail(method, machine, values[1], lines.join(u'\n'), nowDayCount());
        if (!recorded)
            return fail(recorded.error());
        // No mail leaves this server; the log line says what a real one would send.
        qCInfo(lcMail).noquote() << "mail (gönderilmedi):" << values[1] << "-" << values[2] << "<"
                                 << values[14] << ">";
        return one(qint32(1));
    };
    // The plain request is open to callers who are not signed in, while the one with a body needs
    // a signed-in session.
    add("MailGonserCari", open(), [mail](MethodCall& c) { return mail(c, false); });
    add("MailGonserCariNormal", signedIn(), [mail](MethodCall& c) { return mail(c, true); });
}

} // namespace kestrova::server
