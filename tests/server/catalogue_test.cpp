// The catalogue search's own answer path: the index finds what a plain scan finds, and an answer
// assembled from the cells encoded at start is, byte for byte, what the shared table encoder writes.

#include "ServerFixture.h"
#include "model/RecordJson.h"
#include "protocol/SearchText.h"
#include "protocol/TableCodec.h"

#include <QTcpSocket>
#include <algorithm>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

// Every cell type, nulls, Turkish letters, characters the encoder escapes and a character outside
// the basic plane (two UTF-16 units: the description size counts those).
MemTable handMadeList()
{
    MemTable t;
    t.setColumns({{"KOD", FieldType::Text},
                  {"ADI", FieldType::Text},
                  {"MIKTAR", FieldType::Int32},
                  {"IDNO", FieldType::Int64},
                  {"FIYAT", FieldType::Double},
                  {"TUTAR", FieldType::Currency},
                  {"SEC", FieldType::Boolean},
                  {"TARIH", FieldType::DateTime},
                  {"RESIM", FieldType::Bytes},
                  {"ACIKLAMA", FieldType::Text}});
    const QStringList names = {
        QStringLiteral("FREN BALATASI ÖN"),
        QStringLiteral("ŞANZIMAN \"TAKOZU\" \\ yeni\nsatır\tsekme"),
        QStringLiteral("FREN DİSKİ \x01 kontrol"),
        QStringLiteral("AMORTİSÖR 😀 ÇĞİÖŞÜ çğıöşü"),
        QString(),
        QStringLiteral("FİLTRE / yağ"),
    };
    for (int r = 0; r < 12; ++r) {
        t.appendRow();
        t.setText(r, 0, QStringLiteral("KD.%1").arg(10000 + r));
        if (r % 6 != 4)
            t.setText(r, 1, names[r % 6]);
        if (r % 5 != 3) {
            t.setInt(r, 2, r * 7 - 20);
            t.setInt(r, 3, 9007199254740993LL + r);
            t.setDouble(r, 4, 0.1 * r + 0.2);
            t.setDouble(r, 5, 1234.5678 * r);
            t.setBool(r, 6, r % 2 == 0);
            t.setDouble(r, 7, 45291.5 + r);
            t.setBytes(r, 8, QByteArray("\x00\xff\x7f", 3).left(r % 4));
        }
        if (r % 3 == 0)
            t.setText(r, 9, QStringLiteral("açıklama \"%1\"").arg(r));
    }
    return t;
}

std::vector<QString> foldedTexts(const MemTable& t)
{
    std::vector<QString> texts;
    for (int r = 0; r < t.rowCount(); ++r)
        texts.push_back(foldForSearch(QString(t.textAt(r, 0) + u' ' + t.textAt(r, 1))));
    return texts;
}

// The reference: rows(hits) with the overridden rows' named cells overwritten, through encodeTable.
QByteArray referenceAnswer(const CatalogueIndex& source, const std::vector<int>& hits,
                           const MemTable& overrides, const std::vector<int>& overridden,
                           const QStringList& columns)
{
    MemTable expected = source.rows(hits);
    for (size_t i = 0; i < overridden.size(); ++i)
        for (const QString& name : columns) {
            const int to = expected.columnIndex(name);
            const int from = overrides.columnIndex(name);
            if (overrides.isNull(int(i), from))
                expected.setNull(overridden[i], to);
            else
                expected.setValue(overridden[i], to, overrides.value(int(i), from));
        }
    return wire::encodeTable(expected);
}

std::vector<int> scan(const std::vector<QString>& texts, const QStringList& tokens, int limit)
{
    std::vector<int> hits;
    for (int r = 0; r < int(texts.size()) && int(hits.size()) < limit; ++r) {
        bool all = true;
        for (const QString& token : tokens)
            all = all && texts[size_t(r)].contains(token);
        if (all)
            hits.push_back(r);
    }
    return hits;
}

} // namespace

TEST(CatalogueIndex, AnswersFromEncodedCellsAreTheSharedEncodersBytes)
{
    const MemTable list = handMadeList();
    const CatalogueIndex index(list, foldedTexts(list));
    for (const QString& text : {QStringLiteral("FREN"), QStringLiteral("SANZIMAN"), QStringLiteral("QQQ"),
                                QStringLiteral("AMORTISOR"), QStringLiteral("KD"), QStringLiteral("KD.1000"),
                                QStringLiteral("FILTRE YAG")}) {
        const QStringList tokens = foldForSearch(text).split(u' ', Qt::SkipEmptyParts);
        for (const int limit : {0, 1, 3, 250}) {
            const std::vector<int> hits = index.find(tokens, limit);
            EXPECT_EQ(hits, scan(foldedTexts(list), tokens, limit)) << text.toStdString();
            QByteArray written = "prefix";
            index.encodeRows(written, hits);
            EXPECT_EQ(written, "prefix" + wire::encodeTable(index.rows(hits))) << text.toStdString();
        }
    }
    // A search without a hit still describes every column.
    QByteArray none;
    index.encodeRows(none, index.find({QStringLiteral("QQQ")}, 250));
    MemTable decoded;
    ASSERT_TRUE(wire::decodeTable(none, decoded));
    EXPECT_EQ(decoded.rowCount(), 0);
    EXPECT_EQ(decoded.columnCount(), list.columnCount());
    // The Turkish letters and the escapes travel as the shared encoder writes them.
    QByteArray turkish;
    const std::vector<int> sanziman = index.find({QStringLiteral("SANZIMAN")}, 250);
    ASSERT_EQ(sanziman.size(), 2u);
    index.encodeRows(turkish, sanziman);
    EXPECT_TRUE(
        turkish.contains(QStringLiteral("ŞANZIMAN \\\"TAKOZU\\\" \\\\ yeni\\nsatır\\tsekme").toUtf8()));
    ASSERT_TRUE(wire::decodeTable(turkish, decoded));
    EXPECT_EQ(decoded.textAt(0, 1), list.textAt(1, 1));
}

TEST(CatalogueIndex, OverriddenCellsAndEncodedRowsOtherThanTheList)
{
    const MemTable list = handMadeList();
    CatalogueIndex index(list, foldedTexts(list));
    const std::vector<int> hits = index.find({QStringLiteral("KD")}, 250);
    ASSERT_EQ(hits.size(), 12u);

    // Overrides of a double, a currency and a text column (longer than any other: the size follows),
    // including nulls, on the first, a middle and the last row.
    MemTable overrides;
    overrides.setColumns({{"FIYAT", FieldType::Double},
                          {"ACIKLAMA", FieldType::Text},
                          {"TUTAR", FieldType::Currency},
                          {"MIKTAR", FieldType::Int32}});
    const std::vector<int> overridden = {0, 5, 11};
    for (int i = 0; i < 3; ++i) {
        overrides.appendRow();
        overrides.setDouble(i, 0, 1.0 / 3.0 + i);
        if (i != 1)
            overrides.setText(i, 1, QStringLiteral("uzun bir \"açıklama\" 😀😀 ").repeated(i + 1));
        overrides.setDouble(i, 2, 99.99 * i);
        overrides.setInt(i, 3, 424242);
    }
    const QStringList named = {QStringLiteral("FIYAT"), QStringLiteral("ACIKLAMA"), QStringLiteral("TUTAR")};
    QByteArray written;
    index.encodeRows(written, hits, overrides, overridden, named);
    EXPECT_EQ(written, referenceAnswer(index, hits, overrides, overridden, named));
    EXPECT_FALSE(written.contains("424242")); // a column not named stays the list's

    // The same cells kept as a variant of the list's rows: any answer holding those rows takes them.
    std::vector<int> listRows;
    for (const int i : overridden)
        listRows.push_back(hits[size_t(i)]);
    const auto variant = index.variantFor(listRows, overrides, named);
    QByteArray fromVariant;
    index.encodeRows(fromVariant, hits, *variant);
    EXPECT_EQ(fromVariant, written);
    const std::vector<int> someHits = {hits[5], hits[6], hits[11]}; // another answer: rows 0 and 2 replaced
    QByteArray partial;
    index.encodeRows(partial, someHits, *variant);
    MemTable partialOverrides = overrides;
    partialOverrides.removeRow(0); // the variant's rows for hits[5] and hits[11]
    EXPECT_EQ(partial, referenceAnswer(index, someHits, partialOverrides, {0, 2}, named));
    EXPECT_THROW(index.variantFor({hits[0]}, overrides, named), std::invalid_argument); // rows differ

    // Rows encoded from another form of the list (the prices an answer usually gives).
    MemTable answered = list;
    for (int r = 0; r < answered.rowCount(); ++r)
        answered.setDouble(r, 4, answered.doubleAt(r, 4) * 3);
    index.encodeCells(answered);
    const CatalogueIndex answeredIndex(answered, foldedTexts(answered));
    written.clear();
    index.encodeRows(written, hits);
    EXPECT_EQ(written, wire::encodeTable(answeredIndex.rows(hits)));
    written.clear();
    index.encodeRows(written, hits, overrides, overridden, named);
    EXPECT_EQ(written, referenceAnswer(answeredIndex, hits, overrides, overridden, named));
}

TEST(CatalogueIndex, FindsWhatAScanFindsOverTheDemoCatalogue)
{
    ReferenceServer server;
    ASSERT_TRUE(server.ok) << server.lastError.toStdString();
    Store store(server.db());
    auto rows = store.stockCatalogue();
    ASSERT_TRUE(rows);
    const std::vector<QString> texts = store.stockSearchTexts();
    const CatalogueIndex index(rows.take(), texts);
    for (const QString& text :
         {QStringLiteral("FRE"), QStringLiteral("FREN"), QStringLiteral("FREN FIAT"),
          QStringLiteral("FIAT FREN"), QStringLiteral("AMORTISOR ON"), QStringLiteral("SANZIMAN"),
          QStringLiteral("NGK BUJI"), QStringLiteral("AAA"), QStringLiteral("ANANA"), QStringLiteral("FR.1"),
          QStringLiteral("QQQZZZ"), QStringLiteral("A B C"), QStringLiteral("ON 1.6"),
          QStringLiteral("TDI BOSCH"), QStringLiteral("1.4 FIL"), QStringLiteral("RULMANI RULMANI")}) {
        const QStringList tokens = foldForSearch(text).split(u' ', Qt::SkipEmptyParts);
        // The same rows as a scan, ranked; a smaller limit takes the first of them.
        const std::vector<int> all = index.find(tokens, 100000);
        std::vector<int> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, scan(texts, tokens, 100000)) << text.toStdString();
        for (const int limit : {1, 250})
            EXPECT_EQ(index.find(tokens, limit),
                      std::vector<int>(all.begin(), all.begin() + std::min<qsizetype>(limit, all.size())))
                << text.toStdString();
    }
}

// What was typed comes first: the item whose code it is, then codes that start with it, then items
// where every word starts a word, then the rest; each group in catalogue order.
TEST(CatalogueIndex, RanksExactCodesThenCodePrefixesThenWords)
{
    MemTable rows;
    rows.setColumns({{QStringLiteral("BARKOD"), FieldType::Text},
                     {QStringLiteral("OEM1"), FieldType::Text},
                     {QStringLiteral("ADI"), FieldType::Text}});
    const QList<QStringList> items = {
        {"FR.10012", "", "FREN BALATASI FR.100 UYUMLU"}, // 0: the typed text inside its description
        {"AB.20001", "", "SUPAP FR100 TAKIMI"},          // 1: a word starting with the text
        {"FR.1001", "", "FREN DISKI"},                   // 2: a code that starts with it
        {"XY.1", "1 K0 615 301", "DISK ON"},             // 3: an OEM number, typed without blanks
        {"FR.100", "", "FREN KAMPANASI"},                // 4: exactly the code
        {"ZZ.9", "", "KFR.100 PARCA"},                   // 5: only inside a word
        {"QQ.1", "", "ISKELE TAKOZU"},                   // 6
    };
    std::vector<QString> texts;
    for (int i = 0; i < items.size(); ++i) {
        rows.appendRow();
        for (int c = 0; c < 3; ++c)
            rows.setText(i, c, items[i][c]);
        QString code = items[i][0];
        QString oem = items[i][1];
        texts.push_back(foldForSearch(QString(items[i][0] + u' ' + code.remove(u'.') + u' ' + items[i][1] +
                                              u' ' + oem.remove(u' ') + u' ' + items[i][2])));
    }
    const CatalogueIndex index(rows, texts);
    auto find = [&](const QString& typed, int limit = 100) {
        return index.find(foldForSearch(typed).split(u' ', Qt::SkipEmptyParts), limit);
    };
    EXPECT_EQ(find(QStringLiteral("FR.100")), (std::vector<int>{4, 0, 2, 5}));
    EXPECT_EQ(find(QStringLiteral("FR.100"), 2), (std::vector<int>{4, 0}));
    EXPECT_EQ(find(QStringLiteral("fr100")), (std::vector<int>{4, 0, 2, 1}));
    EXPECT_EQ(find(QStringLiteral("1K0615301")), (std::vector<int>{3}));
    EXPECT_EQ(find(QStringLiteral("disk")), (std::vector<int>{2, 3}));
    EXPECT_EQ(find(QStringLiteral("ISK")), (std::vector<int>{6, 2, 3})); // a word's start before inside
    EXPECT_EQ(find(QStringLiteral("FREN 100")), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(find(QStringLiteral("100 FREN")), (std::vector<int>{0, 2, 4}));
}

class SearchAnswerTest : public SharedServerTest
{
protected:
    // The session record of `machine`; the direct calls below run for that machine's user.
    QByteArray session(const QString& machine, int carino = 0)
    {
        caller = signedInCaller(*s_server->methods, machine);
        TSonucBilgisi b = signIn(client(), machine);
        if (carino)
            b.setCARINO(carino);
        return json::recordToJsonText(&b);
    }
    Outcome<QByteArray> writtenAnswer(const MethodSpec& spec, const std::vector<wire::Value>& inputs)
    {
        auto answer = s_server->methods->answer(spec, inputs, caller, false, false);
        if (!answer)
            return Outcome<QByteArray>::failure(answer.error());
        return answer.value().body;
    }
    Caller caller;
};

TEST_F(SearchAnswerTest, WrittenAnswerEqualsTheEncodedOutputsForEveryAccountAndText)
{
    ServerMethods& methods = *s_server->methods;
    const MethodSpec* spec = findMethod(u"StokAraDulvane");
    ASSERT_TRUE(spec);
    // Accounts without a discount (1001) and with 5, 10, 12 and 15 %; a dealer and the manager.
    const std::vector<std::pair<QString, int>> sessions = {{QStringLiteral("M-DEMO"), 0},
                                                           {QStringLiteral("M-BAYI3"), 0},
                                                           {QStringLiteral("M-MUDUR"), 1003},
                                                           {QStringLiteral("M-MUDUR"), 1004},
                                                           {QStringLiteral("M-MUDUR"), 1005}};
    int repricedRows = 0;
    for (const auto& [machine, carino] : sessions) {
        const QByteArray record = session(machine, carino);
        for (const QString& text :
             {QStringLiteral("FRE"), QStringLiteral("fil"), QStringLiteral("şanzıman"),
              QStringLiteral("FREN FIAT"), QStringLiteral("QQQZZZ"), QStringLiteral("BOS"),
              QStringLiteral("FR.1000"), QStringLiteral("AKÜ 60")}) {
            const std::vector<wire::Value> inputs = {text, wire::JsonText{record}};
            const Outcome<Outputs> outputs = methods.call(*spec, inputs, caller);
            ASSERT_TRUE(outputs) << outputs.error().toStdString();
            QByteArray encoded;
            ASSERT_TRUE(wire::encodeResponse(*spec, outputs.value(), false, encoded));
            const Outcome<QByteArray> written = writtenAnswer(*spec, inputs);
            ASSERT_TRUE(written) << written.error().toStdString();
            EXPECT_EQ(written.value(), encoded) << machine.toStdString() << ' ' << text.toStdString();

            const MemTable& rows = std::get<MemTable>(outputs.value()[0]);
            if (text == QLatin1String("QQQZZZ")) {
                EXPECT_EQ(rows.rowCount(), 0);
            }
            // Account 1004 has 12 %, a discount no item has of its own: those rows took the account's.
            if (carino == 1004) {
                const int cDiscount = rows.columnIndex(u"INDIRIM");
                for (int r = 0; r < rows.rowCount(); ++r)
                    repricedRows += rows.doubleAt(r, cDiscount) == 12.0 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(methods.store().accountDiscount(1004), 12.0);
    EXPECT_GE(repricedRows, 20);

    // Refusals are the same texts.
    for (const QString& text : {QStringLiteral(" A "), QString()}) {
        const std::vector<wire::Value> inputs = {text, wire::JsonText{session(QStringLiteral("M-DEMO"))}};
        const auto outputs = methods.call(*spec, inputs, caller);
        const auto written = writtenAnswer(*spec, inputs);
        ASSERT_FALSE(outputs);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), outputs.error());
    }
    const std::vector<wire::Value> stranger = {QStringLiteral("FREN"),
                                               wire::JsonText{session(QStringLiteral("M-DEMO"), 1010)}};
    ASSERT_FALSE(writtenAnswer(*spec, stranger));
    EXPECT_EQ(writtenAnswer(*spec, stranger).error(), methods.call(*spec, stranger, caller).error());
}

TEST_F(SearchAnswerTest, TheWireCarriesTheWrittenAnswer)
{
    // Over HTTP the answer body is the written answer, and the client reads the same rows as the
    // method gives.
    const QByteArray record = session(QStringLiteral("M-BAYI4"));
    const QByteArray signedSession = m_connection->sessionId().toLatin1();
    const QString text = QStringLiteral("şanzıman");
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), s_server->rest.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray body = "{\"_parameters\":[\"" + text.toUtf8() + "\"," + record + "]}";
    socket.write("POST /datasnap/rest/TServerMethods1/%22StokAraDulvane%22 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Pragma: dssession=" +
                 signedSession + "\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray data;
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    while (length < 0 || data.size() < headerEnd + 4 + length) {
        ASSERT_TRUE(socket.waitForReadyRead(10000));
        data += socket.readAll();
        headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd >= 0 && length < 0) {
            const qsizetype at = data.toLower().indexOf("content-length:");
            ASSERT_GE(at, 0);
            length = data.mid(at + 15, data.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
    }
    EXPECT_TRUE(data.startsWith("HTTP/1.1 200"));
    const QByteArray answer = data.mid(headerEnd + 4, length);

    const MethodSpec* spec = findMethod(u"StokAraDulvane");
    const std::vector<wire::Value> inputs = {text, wire::JsonText{record}};
    const auto written = writtenAnswer(*spec, inputs);
    ASSERT_TRUE(written);
    EXPECT_EQ(answer, written.value());
    MemTable viaClient;
    ASSERT_TRUE(client().StokAraDulvane(text, signIn(client(), QStringLiteral("M-BAYI4")), viaClient));
    QByteArray reencoded;
    ASSERT_TRUE(wire::encodeResponse(*spec, {wire::Value(viaClient)}, false, reencoded));
    EXPECT_EQ(reencoded, answer);
    EXPECT_GT(viaClient.rowCount(), 0);
}

// A double-click on a department searches its name: every department finds its own items, whatever
// their descriptions say.
TEST_F(SearchAnswerTest, ADepartmentsNameFindsItsItems)
{
    const TSonucBilgisi b = signIn(client(), QStringLiteral("M-DEMO"));
    MemTable departments;
    ASSERT_TRUE(client().DepartmanlariGetir(departments)) << client().lastError().toStdString();
    ASSERT_GE(departments.rowCount(), 20);
    const int cName = departments.columnIndex(u"ADI");
    ASSERT_GE(cName, 0);
    for (int d = 0; d < departments.rowCount(); ++d) {
        const QString name = departments.textAt(d, cName);
        MemTable found;
        ASSERT_TRUE(client().StokAraDulvane(name, b, found)) << client().lastError().toStdString();
        EXPECT_GT(found.rowCount(), 0) << name.toStdString();
        const int cGroup = found.columnIndex(u"ANAGRUP");
        ASSERT_GE(cGroup, 0);
        int own = 0;
        for (int r = 0; r < found.rowCount(); ++r)
            own += found.textAt(r, cGroup) == name ? 1 : 0;
        // Its own items first (a name may also be found inside other descriptions).
        EXPECT_GT(own, 0) << name.toStdString();
        if (found.rowCount() > 0)
            EXPECT_EQ(found.textAt(0, cGroup), name) << name.toStdString();
    }
}

// A stock code typed whole puts its item first, though hundreds of others contain it.
TEST_F(SearchAnswerTest, ATypedCodeComesFirst)
{
    const TSonucBilgisi b = signIn(client(), QStringLiteral("M-DEMO"));
    Store store(s_server->db());
    for (const int stokno : {7, 1234, 1999}) {
        const auto stock = store.stock(stokno);
        ASSERT_TRUE(stock);
        MemTable found;
        ASSERT_TRUE(client().StokAraDulvane(stock->barkod, b, found)) << client().lastError().toStdString();
        ASSERT_GT(found.rowCount(), 0);
        EXPECT_EQ(found.textAt(0, found.columnIndex(u"BARKOD")), stock->barkod);
        // Its prefix: items whose code starts with it before any other.
        const QString prefix = stock->barkod.left(stock->barkod.size() - 2);
        ASSERT_TRUE(client().StokAraDulvane(prefix, b, found));
        ASSERT_GT(found.rowCount(), 1);
        for (int r = 0; r < std::min(found.rowCount(), 5); ++r)
            EXPECT_TRUE(found.textAt(r, found.columnIndex(u"BARKOD")).startsWith(prefix))
                << prefix.toStdString() << " row " << r;
    }
}

// The server refuses exactly the texts the client's search field refuses, and says why.
TEST_F(SearchAnswerTest, RefusesTheTextsTheClientRefuses)
{
    const TSonucBilgisi dealer = signIn(client(), QStringLiteral("M-DEMO"));
    for (const QString& text :
         {QStringLiteral("A B"), QStringLiteral("AB   "), QStringLiteral(" A\tB "), QStringLiteral("  "),
          QStringLiteral("ABC"), QStringLiteral(" A BC "), QStringLiteral("A B C"), QStringLiteral("FRE")}) {
        MemTable found;
        const bool answered = client().StokAraDulvane(text, dealer, found);
        EXPECT_EQ(answered, isSearchTextLongEnough(text)) << '"' << text.toStdString() << '"';
        if (!answered) {
            EXPECT_TRUE(client().lastError().contains(QStringLiteral("en az 3 harf")))
                << client().lastError().toStdString();
        }
    }
}
