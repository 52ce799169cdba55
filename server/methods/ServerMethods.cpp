#include "server/methods/ServerMethods.h"

#include "model/RecordJson.h"
#include "server/media/Media.h"
#include "server/storage/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QStringList>
#include <bit>
#include <cmath>
#include <mutex>
#include <numeric>

Q_LOGGING_CATEGORY(lcMail, "kestrova.server.mail")

namespace kestrova::server {

// The inputs of one call with typed, checked access. A missing (null) scalar is an error, as a
// real server could not convert it either.
class ServerMethods::Call
{
public:
    Call(const MethodSpec& spec, const std::vector<wire::Value>& inputs, SessionRecords& sessions)
        : m_spec(spec), m_inputs(inputs), m_sessions(sessions)
    {
    }

    const MethodSpec& spec() const { return m_spec; }
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    QString text(int i) { return scalar<QString>(i, "metin"); }
    qint32 int32(int i) { return scalar<qint32>(i, "tamsayı"); }
    double number(int i)
    {
        const double v = scalar<double>(i, "sayı");
        if (!std::isfinite(v))
            fail(i, "sonlu bir sayı");
        return v;
    }
    // The session record: null or a record that does not read is an error.
    TSonucBilgisi session(int i)
    {
        if (i >= int(m_inputs.size()) || !std::holds_alternative<wire::JsonText>(m_inputs[size_t(i)])) {
            fail(i, "oturum kaydı");
            return {};
        }
        const QByteArray& text = std::get<wire::JsonText>(m_inputs[size_t(i)]).text;
        // A client sends the same record with every call: each text is read once.
        if (auto known = m_sessions.find(text, 0))
            return *known;
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
        std::optional<TSonucBilgisi> record;
        QString why;
        if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
            !json::recordFromJson(QJsonValue(doc.object()), record, &why) || !record) {
            if (m_error.isEmpty())
                m_error =
                    QStringLiteral("Oturum kaydı okunamadı") + (why.isEmpty() ? QString() : u": " + why);
            return {};
        }
        if (text.size() <= kLongestKeptSession) // a real record is well under 1 KiB
            m_sessions.insert(text, *record, 0);
        return *record;
    }

private:
    static constexpr qsizetype kLongestKeptSession = 4096;

    template <class T> T scalar(int i, const char* what)
    {
        if (i < int(m_inputs.size()))
            if (const T* v = std::get_if<T>(&m_inputs[size_t(i)]))
                return *v;
        fail(i, what);
        return T{};
    }
    void fail(int i, const char* what)
    {
        if (!m_error.isEmpty())
            return;
        const auto inputs = m_spec.inputs();
        const QString name = i < inputs.size() ? inputs[i]->name : QString::number(i + 1);
        m_error =
            QStringLiteral("%1: '%2' parametresi %3 olmalı").arg(m_spec.name, name, QString::fromUtf8(what));
    }

    const MethodSpec& m_spec;
    const std::vector<wire::Value>& m_inputs;
    SessionRecords& m_sessions;
    QString m_error;
};

namespace {

Outcome<Outputs> fail(const QString& why)
{
    return Outcome<Outputs>::failure(why);
}

template <class R> wire::Value recordValue(const std::optional<R>& record)
{
    if (!record)
        return std::monostate{};
    return wire::JsonText{json::recordToJsonText(&*record)};
}

Outputs one(wire::Value v)
{
    Outputs out;
    out.push_back(std::move(v));
    return out;
}

Outcome<Outputs> tableResult(Outcome<MemTable> table)
{
    if (!table)
        return fail(table.error());
    return one(table.take());
}

Outputs streamResult(const QByteArray& bytes)
{
    Outputs out;
    out.push_back(qint64(bytes.size()));
    out.push_back(bytes);
    return out;
}

double nowDayCount()
{
    return dateTimeToDayCount(QDateTime::currentDateTime());
}

QString nowTime()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm"));
}

QString money(double v)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(v, 'f', 2);
}

QString dayText(double dayCount)
{
    return dayCountToDateTime(dayCount).date().toString(QStringLiteral("dd.MM.yyyy"));
}

bool isRepresentative(int kind)
{
    return kind == 1 || kind == 2;
}

} // namespace

ServerMethods::ServerMethods(Database& db, ServerConfig config) : m_db(db), m_store(db), m_config(config)
{
    auto rows = m_store.stockCatalogue();
    m_catalogue =
        std::make_unique<CatalogueIndex>(rows ? rows.take() : MemTable(), m_store.stockSearchTexts());
    MemTable answered = m_catalogue->table(); // as a search answers it for an account without a discount
    priceStockTable(answered, 0);
    m_catalogue->encodeCells(answered);
    registerHandlers();
}

const QStringList& ServerMethods::stockPriceColumns()
{
    static const QStringList columns = {QStringLiteral("K"),         QStringLiteral("LISTEFIYAT1"),
                                        QStringLiteral("KAMPFIYAT"), QStringLiteral("FIYAT"),
                                        QStringLiteral("INDIRIM"),   QStringLiteral("NETFIYAT"),
                                        QStringLiteral("KDV"),       QStringLiteral("KDVDAHIL")};
    return columns;
}

const QStringList& ServerMethods::stockPricedColumns()
{
    static const QStringList columns = {QStringLiteral("FIYAT"), QStringLiteral("INDIRIM"),
                                        QStringLiteral("NETFIYAT"), QStringLiteral("KDVDAHIL")};
    return columns;
}

namespace {

struct StockPriceColumns
{
    explicit StockPriceColumns(const MemTable& t)
        : k(t.columnIndex(u"K")), list(t.columnIndex(u"LISTEFIYAT1")), campaign(t.columnIndex(u"KAMPFIYAT")),
          price(t.columnIndex(u"FIYAT")), discount(t.columnIndex(u"INDIRIM")),
          net(t.columnIndex(u"NETFIYAT")), vat(t.columnIndex(u"KDV")), gross(t.columnIndex(u"KDVDAHIL"))
    {
    }
    bool priced() const
    {
        return k >= 0 && price >= 0 && discount >= 0 && net >= 0 && vat >= 0 && gross >= 0;
    }
    bool catalogue() const { return list >= 0 && campaign >= 0; } // list and campaign price
    int k, list, campaign, price, discount, net, vat, gross;
};

// Catalogue rows out of a campaign and without a discount of their own take the account's.
bool takesAccountDiscount(const MemTable& t, const StockPriceColumns& c, int row)
{
    return c.catalogue() && t.intAt(row, c.k) != 1 && !(t.doubleAt(row, c.discount) > 0);
}

} // namespace

void ServerMethods::priceStockTable(MemTable& t, double accountDiscount)
{
    const StockPriceColumns c(t);
    if (!c.priced())
        return;
    for (int r = 0; r < t.rowCount(); ++r) {
        const bool campaign = t.intAt(r, c.k) == 1;
        double price = t.doubleAt(r, c.price);
        double discount = 0;
        if (c.catalogue()) {
            price = campaign ? t.doubleAt(r, c.campaign) : t.doubleAt(r, c.list);
            discount = takesAccountDiscount(t, c, r) ? accountDiscount
                       : campaign                    ? 0.0
                                                     : t.doubleAt(r, c.discount);
        }
        const double net = lineAmounts(1, price, discount, 0).netBirimFiyat;
        t.setDouble(r, c.price, price);
        t.setDouble(r, c.discount, discount);
        t.setDouble(r, c.net, net);
        t.setDouble(r, c.gross, round2(net * (1 + t.doubleAt(r, c.vat) / 100.0)));
    }
}

std::vector<int> ServerMethods::rowsTakingAccountDiscount(const MemTable& t, const std::vector<int>& rows)
{
    const StockPriceColumns c(t);
    std::vector<int> out;
    if (!c.priced())
        return out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (takesAccountDiscount(t, c, rows[i]))
            out.push_back(int(i));
    return out;
}

std::shared_ptr<const CatalogueIndex::CellVariant> ServerMethods::pricesFor(double accountDiscount)
{
    const quint64 key = std::bit_cast<quint64>(accountDiscount);
    std::lock_guard lock(m_pricesLock); // a new discount's search waits for its prices, once
    if (const auto it = m_prices.constFind(key); it != m_prices.constEnd())
        return *it;
    std::vector<int> all(size_t(m_catalogue->size()));
    std::iota(all.begin(), all.end(), 0);
    const std::vector<int> taking = rowsTakingAccountDiscount(m_catalogue->table(), all);
    MemTable prices = m_catalogue->rows(taking, stockPriceColumns());
    priceStockTable(prices, accountDiscount);
    auto variant = m_catalogue->variantFor(taking, prices, stockPricedColumns());
    if (m_prices.size() >= kMostDiscountsKept)
        m_prices.clear();
    m_prices.insert(key, variant);
    return variant;
}

Outcome<Outputs> ServerMethods::call(const QString& method, const std::vector<wire::Value>& inputs)
{
    const MethodSpec* spec = findMethod(method);
    if (!spec)
        return fail(QStringLiteral("Metot bulunamadı: ") + method);
    return call(*spec, inputs);
}

Outcome<Outputs> ServerMethods::call(const MethodSpec& method, const std::vector<wire::Value>& inputs)
{
    const auto it = m_handlers.constFind(method.name);
    if (it == m_handlers.constEnd())
        return fail(QStringLiteral("%1 bu sunucuda sunulmuyor").arg(method.name));
    if (int(inputs.size()) != method.inputCount())
        return fail(QStringLiteral("%1: %2 parametre bekleniyordu, %3 geldi")
                        .arg(method.name)
                        .arg(method.inputCount())
                        .arg(inputs.size()));
    Call call(method, inputs, m_sessions);
    Outcome<Outputs> result = (*it)(call);
    if (call.failed())
        return fail(call.error());
    return result;
}

Outcome<QByteArray> ServerMethods::callForAnswer(const MethodSpec& method,
                                                 const std::vector<wire::Value>& inputs)
{
    const auto it = m_answerWriters.constFind(method.name);
    if (it == m_answerWriters.constEnd())
        return Outcome<QByteArray>::failure(QStringLiteral("%1 bu sunucuda sunulmuyor").arg(method.name));
    if (int(inputs.size()) != method.inputCount())
        return Outcome<QByteArray>::failure(QStringLiteral("%1: %2 parametre bekleniyordu, %3 geldi")
                                                .arg(method.name)
                                                .arg(method.inputCount())
                                                .arg(inputs.size()));
    Call call(method, inputs, m_sessions);
    Outcome<QByteArray> result = (*it)(call);
    if (call.failed())
        return Outcome<QByteArray>::failure(call.error());
    return result;
}

void ServerMethods::registerHandlers()
{
    Store& store = m_store;
    const ServerConfig& config = m_config;
    auto& h = m_handlers;

    // Methods whose int32 inputs go straight to one query of the store.
    auto tableBy1 = [&store](Outcome<MemTable> (Store::*query)(int)) -> Handler {
        return [&store, query](Call& c) -> Outcome<Outputs> {
            const int a = c.int32(0);
            if (c.failed())
                return fail(c.error());
            return tableResult((store.*query)(a));
        };
    };
    auto tableBy2 = [&store](Outcome<MemTable> (Store::*query)(int, int)) -> Handler {
        return [&store, query](Call& c) -> Outcome<Outputs> {
            const int a = c.int32(0);
            const int b = c.int32(1);
            if (c.failed())
                return fail(c.error());
            return tableResult((store.*query)(a, b));
        };
    };

    // The signed-in user behind a session record: the record's machine must be registered to the
    // record's user, and the account must be active. The kind comes from the database, not the record.
    auto sessionUser = [&store](const TSonucBilgisi& b) -> Outcome<UserRow> {
        // What memory holds may only confirm a session: anything else is read again, so that a
        // machine given to another user signs in at once.
        auto user = store.recentUserByMachine(b.BILGISAYARID());
        if (user && (user->sirano != b.Sirano() || user->aktif != 1))
            user = store.userByMachine(b.BILGISAYARID());
        if (!user || user->sirano != b.Sirano())
            return Outcome<UserRow>::failure(
                QStringLiteral("Oturum geçersiz: bu bilgisayar bu kullanıcıya kayıtlı değil"));
        if (user->aktif != 1)
            return Outcome<UserRow>::failure(QStringLiteral("Kullanıcı aktif değil"));
        return *user;
    };
    auto mayActFor = [&store](const UserRow& u, int carino) {
        const auto seller = store.accountSeller(carino);
        if (!seller)
            return false;
        if (u.musteriTipi == 2)
            return true;
        if (u.musteriTipi == 1)
            return *seller == u.saticiNo;
        return carino == u.carino;
    };
    // Customer lists are for representatives only.
    auto representative = [sessionUser](const TSonucBilgisi& b) -> Outcome<UserRow> {
        auto user = sessionUser(b);
        if (user && !isRepresentative(user.value().musteriTipi))
            return Outcome<UserRow>::failure(QStringLiteral("Cari listesi yalnız temsilciler içindir"));
        return user;
    };
    // Customers a user sees: a manager every account, a representative his own, a dealer its own.
    auto sellerScope = [](const UserRow& u) { return u.musteriTipi == 2 ? 0 : u.saticiNo; };
    auto checkedUser = [sessionUser, mayActFor](const TSonucBilgisi& b, int carino) -> Outcome<UserRow> {
        auto user = sessionUser(b);
        if (!user)
            return user;
        if (!mayActFor(user.value(), carino))
            return Outcome<UserRow>::failure(QStringLiteral("Bu cari hesapta işlem yetkiniz yok"));
        return user;
    };

    // Session and account ---------------------------------------------------------------------------
    h.insert(QStringLiteral("BuyukGetir"), [&store, &config](Call& c) -> Outcome<Outputs> {
        const QString id = c.text(0);
        TSonucBilgisi r;
        r.setBILGISAYARID(id);
        r.setVersion(config.clientVersion);
        r.setDisip(QStringLiteral("127.0.0.1"));
        const auto user = id.trimmed().isEmpty() ? std::nullopt : store.userByMachine(id);
        if (user) {
            r.setVarmi(true);
            r.setSirano(user->sirano);
            r.setADI(user->adi);
            r.setSIFRE(user->sifre);
            r.setAKTIF(user->aktif);
            r.setMusteriTipi(user->musteriTipi);
            r.setKullanicimail(user->mail);
            r.setSaticiNo(user->saticiNo);
            if (const auto seller = store.seller(user->saticiNo)) {
                r.setSaticiAdi(seller->adi);
                r.setSaticiTelefon(seller->telefon);
                r.setSaticiMail(seller->mail);
            }
            if (!isRepresentative(user->musteriTipi)) {
                if (const auto card = store.accountCard(user->carino)) {
                    r.setCARINO(card->CARINO());
                    r.setCariAdi(card->CARIADI());
                    r.setcarikod(card->CARIKOD());
                }
            }
            store.logSession(QStringLiteral("giriş"), user->sirano, id, {}, {});
        } else {
            r.setMusteriTipi(0);
        }
        return one(recordValue(std::optional<TSonucBilgisi>(r)));
    });
    h.insert(QStringLiteral("CikisGonder"), [&store](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        if (c.failed())
            return fail(c.error());
        store.logSession(QStringLiteral("çıkış"), b.Sirano(), b.BILGISAYARID(), b.BilgiSayarAdi(), b.Icip());
        return Outputs{};
    });
    h.insert(QStringLiteral("MobilCariBilgisiGetir"), [&store](Call& c) -> Outcome<Outputs> {
        c.int32(0);
        const QString id = c.text(1);
        TMobilCariBilgisi card;
        const auto user = store.userByMachine(id);
        if (user && !isRepresentative(user->musteriTipi)) {
            if (const auto found = store.accountCard(user->carino))
                card = *found;
        } else if (user) {
            // A representative has no account of his own: his card carries his own contact data.
            if (const auto seller = store.seller(user->saticiNo)) {
                card.setCARIADI(seller->adi);
                card.setTEL1(seller->telefon);
                card.setMAIL(seller->mail);
                card.setEMAIL(seller->mail);
                card.setSATICIADI(seller->adi);
                card.setSATICITELEFON(seller->telefon);
                card.setSATICIMAIL(seller->mail);
            }
        }
        if (user) {
            card.setKULLANICIADI(user->adi);
            card.setSIFRE(user->sifre);
        }
        card.setBILGISAYARID(id);
        return one(recordValue(std::optional<TMobilCariBilgisi>(card)));
    });
    auto mail = [&store](Call& c, bool withBody) -> Outcome<Outputs> {
        static const char* const names[] = {
            "idsi", "baslik", "firmaadi", "adres1",       "adres2", "ilce", "sehir",      "telefon", "fax",
            "vd",   "vn",     "yetkili",  "kullaniciadi", "sifre",  "mail", "kargoambar", "konu"};
        const int count = withBody ? 17 : 16;
        QStringList lines;
        QString values[17];
        for (int i = 0; i < count; ++i) {
            values[i] = c.text(i);
            lines.append(QLatin1String(names[i]) + QStringLiteral(": ") + values[i]);
        }
        if (c.failed())
            return fail(c.error());
        const QString method =
            withBody ? QStringLiteral("MailGonserCariNormal") : QStringLiteral("MailGonserCari");
        const auto recorded =
            store.recordMail(method, values[0], values[1], lines.join(u'\n'), nowDayCount());
        if (!recorded)
            return fail(recorded.error());
        // No mail leaves this server; the log line says what a real one would send.
        qCInfo(lcMail).noquote() << "mail (gönderilmedi):" << values[1] << "-" << values[2] << "<"
                                 << values[14] << ">";
        return one(qint32(1));
    };
    h.insert(QStringLiteral("MailGonserCari"), [mail](Call& c) { return mail(c, false); });
    h.insert(QStringLiteral("MailGonserCariNormal"), [mail](Call& c) { return mail(c, true); });
    h.insert(QStringLiteral("CariAra"), [&store, representative, sellerScope](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        const QString text = c.text(1);
        if (c.failed())
            return fail(c.error());
        const auto user = representative(b);
        if (!user)
            return fail(user.error());
        return tableResult(store.customers(sellerScope(user.value()), foldForSearch(text.trimmed()), -1));
    });
    h.insert(QStringLiteral("CariSepetVer"),
             [&store, representative, sellerScope](Call& c) -> Outcome<Outputs> {
                 const TSonucBilgisi b = c.session(0);
                 const int n = c.int32(1);
                 if (c.failed())
                     return fail(c.error());
                 const auto user = representative(b);
                 if (!user)
                     return fail(user.error());
                 if (n < 1 || n > 7)
                     return fail(QStringLiteral("CariSepetVer: liste kodu 1 ile 7 arasında olmalı"));
                 return tableResult(store.customers(sellerScope(user.value()), QString(), n));
             });
    h.insert(QStringLiteral("SepetSayisi"), [&store, sessionUser, sellerScope](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        if (c.failed())
            return fail(c.error());
        const auto user = sessionUser(b);
        if (!user)
            return fail(user.error());
        if (!isRepresentative(user.value().musteriTipi))
            return one(qint32(store.basketLineCount(user.value().carino)));
        return one(qint32(store.customersWithBasket(sellerScope(user.value()))));
    });
    h.insert(QStringLiteral("TusSonuclariVer"),
             [&store, sessionUser, sellerScope](Call& c) -> Outcome<Outputs> {
                 const TSonucBilgisi b = c.session(0);
                 if (c.failed())
                     return fail(c.error());
                 const auto user = sessionUser(b);
                 if (!user)
                     return fail(user.error());
                 return one(recordValue(
                     std::optional<TTusSonuclari>(store.orderStatusCounts(sellerScope(user.value())))));
             });
    h.insert(QStringLiteral("BalonGetir"), [&store, checkedUser](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        if (c.failed())
            return fail(c.error());
        const auto user = checkedUser(b, b.CARINO());
        if (!user)
            return fail(user.error());
        MemTable t;
        t.setColumns({{QStringLiteral("SEPET"), FieldType::Int32},
                      {QStringLiteral("YENI"), FieldType::Int32},
                      {QStringLiteral("KAMPANYALI"), FieldType::Int32},
                      {QStringLiteral("DUYURU"), FieldType::Int32},
                      {QStringLiteral("BAKIYE"), FieldType::Double}});
        t.appendRow();
        t.setInt(0, 0, store.basketLineCount(b.CARINO()));
        t.setInt(0, 1, store.newStockCount());
        t.setInt(0, 2, store.campaignStockCount());
        t.setInt(0, 3, qint64(store.announcements().size()));
        t.setDouble(0, 4, round2(store.openBalanceAmount(b.CARINO())));
        return one(std::move(t));
    });
    h.insert(QStringLiteral("RaporGetir"), [&store](Call& c) -> Outcome<Outputs> {
        const int report = c.int32(0);
        c.int32(1);
        c.int32(2);
        const int carino = c.int32(3);
        const QString sellerName = c.text(4);
        const double from = c.number(5);
        const double to = c.number(6);
        if (c.failed())
            return fail(c.error());
        media::PdfDocument doc;
        const QString period =
            from == to ? dayText(from) : dayText(from) + QStringLiteral(" - ") + dayText(to);
        if (report == 6) {
            int sellerNo = 0;
            if (sellerName.trimmed() != QLatin1String(".") && carino == 0) {
                const auto user = store.userByName(sellerName.trimmed());
                sellerNo = user ? user->saticiNo : -1;
            }
            auto rows = store.summaryRows(carino, sellerNo, std::floor(to) + 1);
            if (!rows)
                return fail(rows.error());
            const MemTable& t = rows.value();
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
                total += t.doubleAt(r, 4);
            }
            doc.footerLines = {QStringLiteral("Toplam bakiye: ") + money(round2(total)) +
                               QStringLiteral(" TL")};
            doc.columnWeights = {2, 5, 2, 2, 2, 1};
        } else if (report == 7) {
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
                doc.table.append({t.textAt(r, 0), t.textAt(r, 1), QString::number(t.doubleAt(r, 2)),
                                  money(t.doubleAt(r, 3)), QString::number(t.doubleAt(r, 4)),
                                  money(t.doubleAt(r, 5))});
                sales += t.doubleAt(r, 3);
            }
            doc.footerLines = {QStringLiteral("Toplam satış: ") + money(round2(sales)) +
                               QStringLiteral(" TL")};
            doc.columnWeights = {2, 6, 2, 2, 2, 2};
        } else {
            return streamResult({}); // no such report: nothing to send
        }
        return streamResult(media::renderPdf(doc));
    });

    // Stock and catalogue ---------------------------------------------------------------------------------
    const CatalogueIndex& catalogue = *m_catalogue;
    struct Search
    {
        std::vector<int> rows;
        double accountDiscount = 0;
    };
    auto search = [&store, &config, &catalogue, checkedUser](Call& c) -> Outcome<Search> {
        const QString text = c.text(0);
        const TSonucBilgisi b = c.session(1);
        if (c.failed())
            return Outcome<Search>::failure(c.error());
        const auto user = checkedUser(b, b.CARINO());
        if (!user)
            return Outcome<Search>::failure(user.error());
        const QStringList tokens = foldForSearch(text).split(u' ', Qt::SkipEmptyParts);
        if (tokens.isEmpty() || tokens.join(QString()).size() < 3)
            return Outcome<Search>::failure(QStringLiteral("Arama metni en az 3 harf olmalı"));
        return Search{catalogue.find(tokens.mid(0, 8), config.searchLimit),
                      store.accountDiscount(b.CARINO())};
    };
    h.insert(QStringLiteral("StokAraDulvane"), [&catalogue, search](Call& c) -> Outcome<Outputs> {
        const auto found = search(c);
        if (!found)
            return fail(found.error());
        MemTable rows = catalogue.rows(found.value().rows);
        priceStockTable(rows, found.value().accountDiscount);
        return one(std::move(rows));
    });
    // The same answer from the cells encoded at start, which hold the prices without an account
    // discount; the prices of an account discount are encoded once, on its first search.
    m_answerWriters.insert(
        QStringLiteral("StokAraDulvane"), [this, &catalogue, search](Call& c) -> Outcome<QByteArray> {
            const auto found = search(c);
            if (!found)
                return Outcome<QByteArray>::failure(found.error());
            QByteArray body = "{\"result\":[";
            if (found.value().accountDiscount == 0)
                catalogue.encodeRows(body, found.value().rows);
            else
                catalogue.encodeRows(body, found.value().rows, *pricesFor(found.value().accountDiscount));
            body += "]}";
            return body;
        });
    h.insert(QStringLiteral("DepartmanlariGetir"),
             [&store](Call&) { return tableResult(store.departments()); });
    h.insert(QStringLiteral("ResimVer5"), [&store](Call& c) -> Outcome<Outputs> {
        const int stokno = c.int32(0);
        if (c.failed())
            return fail(c.error());
        const auto stock = store.stock(stokno);
        if (!stock || !stock->resim)
            return streamResult({});
        if (auto cached = store.cachedPicture(stokno))
            return streamResult(*cached);
        // Drawn on first request, the same every time, then kept.
        const QByteArray jpeg = media::stockPictureJpeg(stokno, stock->adi, stock->barkod, stock->marka);
        store.cachePicture(stokno, jpeg);
        return streamResult(jpeg);
    });
    h.insert(QStringLiteral("YenilerVer"), [&store](Call& c) -> Outcome<Outputs> {
        const int carino = c.int32(0);
        if (c.failed())
            return fail(c.error());
        auto rows = store.newStock();
        if (!rows)
            return fail(rows.error());
        priceStockTable(rows.value(), store.accountDiscount(carino));
        return one(rows.take());
    });
    h.insert(QStringLiteral("KampanyaliVer"), [&store](Call& c) -> Outcome<Outputs> {
        c.int32(0);
        c.int32(1);
        if (c.failed())
            return fail(c.error());
        auto rows = store.campaignStock();
        if (!rows)
            return fail(rows.error());
        priceStockTable(rows.value(), 0);
        return one(rows.take());
    });
    h.insert(QStringLiteral("TumSiparislerVer"), tableBy2(&Store::allOrderLines));

    // Basket and order ------------------------------------------------------------------------------------
    h.insert(QStringLiteral("SepetVer"), tableBy1(&Store::basket));
    // Shared by add and change: the line as the server will store it. Dealers order at the server's own
    // price and discount; only representatives may set them. Quantities are 1 to 10000.
    auto buildLine = [&store](Call& c, const UserRow& user, int stokno, BasketLine& line) -> QString {
        const double quantity = c.number(5);
        c.number(6); // the VAT rate comes from the catalogue
        const double price = c.number(7);
        const double discount = c.number(8);
        if (c.failed())
            return c.error();
        if (quantity < 1 || quantity > 10000 || quantity != std::floor(quantity))
            return QStringLiteral("Miktar 1 ile 10000 arasında bir tamsayı olmalı");
        const auto stock = store.stock(stokno);
        if (!stock)
            return QStringLiteral("Stok bulunamadı: ") + QString::number(stokno);
        line.stokno = stokno;
        line.barkod = stock->barkod;
        line.stokadi = stock->adi;
        line.kdv = stock->kdv;
        line.miktar = quantity;
        if (isRepresentative(user.musteriTipi)) {
            if (price < 0 || price > 1e9 || discount < 0 || discount > 100)
                return QStringLiteral("Fiyat sıfırdan küçük, indirim 0 ile 100 dışında olamaz");
            line.birimFiyat = price;
            line.indirim = discount;
        } else {
            line.birimFiyat = stock->kampanyali ? stock->kampFiyat : stock->listeFiyat;
            line.indirim = stock->kampanyali
                               ? 0.0
                               : (stock->indirim > 0 ? stock->indirim : store.accountDiscount(line.carino));
        }
        line.kampanyali = stock->kampanyali ? 1 : 0;
        const LineAmounts a = server::lineAmounts(line.miktar, line.birimFiyat, line.indirim, line.kdv);
        line.tutar = a.tutar;
        line.indirimTutar = a.indirimTutar;
        line.netBirimFiyat = a.netBirimFiyat;
        line.netTutar = a.netTutar;
        line.vergi = a.vergi;
        line.kdvliTutar = a.kdvliTutar;
        line.verenId = user.sirano;
        line.veren = user.adi;
        return {};
    };
    h.insert(QStringLiteral("SepetEkle"), [&store, checkedUser, buildLine](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        const int carino = c.int32(1);
        const int stokno = c.int32(2);
        c.text(3);
        c.text(4);
        c.int32(9);
        c.int32(10);
        if (c.failed())
            return fail(c.error());
        const auto user = checkedUser(b, carino);
        if (!user)
            return fail(user.error());
        BasketLine line;
        line.carino = carino;
        const QString why = buildLine(c, user.value(), stokno, line);
        if (!why.isEmpty())
            return fail(why);
        const auto added = store.addBasketLine(line, nowDayCount(), nowTime());
        if (!added)
            return fail(added.error());
        return one(qint32(1));
    });
    h.insert(QStringLiteral("SepetGuncelle"), [&store, checkedUser, buildLine](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        const int carino = c.int32(1);
        c.int32(2);
        c.text(3);
        c.text(4);
        c.int32(9);
        const int lineNo = c.int32(10);
        if (c.failed())
            return fail(c.error());
        const auto user = checkedUser(b, carino);
        if (!user)
            return fail(user.error());
        const auto existing = store.basketLine(lineNo);
        if (!existing || existing->carino != carino)
            return one(qint32(0)); // no such line in this basket
        BasketLine line = *existing;
        const QString why = buildLine(c, user.value(), existing->stokno, line);
        if (!why.isEmpty())
            return fail(why);
        const auto changed = store.updateBasketLine(line);
        if (!changed)
            return fail(changed.error());
        return one(qint32(changed.value() ? 1 : 0));
    });
    h.insert(QStringLiteral("SepetSatirSil"), [&store, checkedUser](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        const int lineNo = c.int32(1);
        c.text(2);
        if (c.failed())
            return fail(c.error());
        const auto user = checkedUser(b, b.CARINO());
        if (!user)
            return fail(user.error());
        const auto deleted = store.deleteBasketLine(lineNo, b.CARINO());
        if (!deleted)
            return fail(deleted.error());
        return one(qint32(deleted.value() ? 1 : 0));
    });
    h.insert(QStringLiteral("SepetHepsiniSil"), [&store, checkedUser](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        if (c.failed())
            return fail(c.error());
        const auto user = checkedUser(b, b.CARINO());
        if (!user)
            return fail(user.error());
        const auto cleared = store.clearBasket(b.CARINO());
        if (!cleared)
            return fail(cleared.error());
        return one(qint32(cleared.value()));
    });
    h.insert(QStringLiteral("SepetSecimGuncelle"), [&store](Call& c) -> Outcome<Outputs> {
        const int lineNo = c.int32(0);
        const int mark = c.int32(1);
        if (c.failed())
            return fail(c.error());
        const auto set = store.setBasketMark(lineNo, mark == 1 ? 1 : 0);
        if (!set)
            return fail(set.error());
        return Outputs{};
    });
    h.insert(QStringLiteral("TeslimVer"), [&store](Call&) { return tableResult(store.deliveryKinds()); });
    h.insert(QStringLiteral("KargoVer"), [&store](Call&) { return tableResult(store.cargoKinds()); });
    h.insert(QStringLiteral("KargolarVer"), tableBy1(&Store::cargoFirms));
    h.insert(QStringLiteral("SiparisKaydet"), [&store, checkedUser](Call& c) -> Outcome<Outputs> {
        const TSonucBilgisi b = c.session(0);
        OrderHeader order;
        order.carino = c.int32(1);
        order.teslim = c.int32(2);
        order.kargo = c.int32(3);
        order.aciklama = c.text(4);
        c.int32(5);
        order.kargoFirma = c.int32(6);
        if (c.failed())
            return fail(c.error());
        const auto user = checkedUser(b, order.carino);
        if (!user)
            return fail(user.error());
        // An order with an unknown delivery, cargo kind or a firm of another kind is refused (false).
        if (!store.deliveryKindExists(order.teslim) || !store.cargoKindExists(order.kargo) ||
            !store.cargoFirmOfKind(order.kargoFirma, order.kargo))
            return one(false);
        order.verenId = user.value().sirano;
        order.veren = user.value().adi;
        const auto stored = store.storeOrder(order, nowDayCount(), nowTime());
        if (!stored)
            return fail(stored.error());
        return one(stored.value() > 0);
    });
    h.insert(QStringLiteral("BakiyelerVer"), tableBy1(&Store::openBalances));
    // The balance line must belong to an account the user may act for.
    auto balanceLine = [&store, checkedUser](Call& c, TSonucBilgisi& b) -> Outcome<OrderLineRow> {
        b = c.session(0);
        c.int32(1);
        c.int32(2);
        const int stokhar = c.int32(3);
        c.number(4);
        c.number(5);
        c.text(6);
        if (c.failed())
            return Outcome<OrderLineRow>::failure(c.error());
        const auto line = store.orderLine(stokhar);
        if (!line)
            return Outcome<OrderLineRow>::failure(QStringLiteral("Sipariş satırı bulunamadı"));
        const auto user = checkedUser(b, line->carino);
        if (!user)
            return Outcome<OrderLineRow>::failure(user.error());
        return *line;
    };
    h.insert(QStringLiteral("BakiyeDuzenle"), [&store, balanceLine](Call& c) -> Outcome<Outputs> {
        TSonucBilgisi b;
        const auto line = balanceLine(c, b);
        if (!line)
            return fail(line.error());
        const auto set = store.setOrderLineBalance(line.value().stokharNo, 0);
        if (!set)
            return fail(set.error());
        return one(qint32(set.value() ? 1 : 0));
    });
    h.insert(QStringLiteral("BakiyeDegistir"), [&store, balanceLine](Call& c) -> Outcome<Outputs> {
        TSonucBilgisi b;
        const auto line = balanceLine(c, b);
        if (!line)
            return fail(line.error());
        const double balance = c.number(5);
        // A balance cannot exceed what is still undelivered, nor go below zero.
        const double open = line.value().miktar - line.value().teslimEdilen;
        if (balance < 0 || balance > open || balance != std::floor(balance))
            return one(qint32(0));
        const auto set = store.setOrderLineBalance(line.value().stokharNo, balance);
        if (!set)
            return fail(set.error());
        return one(qint32(set.value() ? 1 : 0));
    });
    h.insert(QStringLiteral("BakiyeFiyatDegistir"),
             [&store, balanceLine, sessionUser](Call& c) -> Outcome<Outputs> {
                 TSonucBilgisi b;
                 const auto line = balanceLine(c, b);
                 if (!line)
                     return fail(line.error());
                 const double price = c.number(7);
                 const double discount = c.number(8);
                 if (c.failed())
                     return fail(c.error());
                 const auto user = sessionUser(b);
                 if (!user || user.value().musteriTipi != 2)
                     return fail(QStringLiteral("Fiyat değiştirme yetkiniz yok"));
                 if (price < 0 || price > 1e9 || discount < 0 || discount > 100)
                     return one(qint32(0));
                 const auto set = store.setOrderLinePrice(line.value().stokharNo, price, discount);
                 if (!set)
                     return fail(set.error());
                 return one(qint32(set.value() ? 1 : 0));
             });
    h.insert(QStringLiteral("SiparisAytintisiDip"), [&store](Call& c) -> Outcome<Outputs> {
        c.int32(0);
        const int idno = c.int32(1);
        if (c.failed())
            return fail(c.error());
        return one(recordValue(store.orderFooter(idno)));
    });

    // Statement, history and documents --------------------------------------------------------------------
    h.insert(QStringLiteral("OncekiSiparisler2"), tableBy1(&Store::previousOrders));
    h.insert(QStringLiteral("SiparisAyrintisi"), tableBy2(&Store::orderLines));
    h.insert(QStringLiteral("CariEkstreVer2"), [&store](Call& c) -> Outcome<Outputs> {
        const int carino = c.int32(0);
        const double from = c.number(1);
        const double to = c.number(2);
        if (c.failed())
            return fail(c.error());
        // Whole days: the from-day from its start, the to-day to its end.
        return tableResult(store.statement(carino, std::floor(from), std::floor(to) + 1));
    });
    h.insert(QStringLiteral("CariEkstreVer2Baslik"), [&store](Call& c) -> Outcome<Outputs> {
        const int carino = c.int32(0);
        const double from = c.number(1);
        if (c.failed())
            return fail(c.error());
        return tableResult(store.openingTotals(carino, std::floor(from)));
    });
    h.insert(QStringLiteral("FaturaGetir"), tableBy2(&Store::invoiceLines));
    h.insert(QStringLiteral("FaturaAltGetir"), tableBy1(&Store::invoiceTotals));
    h.insert(QStringLiteral("Tahsilat"), tableBy1(&Store::collection));
    h.insert(QStringLiteral("SanalposSiranoVer"), [&store](Call& c) -> Outcome<Outputs> {
        const int idno = c.int32(0);
        if (c.failed())
            return fail(c.error());
        return one(qint32(store.receiptNumber(idno)));
    });
    h.insert(QStringLiteral("SAnalPosPdfVer"), [&store](Call& c) -> Outcome<Outputs> {
        const int sirano = c.int32(0);
        if (c.failed())
            return fail(c.error());
        const auto r = store.receipt(sirano);
        if (!r)
            return streamResult({});
        if (!r->pdf.isEmpty())
            return streamResult(r->pdf);
        media::PdfDocument doc;
        doc.title = QStringLiteral("Sanal Pos Tahsilat Makbuzu");
        doc.headerLines = {QStringLiteral("Makbuz No: %1").arg(r->sirano),
                           QStringLiteral("Evrak No: ") + r->evrak,
                           QStringLiteral("Tarih: ") +
                               dayCountToDateTime(r->tarih).toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                           QStringLiteral("Cari: ") + r->cariAdi,
                           QStringLiteral("Kart Sahibi: ") + r->kartSahibi,
                           QStringLiteral("Kart No: **** **** **** ") + r->kartSon4};
        doc.table = {{QStringLiteral("Açıklama"), QStringLiteral("Tutar")},
                     {QStringLiteral("Sanal Pos tahsilatı"), money(r->tutar) + QStringLiteral(" TL")}};
        doc.footerLines = {QStringLiteral("Ödemeniz için teşekkür ederiz. Kestrova Otomotiv")};
        doc.columnWeights = {3, 1};
        const QByteArray pdf = media::renderPdf(doc);
        store.cacheReceiptPdf(r->sirano, pdf);
        return streamResult(pdf);
    });
    h.insert(QStringLiteral("DosyaListesi2"), [&store](Call&) { return tableResult(store.files()); });
    h.insert(QStringLiteral("BelgeIndir"), [&store](Call& c) -> Outcome<Outputs> {
        const int sirano = c.int32(0);
        if (c.failed())
            return fail(c.error());
        Outputs out;
        const auto file = store.file(sirano);
        if (!file) {
            out = {qint64(0), QString(), QByteArray()};
            return out;
        }
        QString name = file->path;
        name = name.mid(std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/')) + 1);
        out = {qint64(file->content.size()), name, file->content};
        return out;
    });

    // Notices and media -----------------------------------------------------------------------------------
    h.insert(QStringLiteral("KayanYaziGetir"),
             [&store](Call&) -> Outcome<Outputs> { return one(store.setting(QStringLiteral("haber"))); });
    h.insert(QStringLiteral("BannerResimVer"), [&store](Call&) -> Outcome<Outputs> {
        return streamResult(store.settingBlob(QStringLiteral("banner")));
    });
    h.insert(QStringLiteral("AcilisReklamAdet"),
             [&store](Call&) -> Outcome<Outputs> { return one(qint32(store.advertCount())); });
    h.insert(QStringLiteral("AcilisREklamVer"), [&store](Call& c) -> Outcome<Outputs> {
        const int position = c.int32(0);
        if (c.failed())
            return fail(c.error());
        return one(recordValue(store.advert(position)));
    });
    h.insert(QStringLiteral("AcilisEkranlarVer2"), [&store](Call&) -> Outcome<Outputs> {
        TAcilisEkranlariki all;
        all.setEkranlar(store.announcements());
        return one(recordValue(std::optional<TAcilisEkranlariki>(all)));
    });

    // Test methods of every DataSnap server ---------------------------------------------------------------
    h.insert(QStringLiteral("EchoString"), [](Call& c) -> Outcome<Outputs> {
        const QString v = c.text(0);
        if (c.failed())
            return fail(c.error());
        return one(v);
    });
    h.insert(QStringLiteral("ReverseString"), [](Call& c) -> Outcome<Outputs> {
        const QString v = c.text(0);
        if (c.failed())
            return fail(c.error());
        QString reversed;
        reversed.reserve(v.size());
        // By code point, so that a surrogate pair stays whole.
        const auto points = v.toUcs4();
        for (auto it = points.crbegin(); it != points.crend(); ++it)
            reversed += QString::fromUcs4(reinterpret_cast<const char32_t*>(&*it), 1);
        return one(reversed);
    });
}

} // namespace kestrova::server
