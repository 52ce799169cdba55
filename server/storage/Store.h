#pragma once

// Every query of the server. The methods above ask for rows and changes in business terms; the SQL
// dialect stays here (SQLite today), so another database needs another Store, not other methods.
// One file per area: Store.cpp (settings, users, machines, accounts), StoreCatalogue.cpp,
// StoreOrders.cpp (basket, delivery and cargo, orders), StoreDocuments.cpp (statement, documents,
// receipts, reports, files, screens, mails). Records are read by column name.

#include "model/MemTable.h"
#include "model/Records.h"
#include "server/ExpiringCache.h"
#include "server/Outcome.h"
#include "server/storage/Database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kestrova::server {

struct UserRow
{
    int sirano = 0;
    QString adi;
    QString sifre;
    int aktif = 0;
    int musteriTipi = 0;
    int carino = 0; // 0 for representatives until they choose
    int saticiNo = 0;
    QString mail;
};

struct StockRow
{
    int stokno = 0;
    QString barkod;
    QString adi;
    QString marka;
    double kdv = 18;
    double listeFiyat = 0;
    double kampFiyat = 0;
    double indirim = 0;
    bool kampanyali = false;
    bool resim = false;
};

struct BasketLine
{
    int sirano = 0;
    int carino = 0;
    int stokno = 0;
    QString barkod;
    QString stokadi;
    double miktar = 0;
    double kdv = 0;
    double birimFiyat = 0;
    double indirim = 0;
    double tutar = 0;
    double indirimTutar = 0;
    double netBirimFiyat = 0;
    double netTutar = 0;
    double vergi = 0;
    double kdvliTutar = 0;
    int sec = 1;
    int verenId = 0;
    QString veren;
    int kampanyali = 0;
};

struct OrderHeader
{
    int carino = 0;
    int teslim = 0;
    int kargo = 0;
    int kargoFirma = 0;
    QString aciklama;
    int verenId = 0;
    QString veren;
};

struct OrderLineRow
{
    int stokharNo = 0;
    int idno = 0;
    int carino = 0;
    double miktar = 0;
    double teslimEdilen = 0;
    double kalan = 0;
    double kdv = 0;
    double birimFiyat = 0;
    double indirim = 0;
};

struct MachineRow
{
    QString machineId;
    QString user;
    int musteriTipi = 0;
    double registered = 0;
};

class Store
{
public:
    explicit Store(Database& db) : m_db(db) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    Database& database() { return m_db; }

    // Settings
    QString setting(const QString& key, const QString& fallback = {});
    QByteArray settingBlob(const QString& key);
    bool setSetting(const QString& key, const QString& value, QString* error);

    // Users and registered machines
    std::optional<UserRow> userByMachine(const QString& machineId);
    // The same from memory when it was read less than kFactsLifetime ago (and nothing changed here
    // since): for checking the session of each call, not for signing in.
    std::optional<UserRow> recentUserByMachine(const QString& machineId);
    std::optional<UserRow> userBySirano(int sirano);
    std::optional<UserRow> userByName(const QString& name);
    Outcome<Done> registerMachine(const QString& machineId, const QString& userName);
    Outcome<bool> removeMachine(const QString& machineId);
    QList<MachineRow> machines();
    void logSession(const QString& event, int user, const QString& machineId, const QString& computer,
                    const QString& address);

    // Salespeople and accounts
    struct Seller
    {
        QString adi, telefon, mail;
    };
    std::optional<Seller> seller(int saticiNo);
    std::optional<TMobilCariBilgisi> accountCard(int carino);
    std::optional<int> accountSeller(int carino); // nullopt when the account does not exist
    double accountDiscount(int carino);
    QString accountName(int carino);
    // Customers a user may act for: saticiNo 0 means every account, otherwise that seller's.
    // filter: -1 none, 1 with basket lines, 2..7 with orders in that status.
    Outcome<MemTable> customers(int saticiNo, const QString& foldedSearch, int filter);
    int customersWithBasket(int saticiNo);
    // Order counts by status over a seller's accounts (0: every account), or one account's (carino).
    TTusSonuclari orderStatusCounts(int saticiNo, int carino = 0);

    // Catalogue
    Outcome<MemTable> departments();
    // Every stock item in the list form, by stock number; prices are filled by the caller (see
    // pricing in the methods). The folded search texts come in the same order.
    Outcome<MemTable> stockCatalogue();
    std::vector<QString> stockSearchTexts();
    Outcome<MemTable> newStock();
    Outcome<MemTable> campaignStock();
    std::optional<StockRow> stock(int stokno);
    std::optional<QByteArray> cachedPicture(int stokno);
    void cachePicture(int stokno, const QByteArray& jpeg);
    int newStockCount();
    int campaignStockCount();

    // Basket
    Outcome<MemTable> basket(int carino);
    int basketLineCount(int carino);
    Outcome<int> addBasketLine(const BasketLine& line, double dayCount, const QString& time);
    std::optional<BasketLine> basketLine(int sirano);
    Outcome<bool> updateBasketLine(const BasketLine& line);
    Outcome<bool> deleteBasketLine(int sirano, int carino);
    Outcome<int> clearBasket(int carino);
    Outcome<bool> setBasketMark(int sirano, int mark);

    // Delivery and cargo
    Outcome<MemTable> deliveryKinds();
    Outcome<MemTable> cargoKinds();
    Outcome<MemTable> cargoFirms(int kind);
    bool deliveryKindExists(int kod);
    bool cargoKindExists(int kod);
    bool cargoFirmOfKind(int sirano, int kind);

    // Orders: the marked basket lines of the account become one order, in one transaction.
    Outcome<int> storeOrder(const OrderHeader& header, double dayCount, const QString& time);
    Outcome<MemTable> previousOrders(int carino);
    Outcome<MemTable> orderLines(int carino, int idno);
    Outcome<MemTable> allOrderLines(int carino, int stokno);
    Outcome<MemTable> openBalances(int carino);
    std::optional<TSiparisDipAyrinti> orderFooter(int idno);
    // The account an order, an account movement (invoice, collection) or a receipt belongs to.
    std::optional<int> orderAccount(int idno);
    std::optional<int> movementAccount(int idno);
    std::optional<int> receiptAccount(int sirano);
    std::optional<int> basketLineAccount(int sirano);
    std::optional<int> orderLineAccount(int stokharNo);
    std::optional<OrderLineRow> orderLine(int stokharNo);
    Outcome<bool> setOrderLineBalance(int stokharNo, double kalan);
    Outcome<bool> setOrderLinePrice(int stokharNo, double price, double discount);
    double openBalanceAmount(int carino);

    // Statement and documents
    Outcome<MemTable> statement(int carino, double from, double to);
    Outcome<MemTable> openingTotals(int carino, double before);
    Outcome<MemTable> invoiceLines(int carino, int idno);
    Outcome<MemTable> invoiceTotals(int idno);
    Outcome<MemTable> collection(int idno);
    int receiptNumber(int idno);
    struct Receipt
    {
        int sirano = 0;
        int carino = 0;
        QString cariAdi, kartSahibi, kartSon4, evrak;
        double tutar = 0, tarih = 0;
        QByteArray pdf;
    };
    std::optional<Receipt> receipt(int sirano);
    void cacheReceiptPdf(int sirano, const QByteArray& pdf);
    // A card payment from the virtual-POS page: a collection movement and its receipt, and the token
    // by which the page hands the receipt out.
    struct CardPayment
    {
        int sirano = 0;
        QString token;
        bool overLimit = false; // refused by the limit: nothing recorded
    };
    // What an account may take by card from `since` on (a day count): payments and their sum.
    struct CardPaymentLimit
    {
        double since = 0;
        int count = 0;
        double amount = 0;
    };
    // Which session the receipt's token is handed to, and until when (milliseconds since 1970).
    struct ReceiptHandOut
    {
        QByteArray session;
        qint64 until = 0;
    };
    // With `limit` the payment is refused (overLimit) when it would pass it; the check and the record
    // are one transaction with the account locked, so that payments into one account arriving at
    // several processes at once cannot pass the limit together. With `handOut` the link from the
    // paying session to the receipt is written in the same transaction: a payment is never kept
    // without the link its page shows, nor a link without its payment.
    Outcome<CardPayment> recordCardPayment(int carino, double amount, const QString& holder,
                                           const QString& last4, double dayCount,
                                           const CardPaymentLimit* limit = nullptr,
                                           const ReceiptHandOut* handOut = nullptr);
    // The receipt number behind a token of recordCardPayment; 0 when there is none.
    int receiptByToken(const QString& token);
    // Card payments into an account from `dayCount` on: how many, and their sum.
    struct CardPaymentsTotal
    {
        int count = 0;
        double amount = 0;
    };
    CardPaymentsTotal cardPaymentsSince(int carino, double dayCount);
    Outcome<MemTable> summaryRows(int carino, int saticiNo, double upTo); // report 6
    Outcome<MemTable> salesRows(int carino, double from, double to);      // report 7

    // Files, screens, mails
    Outcome<MemTable> files();
    struct FileRow
    {
        QString path;
        QByteArray content;
    };
    std::optional<FileRow> file(int sirano);
    int advertCount();
    std::optional<TAcilisEkran> advert(int position);
    QList<TAcilisEkran> announcements();
    Outcome<Done> recordMail(const QString& method, const QString& machineId, const QString& subject,
                             const QString& content, double dayCount);

    // State every server process must see alike. Times are milliseconds since 1970 (a wall clock
    // all processes share).
    struct SessionRow
    {
        QString machineId; // empty: not signed in
        int sirano = 0;
    };
    // Records a new anonymous session. When `capacity` sessions are kept, it makes room first:
    // expired ones go, then anonymous ones (oldest first), and only when every session is signed in
    // the one unused longest, so that a flood of anonymous requests signs nobody out.
    Outcome<Done> openSession(const QByteArray& id, qint64 now, qint64 lifetime, qsizetype capacity);
    // The session's row when it is known and was used within `lifetime` (it counts as used now);
    // nullopt otherwise. An error reading it is an error, not an unknown session.
    Outcome<std::optional<SessionRow>> touchSession(const QByteArray& id, qint64 now, qint64 lifetime);
    // What a call made of the session (a sign-in, a sign-out); signed out, it counts as opened now.
    Outcome<Done> setSessionUser(const QByteArray& id, const SessionRow& row, qint64 now);
    Outcome<bool> closeSession(const QByteArray& id);
    Outcome<Done> forgetSessions();
    qsizetype sessionCount();
    // Counts one event of `key` in its window of `window` ms, which starts at its first event and a
    // new one after it ends; the count with this event, -1 when it could not be counted.
    int countEvent(const QString& key, qint64 now, qint64 window);
    // The events of `key` in its current window.
    int eventCount(const QString& key, qint64 now, qint64 window);
    // Drops the counters under `prefix` whose windows ended.
    void dropEndedCounts(const QString& prefix, qint64 now, qint64 window);
    // Whether a receipt token (see recordCardPayment) was handed to the session and still answers.
    bool receiptHandedTo(const QString& token, const QByteArray& session, qint64 now);

    // How long the sign-in facts asked on every call (a machine's user, an account's seller and
    // discount) are taken from memory; a registration or removal by another process shows after it.
    static constexpr std::chrono::seconds kFactsLifetime{2};

private:
    struct AccountFacts
    {
        int seller = 0;
        double discount = 0;
    };
    std::optional<AccountFacts> accountFacts(int carino);

    Database& m_db;
    ExpiringCache<QString, UserRow> m_usersByMachine{kFactsLifetime};
    ExpiringCache<int, AccountFacts> m_accounts{kFactsLifetime};
};

} // namespace kestrova::server
