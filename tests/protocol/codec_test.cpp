/*
 * Tests the wire codec. Requests travel as a {"_parameters":[…]} body, possibly preceded by path
 * segments, and answers as {"result":[…]} or, for a stream alone, as raw bytes. Values are held in
 * the Value variant, and each method's MethodSpec fixes how many there are and of which kind.
 * Encoding and decoding must round trip and must refuse bad counts, kinds and syntax with an error
 * text while leaving the output untouched. They must also keep record and JSON values as their own
 * text, read error bodies, carry 64-bit integers exactly and keep no large parser buffers.
 */
#include "model/RecordJson.h"
#include "protocol/JsonSupport.h"
#include "protocol/TableCodec.h"
#include "protocol/WireCodec.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kestrova;
using namespace kestrova::wire;

namespace {

// Looks the method up by its Latin-1 name and reports a missing one against the current test.
const MethodSpec& method(const char* name)
{
    const MethodSpec* m = findMethod(QString::fromLatin1(name));
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

TSonucBilgisi session()
{
    TSonucBilgisi s;
    s.setCARINO(1203);
    s.setADI(QStringLiteral("MEHMET ÖZ"));
    s.setVarmi(true);
    return s;
}

// Two Values match only when they hold the same alternative and equal contents; tables are
// compared through their encodeTable text.
bool same(const Value& a, const Value& b)
{
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, MemTable>)
                return encodeTable(x) == encodeTable(std::get<MemTable>(b));
            else
                return x == std::get<T>(b);
        },
        a);
}

// Sequences match only with equal length and each element matching in place.
bool same(const std::vector<Value>& a, const std::vector<Value>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

} // namespace

TEST(WireRequest, EncodesInputsInDeclarationOrder)
{
    const TSonucBilgisi s = session();
    // The values follow SepetEkle's declared inputs: the record as JsonText first, then the
    // integers, texts and doubles in order.
    const std::vector<Value> inputs = {JsonText{json::recordToJsonText(&s)},
                                       qint32(1203),
                                       qint32(55),
                                       QStringLiteral("869"),
                                       QStringLiteral("FREN BALATASI \"ÖN\""),
                                       2.5,
                                       18.0,
                                       120.75,
                                       0.0,
                                       qint32(42),
                                       qint32(1)};
    QByteArray body;
    QString error;
    ASSERT_TRUE(encodeRequest(method("SepetEkle"), inputs, body, &error)) << error.toStdString();
    EXPECT_TRUE(
        body.startsWith("{\"_parameters\":[{\"type\":\"baglantiu.TSonucBilgisi\",\"id\":1,\"fields\":"));
    // The record is embedded as JSON, not as a quoted string; 18.0 and 0.0 go out as 18 and 0, and
    // the quotes inside the text are escaped.
    EXPECT_TRUE(body.endsWith(",1203,55,\"869\",\"FREN BALATASI \\\"ÖN\\\"\",2.5,18,120.75,0,42,1]}"))
        << body.constData();

    // The server reads back exactly what was sent.
    std::vector<Value> decoded;
    // With no path segments, every input is read from the body.
    ASSERT_TRUE(decodeRequest(method("SepetEkle"), {}, body, decoded, &error)) << error.toStdString();
    ASSERT_EQ(decoded.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_TRUE(same(decoded[i], inputs[i])) << "input " << i;
}

TEST(WireRequest, RefusesWrongCountOrKind)
{
    QByteArray body;
    QString error;
    // Each call gives the wrong number or kind of inputs; all three must fail and leave body
    // empty.
    EXPECT_FALSE(encodeRequest(method("SepetVer"), {}, body, &error));
    EXPECT_FALSE(encodeRequest(method("SepetVer"), {QStringLiteral("12")}, body, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(encodeRequest(method("MobilStokaraGeri"),
                               {QString(), std::monostate{}, qint32(0), qint32(0), std::monostate{}}, body,
                               &error));
    EXPECT_TRUE(body.isEmpty());
}

TEST(WireRequest, PathSegmentsComeFirstThenTheBody)
{
    std::vector<Value> in;
    QString error;
    // CariEkstreVer2(carino int32, TARIH1 double, TARIH2 double)
    ASSERT_TRUE(decodeRequest(method("CariEkstreVer2"), {"1203", "45000.5"}, "46000.25", in, &error))
        << error.toStdString();
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(std::get<qint32>(in[0]), 1203);
    EXPECT_EQ(std::get<double>(in[1]), 45000.5);
    EXPECT_EQ(std::get<double>(in[2]), 46000.25);

    // Missing inputs are null (empty for plain kinds); "null" segment too.
    ASSERT_TRUE(decodeRequest(method("StokAraDulvane"), {"null"}, "", in, &error));
    EXPECT_EQ(std::get<QString>(in[0]), QString());
    EXPECT_TRUE(isNull(in[1]));

    // %XX sequences decode as UTF-8 while '+' stays a plus sign, not a space; encoding then
    // decoding restores a slash, a space, ç and a percent sign.
    EXPECT_EQ(decodePathSegment("%C3%96ZT%C3%9CRK+OTO"), QStringLiteral("ÖZTÜRK+OTO"));
    EXPECT_EQ(decodePathSegment(encodePathSegment(QStringLiteral("a/b ç%"))), QStringLiteral("a/b ç%"));
}

TEST(WireRequest, BadRequestsAreRefusedWithAReason)
{
    struct Case
    {
        const char* method;
        QStringList path;
        QByteArray body;
    };
    const Case cases[] = {
        {"SepetVer", {"12", "13"}, ""},                     // too many in the path
        {"SepetVer", {}, "{\"_parameters\":[1,2]}"},        // too many in the body
        {"SepetVer", {"abc"}, ""},                          // not a number
        {"SepetVer", {}, "{\"_parameters\":[\"12\"]}"},     // text for int32
        {"SepetVer", {}, "{\"_parameters\":[1]"},           // truncated
        {"SepetVer", {}, "{\"_parameters\":[1]} x"},        // trailing text
        {"CikisGonder", {"{}"}, ""},                        // record in the path
        {"SepetVer", {}, "{\"_parameters\":[4294967296]}"}, // out of int32 range
    };
    for (const Case& c : cases) {
        // The output starts with one value and must still hold exactly that one after each
        // failure.
        std::vector<Value> in{qint32(7)};
        QString error;
        EXPECT_FALSE(decodeRequest(method(c.method), c.path, c.body, in, &error)) << c.body.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(in.size(), 1u) << "output touched on failure";
    }
}

TEST(WireResponse, RoundTripsEveryOutputKind)
{
    // BelgeIndir: out size int64, out adi text, result stream.
    const QByteArray file("\x00\x01\xff\x80PDF", 7);
    const std::vector<Value> outputs = {qint64(7), QStringLiteral("Fiyat Listesi ĞÜŞİÖÇ.pdf"), file};
    QByteArray body;
    bool raw = true;
    ASSERT_TRUE(encodeResponse(method("BelgeIndir"), outputs, false, body, &raw));
    EXPECT_FALSE(raw);
    // The stream is not alone, so it goes inside the JSON as a number array with each byte read
    // unsigned: 0xff gives 255 and 0x80 gives 128.
    EXPECT_TRUE(body.endsWith(",[0,1,255,128,80,68,70]]}")) << body.constData();
    std::vector<Value> back;
    QString error;
    ASSERT_TRUE(decodeResponse(method("BelgeIndir"), body, back, &error)) << error.toStdString();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(same(back, outputs));

    // KurlariAl: two doubles then int32; MobilStokaraAdimli: bool, int32, record.
    ASSERT_TRUE(decodeResponse(method("KurlariAl"), "{\"result\":[32.125,35.5,1]}", back, &error));
    EXPECT_EQ(std::get<double>(back[0]), 32.125);
    EXPECT_EQ(std::get<qint32>(back[2]), 1);
    ASSERT_TRUE(decodeResponse(method("MobilStokaraAdimli"), "{\"result\":[true,12,null]}", back, &error));
    EXPECT_TRUE(std::get<bool>(back[0]));
    EXPECT_TRUE(isNull(back[2]));
    // A procedure answers with an empty list.
    ASSERT_TRUE(decodeResponse(method("CikisGonder"), "{\"result\":[]}", back, &error));
    EXPECT_TRUE(back.empty());
}

TEST(WireResponse, RecordsAndJsonValuesKeepTheirText)
{
    TSonucBilgisi s = session();
    const QByteArray record = json::recordToJsonText(&s);
    QByteArray body;
    ASSERT_TRUE(encodeResponse(method("BuyukGetir"), {JsonText{record}}, false, body));
    std::vector<Value> back;
    ASSERT_TRUE(decodeResponse(method("BuyukGetir"), body, back));
    EXPECT_EQ(std::get<JsonText>(back[0]).text, record);

    // A JSON-valued output keeps the value's own text without the surrounding spaces, and a string
    // keeps its quotes.
    ASSERT_TRUE(decodeResponse(method("CarileriVer"), "{\"result\":[ [1,{\"a\":\"b\"}] ]}", back));
    EXPECT_EQ(std::get<JsonText>(back[0]).text, "[1,{\"a\":\"b\"}]");
    ASSERT_TRUE(decodeResponse(method("CarileriVer"), "{\"result\":[\"x\"]}", back));
    EXPECT_EQ(std::get<JsonText>(back[0]).text, "\"x\"");
}

TEST(WireResponse, AStreamAloneTravelsRaw)
{
    const QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    QByteArray body;
    bool raw = false;
    ASSERT_TRUE(encodeResponse(method("VorlanisVer"), {bytes}, false, body, &raw));
    // The lone stream goes out as the bytes themselves and raw is set to true.
    EXPECT_TRUE(raw);
    EXPECT_EQ(body, bytes);
    std::vector<Value> back;
    ASSERT_TRUE(decodeResponse(method("VorlanisVer"), body, back));
    EXPECT_EQ(std::get<QByteArray>(back[0]), bytes);
    // ?json=true asks for the JSON form.
    ASSERT_TRUE(encodeResponse(method("VorlanisVer"), {bytes}, true, body, &raw));
    EXPECT_FALSE(raw);
    // The JSON form puts the bytes in a number array, so 0x89 becomes 137.
    EXPECT_EQ(body, "{\"result\":[[137,80,78,71,13,10,26,10]]}");
}

TEST(WireResponse, BadAnswersFailAndLeaveTheOutputAlone)
{
    struct Case
    {
        const char* method;
        QByteArray body;
    };
    // Every case must fail, including a well-formed error object that arrives as a normal answer.
    const Case cases[] = {
        {"SepetSayisi", "not json"},
        {"SepetSayisi", ""},
        {"SepetSayisi", "[1]"},                              // not an object
        {"SepetSayisi", "{\"result\":[1]"},                  // truncated
        {"SepetSayisi", "{\"result\":[1]}{"},                // trailing text
        {"SepetSayisi", "{\"result\":[\"1\"]}"},             // wrong type
        {"SepetSayisi", "{\"result\":[1.5]}"},               // not an integer
        {"SepetSayisi", "{\"result\":[null]}"},              // null scalar
        {"SepetSayisi", "{\"result\":[]}"},                  // too few
        {"SepetSayisi", "{\"result\":[1,2]}"},               // too many
        {"SepetSayisi", "{\"result\":{}}"},                  // not a list
        {"SepetSayisi", "{\"answer\":[1]}"},                 // no result
        {"KayanYaziGetir", "{\"result\":[\"abc]}"},          // unterminated string
        {"ResimVer5", "{\"result\":[3,[1,2,256]]}"},         // not a byte
        {"ResimVer5", "{\"result\":[3,[1,-2,3]]}"},          // negative byte
        {"ResimVer5", "{\"result\":[3,[1,\"2\",3]]}"},       // text in a byte array
        {"BuyukGetir", "{\"result\":[[1]]}"},                // record that is not an object
        {"SiparisKaydet", "{\"result\":[1]}"},               // number for boolean
        {"SepetSayisi", "{\"error\":\"Sepet bulunamadı\"}"}, // error object with a 200
        {"BuyukGetir", "{\"result\":[{\v]}"},                // record cut short inside
        {"BuyukGetir", "{\"result\":[{\"a\":]}]}"},          // record with a member missing its value
        {"CarileriVer", "{\"result\":[{\"a\":[1,]}]}"},      // trailing comma inside
    };
    for (const Case& c : cases) {
        std::vector<Value> out{QStringLiteral("untouched")};
        QString error;
        EXPECT_FALSE(decodeResponse(method(c.method), c.body, out, &error)) << c.body.constData();
        EXPECT_FALSE(error.isEmpty()) << c.body.constData();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(std::get<QString>(out[0]), "untouched");
    }
}

TEST(WireResponse, ErrorBodies)
{
    // encodeError and decodeErrorBody round trip the message. A SessionExpired body yields its
    // message, and a non-JSON body gets a fixed prefix with the HTTP status followed by the body
    // text.
    EXPECT_EQ(decodeErrorBody(500, encodeError(QStringLiteral("Stok bulunamadı \"X\""))),
              QStringLiteral("Stok bulunamadı \"X\""));
    EXPECT_EQ(decodeErrorBody(403, "{\"SessionExpired\":\"Oturum bitti\"}"), QStringLiteral("Oturum bitti"));
    EXPECT_TRUE(isSessionExpiredBody("{\"SessionExpired\":\"Oturum bitti\"}"));
    EXPECT_FALSE(isSessionExpiredBody("{\"error\":\"x\"}"));
    EXPECT_EQ(decodeErrorBody(502, "<html>Bad Gateway</html>"),
              QStringLiteral("Sunucu hatası (HTTP 502): <html>Bad Gateway</html>"));
}

TEST(WireValue, Int64IsExactOverTheWholeRange)
{
    // 9007199254740993 is 2^53 + 1, which no double can hold, so reading it back exactly shows no
    // double is used along the way; min and max cover both ends.
    for (const qint64 v : {std::numeric_limits<qint64>::min(), qint64(-1), qint64(9007199254740993LL),
                           std::numeric_limits<qint64>::max()}) {
        QByteArray text;
        ASSERT_TRUE(encodeValue(text, Value(v), ValueKind::Int64));
        Value back;
        ASSERT_TRUE(decodeValue(text, ValueKind::Int64, back)) << text.constData();
        EXPECT_EQ(std::get<qint64>(back), v);
    }
    Value back;
    // One past the largest qint64 is refused rather than wrapped or clamped.
    EXPECT_FALSE(decodeValue("9223372036854775808", ValueKind::Int64, back));
}

TEST(WireValue, TextEscapesAndRawUtf8BothRead)
{
    Value back;
    ASSERT_TRUE(decodeValue("\"\\u00c7ARK \\\"A\\\"\\n\\ud83d\\ude97\"", ValueKind::Text, back));
    EXPECT_EQ(std::get<QString>(back), QStringLiteral("ÇARK \"A\"\n🚗"));
    ASSERT_TRUE(decodeValue("\"ÇARK\"", ValueKind::Text, back));
    EXPECT_EQ(std::get<QString>(back), QStringLiteral("ÇARK"));
    // Raw UTF-8 inside the quotes is read as well, but bytes that are not valid UTF-8 are refused.
    EXPECT_FALSE(decodeValue("\"\xff\xfe\"", ValueKind::Text, back)); // not UTF-8
}

TEST(WireRequest, ASingleRecordBodyFeedsTheNextInput)
{
    // CikisGonder(bilgi record): the body is the record itself, not {"_parameters":[…]}.
    TSonucBilgisi s = session();
    const QByteArray record = json::recordToJsonText(&s);
    std::vector<Value> in;
    QString error;
    // The body is the record itself, so it becomes the one input as JsonText with its text
    // unchanged.
    ASSERT_TRUE(decodeRequest(method("CikisGonder"), {}, record, in, &error)) << error.toStdString();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(std::get<JsonText>(in[0]).text, record);
    // and a plain value after a path segment: SepetSecimGuncelle(sirano, secim)
    ASSERT_TRUE(decodeRequest(method("SepetSecimGuncelle"), {"5"}, "1", in, &error));
    EXPECT_EQ(std::get<qint32>(in[1]), 1);
}

// A large request is read by a parser of its own, freed after the call: the parsers a thread keeps do
// not take the capacity of the largest text they met.
TEST(WireRequest, LargeTextsLeaveNoCapacityBehind)
{
    const MethodSpec* spec = findMethod(u"EchoString");
    ASSERT_TRUE(spec);
    std::vector<wire::Value> inputs;
    ASSERT_TRUE(wire::decodeRequest(*spec, {}, "{\"_parameters\":[\"small\"]}", inputs));
    // The baseline is taken after a small call, so parsers that are already kept count toward
    // idle.
    const size_t idle = wire::detail::keptParserBytes();
    const QByteArray large = "{\"_parameters\":[\"" + QByteArray(3 * 1024 * 1024, 'a') + "\"]}";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(wire::decodeRequest(*spec, {}, large, inputs));
        EXPECT_EQ(std::get<QString>(inputs[0]).size(), 3 * 1024 * 1024);
    }
    // Three 3 MiB requests must not raise the kept bytes above the larger of the baseline and
    // twice kKeepLimit.
    EXPECT_LE(wire::detail::keptParserBytes(), std::max(idle, 2 * wire::detail::kKeepLimit));
    // A large answer too.
    QByteArray answer;
    ASSERT_TRUE(wire::encodeResponse(*spec, {QString(QByteArray(3 * 1024 * 1024, 'b'))}, false, answer));
    std::vector<wire::Value> outputs;
    ASSERT_TRUE(wire::decodeResponse(*spec, answer, outputs));
    // The answer path is held to the same bound after encoding and decoding a 3 MiB response.
    EXPECT_LE(wire::detail::keptParserBytes(), std::max(idle, 2 * wire::detail::kKeepLimit));
}
