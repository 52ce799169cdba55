/*
 * Calls the server's TServerMethods1 methods over one ServerConnection, each operation being a
 * typed wrapper around the same path. execute finds the MethodSpec by name, and call encodes the
 * inputs, posts them with exchange to the method's cached target, checks the status and any error
 * answer, and decodes the outputs into wire::Value items. The wrapper then takes its results from
 * those items by position. A ServerMethodCommand is made for each method on its first call. Every
 * failure goes through fail into m_lastError and shows as false or std::nullopt; call clears the
 * error, status and null-record flag before each call.
 */
#include "TServerMethods1Client.h"

#include "ServerConnection.h"
#include "model/RecordJson.h"

#include <QJsonDocument>

namespace kestrova {

// ServerConnection's copy constructor is deleted, so m_connection is initialised from the caller's
// connection rather than a copy of it; that connection must outlive this client and is shared with
// anyone else using it.
TServerMethods1Client::TServerMethods1Client(ServerConnection& connection) : m_connection(connection)
{
}

// Defined out of line; destroying the client releases every ServerMethodCommand held in
// m_commands.
TServerMethods1Client::~TServerMethods1Client() = default;

// Commands exist only for methods that went through prepare, so an unknown name or a method never
// called yields nullptr. The key is the spec's address, so the lookup succeeds only when
// findMethod returns the same object that prepare was given.
const ServerMethodCommand* TServerMethods1Client::command(const QString& methodName) const
{
    const auto it = m_commands.find(findMethod(methodName));
    return it == m_commands.end() ? nullptr : it->second.get();
}

// Returns false so that bool callers can write `return fail(...)`; callers that return an optional
// ignore the false and return std::nullopt themselves, leaving only the message behind.
bool TServerMethods1Client::fail(const QString& error)
{
    m_lastError = error;
    return false;
}

// Builds a method's command once and hands back the same object on every later call, so the target
// path and command text are computed on the first call only.
ServerMethodCommand& TServerMethods1Client::prepare(const MethodSpec& method)
{
    // operator[] inserts an empty unique_ptr the first time a spec is seen, which is what the
    // check below fills. The key is the address of the spec, so the MethodSpec must stay alive as
    // long as this client keeps the command.
    auto& slot = m_commands[&method];
    if (!slot) {
        slot = std::make_unique<ServerMethodCommand>();
        slot->m_method = &method;
        slot->m_text = method.commandText();
        // The quoted name calls the method as it stands with POST (no "update" prefix).
        slot->m_target = m_connection.restPath() + "TServerMethods1/" +
                         wire::encodePathSegment(QLatin1Char('"') + method.name + QLatin1Char('"'));
    }
    // Example: for a method named EchoString the target is restPath(), then "TServerMethods1/",
    // then the path-encoded text "EchoString" with its surrounding double quotes.
    return *slot;
}

// The single route to the server for all operations: encode, exchange, status check, error check,
// decode. Each step that fails stops the call and reports through fail.
bool TServerMethods1Client::call(const MethodSpec& method, const std::vector<wire::Value>& inputs,
                                 std::vector<wire::Value>& outputs)
{
    // Cleared first so that an error, status or null-record flag from an earlier call never
    // appears to belong to this one; m_lastStatus stays 0 when the call fails before any answer
    // arrives.
    m_lastError.clear();
    m_lastStatus = 0;
    m_lastRecordNull = false;
    // Prepared before encoding, so even a call whose inputs fail to encode leaves a command entry;
    // only its execution count and outputs stay untouched.
    ServerMethodCommand& command = prepare(method);
    QByteArray body;
    QString error;
    // Input problems are caught here, before anything is sent, and the message from encodeRequest
    // becomes m_lastError as it stands.
    if (!wire::encodeRequest(method, inputs, body, &error))
        return fail(error);
    HttpAnswer answer;
    // Only a call that reads is sent again after a connection dropped before its answer.
    if (!m_connection.exchange(command.m_target, body, answer, &error, method.readOnly))
        return fail(QStringLiteral("%1: %2").arg(method.name, error));
    // Recorded before the range check, so a caller can read the HTTP status of a rejected call as
    // well as that of a successful one.
    m_lastStatus = answer.status;
    // Any status outside 200 to 299, for example 404 or 500, is a failed call whose message comes
    // from decodeErrorBody. A session that expired is already handled inside exchange, so a status
    // that gets here is the server's final answer.
    if (answer.status < 200 || answer.status > 299)
        return fail(wire::decodeErrorBody(answer.status, answer.body));
    // A raw stream answer is bytes: a JSON error in its place is a failed call, never data to save.
    if (method.rawStreamResult() && answer.contentType.startsWith("application/json"))
        if (const auto why = wire::errorInAnswer(answer.body))
            return fail(*why);
    // Decoded into a local vector so that a decode failure leaves both the caller's outputs and
    // the command's stored outputs unchanged.
    std::vector<wire::Value> values;
    if (!wire::decodeResponse(method, answer.body, values, &error))
        return fail(error);
    // Counted only after a full success. The stored copy must be taken before the move, which
    // leaves values empty and hands its items to the caller.
    ++command.m_executions;
    command.m_outputs = values;
    outputs = std::move(values);
    return true;
}

// Resolves the operation name to its MethodSpec; the typed wrappers below all come through here
// with a literal name.
bool TServerMethods1Client::execute(QStringView name, std::vector<wire::Value> inputs,
                                    std::vector<wire::Value>& outputs)
{
    const MethodSpec* method = findMethod(name);
    // An unknown name stops a debug build here; in a release build the check below reports the
    // name through fail instead.
    Q_ASSERT(method);
    if (!method)
        return fail(QStringLiteral("Bilinmeyen yöntem: %1").arg(name));
    return call(*method, inputs, outputs);
}

// Sends a record argument as its JSON text wrapped in wire::JsonText rather than as a plain
// string, so encodeRequest can tell the two apart.
wire::Value TServerMethods1Client::record(const TSonucBilgisi& value)
{
    return wire::JsonText{json::recordToJsonText(&value)};
}

// Shared body of every operation whose single result is a table. Each input is passed through
// argument and placed in the order given, which must match the method's parameter order on the
// server.
template <class... Inputs>
bool TServerMethods1Client::table(QStringView method, MemTable& result, const Inputs&... inputs)
{
    std::vector<wire::Value> out;
    // The && keeps out[0] from being read when the call failed; the table is always the first
    // output.
    return execute(method, {argument(inputs)...}, out) && takeTable(out[0], result);
}

// A null value is a failed call rather than an empty table, so the caller's result is left as it
// was.
bool TServerMethods1Client::takeTable(wire::Value& value, MemTable& result)
{
    if (wire::isNull(value))
        return fail(QStringLiteral("Sunucu tablo yerine boş (null) yanıt verdi"));
    // std::get throws std::bad_variant_access if the decoded value is not a MemTable; otherwise
    // the table is moved into the caller's result.
    result = std::move(std::get<MemTable>(value));
    return true;
}

// A null stream becomes an empty QByteArray rather than an error, so callers cannot tell a null
// stream from an empty one. Neither path returns std::nullopt.
std::optional<QByteArray> TServerMethods1Client::takeStream(wire::Value& value)
{
    if (wire::isNull(value))
        return QByteArray();
    return std::move(std::get<QByteArray>(value));
}

// A null value becomes the four bytes null, so the result is always JSON text that a parser
// accepts; any other value gives the server's text unchanged.
std::optional<QByteArray> TServerMethods1Client::takeJson(wire::Value& value)
{
    if (wire::isNull(value))
        return QByteArray("null");
    return std::move(std::get<wire::JsonText>(value).text);
}

// Parses a record output into R, returning std::nullopt with m_lastError set when it is null or
// cannot be read.
template <class R> std::optional<R> TServerMethods1Client::takeRecord(const wire::Value& value)
{
    if (wire::isNull(value)) {
        // Set only on this path, so a caller can tell a record the server sent as null apart from
        // one that arrived but would not parse.
        m_lastRecordNull = true;
        fail(QStringLiteral("Sunucu kayıt yerine boş (null) yanıt verdi"));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(std::get<wire::JsonText>(value).text, &parseError);
    std::optional<R> record;
    QString error;
    // Four ways to fail: the text is not valid JSON, the document is not an object, recordFromJson
    // rejects the object, or it accepts it but leaves the optional empty. The message prefers
    // recordFromJson's error and otherwise uses the parser's text.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
        !json::recordFromJson(QJsonValue(doc.object()), record, &error) || !record) {
        fail(QStringLiteral("Sunucunun gönderdiği kayıt okunamadı: %1")
                 .arg(error.isEmpty() ? parseError.errorString() : error));
        return std::nullopt;
    }
    return record;
}

// --- Operations -------------------------------------------------------------------------------

std::optional<TSonucBilgisi> TServerMethods1Client::BuyukGetir(const QString& idsi)
{
    // Signs this machine's identifier in: idsi is the only input and the result is the session
    // record.
    std::vector<wire::Value> out;
    if (!execute(u"BuyukGetir", {idsi}, out))
        return std::nullopt;
    // An unreadable or null record leaves signedIn empty, so the note below records an empty
    // identifier. Only a present record whose Varmi() is true and whose AKTIF() equals 1 counts as
    // signed in; AKTIF 0, for example, notes an empty identifier.
    auto signedIn = takeRecord<TSonucBilgisi>(out[0]);
    // The session now carries this machine's user (or no one): an expired one is signed in again
    // with the same identifier.
    m_connection.noteSignIn(signedIn && signedIn->Varmi() && signedIn->AKTIF() == 1 ? idsi : QString());
    return signedIn;
}

// Only success or failure is reported; any outputs the method returns are discarded.
bool TServerMethods1Client::CikisGonder(const TSonucBilgisi& bilgi)
{
    std::vector<wire::Value> out;
    return execute(u"CikisGonder", {record(bilgi)}, out);
}

// Not routed through execute: the session is ended by the connection itself. For that reason only
// m_lastError is cleared here, and m_lastStatus and m_lastRecordNull keep the values of the
// previous call.
bool TServerMethods1Client::CloseSession()
{
    m_lastError.clear();
    return m_connection.closeSession(&m_lastError);
}

std::optional<TMobilCariBilgisi> TServerMethods1Client::MobilCariBilgisiGetir(qint32 sirano,
                                                                              const QString& _idsi)
{
    // Same shape as the other record operations: the call's failure and the record's failure both
    // become std::nullopt, and m_lastError tells them apart.
    std::vector<wire::Value> out;
    if (!execute(u"MobilCariBilgisiGetir", {sirano, _idsi}, out))
        return std::nullopt;
    return takeRecord<TMobilCariBilgisi>(out[0]);
}

std::optional<qint32> TServerMethods1Client::MailGonserCari(
    const QString& idsi, const QString& baslik, const QString& firmaadi, const QString& adres1,
    const QString& adres2, const QString& ilce, const QString& sehir, const QString& telefon,
    const QString& fax, const QString& vd, const QString& vn, const QString& yetkili,
    const QString& kullaniciadi, const QString& sifre, const QString& mail, const QString& kargoambar)
{
    // Sixteen string inputs, placed in the order given; the qint32 result is the first output.
    std::vector<wire::Value> out;
    if (!execute(u"MailGonserCari",
                 {idsi, baslik, firmaadi, adres1, adres2, ilce, sehir, telefon, fax, vd, vn, yetkili,
                  kullaniciadi, sifre, mail, kargoambar},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<qint32> TServerMethods1Client::MailGonserCariNormal(
    const QString& idsi, const QString& baslik, const QString& firmaadi, const QString& adres1,
    const QString& adres2, const QString& ilce, const QString& sehir, const QString& telefon,
    const QString& fax, const QString& vd, const QString& vn, const QString& yetkili,
    const QString& kullaniciadi, const QString& sifre, const QString& mail, const QString& kargoambar,
    const QString& konu)
{
    // The same sixteen inputs as MailGonserCari with konu appended as the seventeenth.
    std::vector<wire::Value> out;
    if (!execute(u"MailGonserCariNormal",
                 {idsi, baslik, firmaadi, adres1, adres2, ilce, sehir, telefon, fax, vd, vn, yetkili,
                  kullaniciadi, sifre, mail, kargoambar, konu},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

bool TServerMethods1Client::CariAra(const TSonucBilgisi& bil, const QString& aranan, MemTable& result)
{
    // The record goes first and the search text second, matching the server's parameter order.
    return table(u"CariAra", result, record(bil), aranan);
}

std::optional<qint32> TServerMethods1Client::SepetSayisi(const TSonucBilgisi& bil)
{
    // The count is the first output; std::get throws if the decoded value is not a qint32.
    std::vector<wire::Value> out;
    if (!execute(u"SepetSayisi", {record(bil)}, out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<TTusSonuclari> TServerMethods1Client::TusSonuclariVer(const TSonucBilgisi& bil)
{
    std::vector<wire::Value> out;
    if (!execute(u"TusSonuclariVer", {record(bil)}, out))
        return std::nullopt;
    return takeRecord<TTusSonuclari>(out[0]);
}

bool TServerMethods1Client::CariSepetVer(const TSonucBilgisi& bil, qint32 n, MemTable& result)
{
    // Two inputs: the record and then n.
    return table(u"CariSepetVer", result, record(bil), n);
}

std::optional<QByteArray> TServerMethods1Client::RaporGetir(qint32 raporno, qint32 bolum, qint32 idno,
                                                            qint32 carino, const QString& saticiadi,
                                                            double tarih1, double tarih2, qint64& size)
{
    // Seven inputs. Two outputs come back: the size first, then the stream.
    std::vector<wire::Value> out;
    if (!execute(u"RaporGetir", {raporno, bolum, idno, carino, saticiadi, tarih1, tarih2}, out))
        return std::nullopt;
    // size is written only after a successful call; on failure the caller's variable keeps its
    // previous value. A null stream still writes the size the server sent and then yields empty
    // bytes.
    size = std::get<qint64>(out[0]);
    return takeStream(out[1]);
}

bool TServerMethods1Client::BalonGetir(const TSonucBilgisi& bil, MemTable& result)
{
    return table(u"BalonGetir", result, record(bil));
}

bool TServerMethods1Client::StokAraDulvane(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result)
{
    return table(u"StokAraDulvane", result, kod, record(bilgi));
}

bool TServerMethods1Client::DepartmanlariGetir(MemTable& result)
{
    // Takes no inputs, so the argument list is empty and the table is the only output.
    return table(u"DepartmanlariGetir", result);
}

std::optional<QByteArray> TServerMethods1Client::ResimVer5(qint32 stokno, qint64& boy)
{
    // Same two outputs as RaporGetir: the size as qint64, then the image bytes as a stream.
    std::vector<wire::Value> out;
    if (!execute(u"ResimVer5", {stokno}, out))
        return std::nullopt;
    boy = std::get<qint64>(out[0]);
    return takeStream(out[1]);
}

bool TServerMethods1Client::YenilerVer(qint32 carino, MemTable& result)
{
    return table(u"YenilerVer", result, carino);
}

bool TServerMethods1Client::KampanyaliVer(qint32 cario, qint32 satici, MemTable& result)
{
    return table(u"KampanyaliVer", result, cario, satici);
}

bool TServerMethods1Client::TumSiparislerVer(qint32 carino, qint32 stokno, MemTable& result)
{
    return table(u"TumSiparislerVer", result, carino, stokno);
}

bool TServerMethods1Client::SepetVer(qint32 carino, MemTable& result)
{
    return table(u"SepetVer", result, carino);
}

std::optional<qint32> TServerMethods1Client::SepetEkle(const TSonucBilgisi& bilgim, qint32 carino,
                                                       qint32 stokno, const QString& barkod,
                                                       const QString& stokadi, double miktar, double kdv,
                                                       double fiyat, double indirim, qint32 verenid, qint32 k)
{
    // Eleven inputs in the server's order, starting with the record; the qint32 result is the
    // first output.
    std::vector<wire::Value> out;
    if (!execute(u"SepetEkle",
                 {record(bilgim), carino, stokno, barkod, stokadi, miktar, kdv, fiyat, indirim, verenid, k},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<qint32> TServerMethods1Client::SepetGuncelle(const TSonucBilgisi& bilgim, qint32 carino,
                                                           qint32 stokno, const QString& barkod,
                                                           const QString& stokadi, double miktar, double kdv,
                                                           double fiyat, double indirim, qint32 verenid,
                                                           qint32 _sepetsirano)
{
    // The same layout as SepetEkle, except that _sepetsirano takes the place of k as the eleventh
    // input.
    std::vector<wire::Value> out;
    if (!execute(u"SepetGuncelle",
                 {record(bilgim), carino, stokno, barkod, stokadi, miktar, kdv, fiyat, indirim, verenid,
                  _sepetsirano},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<qint32> TServerMethods1Client::SepetSatirSil(const TSonucBilgisi& bilgi, qint32 satirno,
                                                           const QString& aciklamam)
{
    std::vector<wire::Value> out;
    // Three inputs: the record, then the line number, then the explanation text.
    if (!execute(u"SepetSatirSil", {record(bilgi), satirno, aciklamam}, out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<qint32> TServerMethods1Client::SepetHepsiniSil(const TSonucBilgisi& bilgi)
{
    std::vector<wire::Value> out;
    if (!execute(u"SepetHepsiniSil", {record(bilgi)}, out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

bool TServerMethods1Client::SepetSecimGuncelle(qint32 sirano, qint32 secim)
{
    std::vector<wire::Value> out;
    // Reports only whether the call succeeded; outputs are not read.
    return execute(u"SepetSecimGuncelle", {sirano, secim}, out);
}

bool TServerMethods1Client::TeslimVer(MemTable& result)
{
    return table(u"TeslimVer", result);
}

bool TServerMethods1Client::KargoVer(MemTable& result)
{
    return table(u"KargoVer", result);
}

bool TServerMethods1Client::KargolarVer(qint32 gn, MemTable& result)
{
    return table(u"KargolarVer", result, gn);
}

std::optional<bool> TServerMethods1Client::SiparisKaydet(const TSonucBilgisi& BB, qint32 _carino,
                                                         qint32 _teslim, qint32 _kargo,
                                                         const QString& _aciklama, qint32 _verenid,
                                                         qint32 _kargoyeni)
{
    // std::nullopt means the call failed, while false is the server's own answer, so callers must
    // check both.
    std::vector<wire::Value> out;
    if (!execute(u"SiparisKaydet", {record(BB), _carino, _teslim, _kargo, _aciklama, _verenid, _kargoyeni},
                 out))
        return std::nullopt;
    return std::get<bool>(out[0]);
}

bool TServerMethods1Client::BakiyelerVer(qint32 carino, MemTable& result)
{
    return table(u"BakiyelerVer", result, carino);
}

std::optional<qint32> TServerMethods1Client::BakiyeDuzenle(const TSonucBilgisi& k, qint32 stokno,
                                                           qint32 sepetsirano, qint32 siparissirano,
                                                           double Adet, double Bakiye, const QString& barkod)
{
    std::vector<wire::Value> out;
    // BakiyeDuzenle and BakiyeDegistir send the same seven inputs in the same order; only the
    // method name differs.
    if (!execute(u"BakiyeDuzenle", {record(k), stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<qint32> TServerMethods1Client::BakiyeDegistir(const TSonucBilgisi& k, qint32 stokno,
                                                            qint32 sepetsirano, qint32 siparissirano,
                                                            double Adet, double Bakiye, const QString& barkod)
{
    std::vector<wire::Value> out;
    if (!execute(u"BakiyeDegistir", {record(k), stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<qint32> TServerMethods1Client::BakiyeFiyatDegistir(const TSonucBilgisi& k, qint32 stokno,
                                                                 qint32 sepetsirano, qint32 siparissirano,
                                                                 double Adet, double Bakiye,
                                                                 const QString& barkod, double fiyat,
                                                                 double ind)
{
    std::vector<wire::Value> out;
    // Nine inputs: the seven of BakiyeDegistir followed by fiyat and ind.
    if (!execute(u"BakiyeFiyatDegistir",
                 {record(k), stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod, fiyat, ind}, out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<TSiparisDipAyrinti> TServerMethods1Client::SiparisAytintisiDip(qint32 carino, qint32 siranosu)
{
    std::vector<wire::Value> out;
    if (!execute(u"SiparisAytintisiDip", {carino, siranosu}, out))
        return std::nullopt;
    // An unreadable record yields std::nullopt even though the call itself succeeded.
    return takeRecord<TSiparisDipAyrinti>(out[0]);
}

bool TServerMethods1Client::OncekiSiparisler2(qint32 carino, MemTable& result)
{
    return table(u"OncekiSiparisler2", result, carino);
}

bool TServerMethods1Client::SiparisAyrintisi(qint32 carino, qint32 idnosu, MemTable& result)
{
    return table(u"SiparisAyrintisi", result, carino, idnosu);
}

bool TServerMethods1Client::CariEkstreVer2(qint32 carino, double TARIH1, double TARIH2, MemTable& result)
{
    return table(u"CariEkstreVer2", result, carino, TARIH1, TARIH2);
}

bool TServerMethods1Client::CariEkstreVer2Baslik(qint32 carino, double tarih1, MemTable& result)
{
    return table(u"CariEkstreVer2Baslik", result, carino, tarih1);
}

bool TServerMethods1Client::FaturaGetir(qint32 carino, qint32 idnosu, MemTable& result)
{
    return table(u"FaturaGetir", result, carino, idnosu);
}

bool TServerMethods1Client::FaturaAltGetir(qint32 idnosu, MemTable& result)
{
    return table(u"FaturaAltGetir", result, idnosu);
}

bool TServerMethods1Client::Tahsilat(qint32 idnosu, MemTable& result)
{
    return table(u"Tahsilat", result, idnosu);
}

std::optional<qint32> TServerMethods1Client::SanalposSiranoVer(qint32 idnosu)
{
    std::vector<wire::Value> out;
    if (!execute(u"SanalposSiranoVer", {idnosu}, out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<QByteArray> TServerMethods1Client::SAnalPosPdfVer(qint32 sirano, qint64& boy)
{
    std::vector<wire::Value> out;
    // The size as qint64 comes first, then the PDF bytes taken as a stream.
    if (!execute(u"SAnalPosPdfVer", {sirano}, out))
        return std::nullopt;
    boy = std::get<qint64>(out[0]);
    return takeStream(out[1]);
}

bool TServerMethods1Client::DosyaListesi2(MemTable& result)
{
    return table(u"DosyaListesi2", result);
}

std::optional<QByteArray> TServerMethods1Client::BelgeIndir(qint32 sirano, qint64& size, QString& adi)
{
    std::vector<wire::Value> out;
    // Three outputs: the size, the file name and the document bytes. size and adi are written only
    // after the call succeeds.
    if (!execute(u"BelgeIndir", {sirano}, out))
        return std::nullopt;
    size = std::get<qint64>(out[0]);
    adi = std::get<QString>(out[1]);
    return takeStream(out[2]);
}

std::optional<QString> TServerMethods1Client::KayanYaziGetir()
{
    std::vector<wire::Value> out;
    // A call with no inputs; the text is the first output.
    if (!execute(u"KayanYaziGetir", {}, out))
        return std::nullopt;
    return std::get<QString>(out[0]);
}

std::optional<QByteArray> TServerMethods1Client::BannerResimVer(qint64& size)
{
    std::vector<wire::Value> out;
    if (!execute(u"BannerResimVer", {}, out))
        return std::nullopt;
    size = std::get<qint64>(out[0]);
    return takeStream(out[1]);
}

std::optional<qint32> TServerMethods1Client::AcilisReklamAdet()
{
    std::vector<wire::Value> out;
    // A count with no inputs; the qint32 is the first output.
    if (!execute(u"AcilisReklamAdet", {}, out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<TAcilisEkran> TServerMethods1Client::AcilisREklamVer(qint32 sira)
{
    std::vector<wire::Value> out;
    if (!execute(u"AcilisREklamVer", {sira}, out))
        return std::nullopt;
    return takeRecord<TAcilisEkran>(out[0]);
}

std::optional<TAcilisEkranlariki> TServerMethods1Client::AcilisEkranlarVer2()
{
    std::vector<wire::Value> out;
    if (!execute(u"AcilisEkranlarVer2", {}, out))
        return std::nullopt;
    return takeRecord<TAcilisEkranlariki>(out[0]);
}

bool TServerMethods1Client::DSServerModuleCreate()
{
    std::vector<wire::Value> out;
    // The single std::monostate item fills the method's one input slot with an empty wire::Value.
    return execute(u"DSServerModuleCreate", {std::monostate{}}, out);
}

std::optional<QString> TServerMethods1Client::EchoString(const QString& Value)
{
    std::vector<wire::Value> out;
    // Sends Value and returns the text the server gives back as the first output.
    if (!execute(u"EchoString", {Value}, out))
        return std::nullopt;
    return std::get<QString>(out[0]);
}

std::optional<QString> TServerMethods1Client::ReverseString(const QString& Value)
{
    std::vector<wire::Value> out;
    if (!execute(u"ReverseString", {Value}, out))
        return std::nullopt;
    return std::get<QString>(out[0]);
}

bool TServerMethods1Client::StokAra(const QString& kod, const QString& carino, qint32 satici,
                                    MemTable& result)
{
    // Here carino is sent as a string and satici as a qint32, unlike the integer carino inputs of
    // most other operations.
    return table(u"StokAra", result, kod, carino, satici);
}

bool TServerMethods1Client::SepetVer2(qint32 carino, MemTable& result)
{
    return table(u"SepetVer2", result, carino);
}

bool TServerMethods1Client::OncekiSiparisler(qint32 carino, MemTable& result)
{
    return table(u"OncekiSiparisler", result, carino);
}

bool TServerMethods1Client::CariEkstreVer(qint32 carino, MemTable& result)
{
    return table(u"CariEkstreVer", result, carino);
}

bool TServerMethods1Client::QuorrinYenilerVer(qint32 carino, MemTable& result)
{
    return table(u"QuorrinYenilerVer", result, carino);
}

bool TServerMethods1Client::YenilerVerMobile(qint32 carino, MemTable& result)
{
    return table(u"YenilerVerMobile", result, carino);
}

bool TServerMethods1Client::KampanyaliVer2(qint32 cario, qint32 satici, MemTable& result)
{
    return table(u"KampanyaliVer2", result, cario, satici);
}

bool TServerMethods1Client::QuorrinKampanyaliVer(qint32 cario, qint32 satici, MemTable& result)
{
    return table(u"QuorrinKampanyaliVer", result, cario, satici);
}

bool TServerMethods1Client::KampanyaliVermMobil(qint32 cario, qint32 satici, MemTable& result)
{
    return table(u"KampanyaliVermMobil", result, cario, satici);
}

bool TServerMethods1Client::DuyuruVer(MemTable& result)
{
    return table(u"DuyuruVer", result);
}

bool TServerMethods1Client::DuyuruVer2(MemTable& result)
{
    return table(u"DuyuruVer2", result);
}

bool TServerMethods1Client::BakiyelerVer2(qint32 carino, MemTable& result)
{
    return table(u"BakiyelerVer2", result, carino);
}

std::optional<QByteArray> TServerMethods1Client::ResimVer6(qint32 stokno, qint64& boy)
{
    // Unlike ResimVer5, the second output is taken as JSON text, so a null image comes back as the
    // text null rather than as empty bytes.
    std::vector<wire::Value> out;
    if (!execute(u"ResimVer6", {stokno}, out))
        return std::nullopt;
    boy = std::get<qint64>(out[0]);
    return takeJson(out[1]);
}

bool TServerMethods1Client::StokAraGetir(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result)
{
    return table(u"StokAraGetir", result, kod, record(bilgi));
}

bool TServerMethods1Client::StokAraZorvik2(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result)
{
    return table(u"StokAraZorvik2", result, kod, record(bilgi));
}

bool TServerMethods1Client::YenilerVer2(qint32 carino, MemTable& result)
{
    return table(u"YenilerVer2", result, carino);
}

bool TServerMethods1Client::Hastrel(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result)
{
    return table(u"Hastrel", result, kod, record(bilgi));
}

bool TServerMethods1Client::StokAraQuorrin(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result)
{
    return table(u"StokAraQuorrin", result, kod, record(bilgi));
}

bool TServerMethods1Client::StokAraZorvik(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result)
{
    return table(u"StokAraZorvik", result, kod, record(bilgi));
}

std::optional<qint32> TServerMethods1Client::SepetEkle2(const TSonucBilgisi& bilgim, qint32 carino,
                                                        qint32 stokno, const QString& barkod,
                                                        const QString& stokadi, double miktar, double kdv,
                                                        double fiyat, double ind1, qint32 verenid, qint32 k,
                                                        double ind2, double ind3, double ind4)
{
    std::vector<wire::Value> out;
    // The SepetEkle inputs with ind1 in place of indirim and ind2, ind3, ind4 appended, fourteen
    // in all.
    if (!execute(u"SepetEkle2",
                 {record(bilgim), carino, stokno, barkod, stokadi, miktar, kdv, fiyat, ind1, verenid, k, ind2,
                  ind3, ind4},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

std::optional<qint32> TServerMethods1Client::SepetGuncelle2(const TSonucBilgisi& bilgim, qint32 carino,
                                                            qint32 stokno, const QString& barkod,
                                                            const QString& stokadi, double miktar, double kdv,
                                                            double fiyat, double ind1, qint32 verenid,
                                                            qint32 _sepetsirano, double ind2, double ind3,
                                                            double ind4)
{
    std::vector<wire::Value> out;
    // Mirrors SepetGuncelle with the three extra discount values appended, for fourteen inputs.
    if (!execute(u"SepetGuncelle2",
                 {record(bilgim), carino, stokno, barkod, stokadi, miktar, kdv, fiyat, ind1, verenid,
                  _sepetsirano, ind2, ind3, ind4},
                 out))
        return std::nullopt;
    return std::get<qint32>(out[0]);
}

bool TServerMethods1Client::Oncekiler(qint32 carino, MemTable& result)
{
    return table(u"Oncekiler", result, carino);
}

bool TServerMethods1Client::SiparisAyrintisi2(qint32 carino, qint32 idnosu, MemTable& result)
{
    return table(u"SiparisAyrintisi2", result, carino, idnosu);
}

std::optional<QByteArray> TServerMethods1Client::DosyaIndir(qint64& size)
{
    std::vector<wire::Value> out;
    // No inputs; the outputs are the size, then the file bytes.
    if (!execute(u"DosyaIndir", {}, out))
        return std::nullopt;
    size = std::get<qint64>(out[0]);
    return takeStream(out[1]);
}

std::optional<QByteArray> TServerMethods1Client::BelgeIndir2(qint32 sirano, qint64& size, QString& adi,
                                                             const TSonucBilgisi& bilgi)
{
    std::vector<wire::Value> out;
    // The record follows sirano, and the three outputs arrive in the same order as BelgeIndir's.
    if (!execute(u"BelgeIndir2", {sirano, record(bilgi)}, out))
        return std::nullopt;
    size = std::get<qint64>(out[0]);
    adi = std::get<QString>(out[1]);
    return takeStream(out[2]);
}

std::optional<QByteArray> TServerMethods1Client::BannerResimVer2(qint64& size)
{
    std::vector<wire::Value> out;
    if (!execute(u"BannerResimVer2", {}, out))
        return std::nullopt;
    size = std::get<qint64>(out[0]);
    return takeStream(out[1]);
}

std::optional<QByteArray> TServerMethods1Client::BannerResimVer3(qint64& size)
{
    std::vector<wire::Value> out;
    if (!execute(u"BannerResimVer3", {}, out))
        return std::nullopt;
    size = std::get<qint64>(out[0]);
    return takeStream(out[1]);
}

std::optional<qint32> TServerMethods1Client::KurlariAl(double& usd, double& eur)
{
    std::vector<wire::Value> out;
    // Three outputs: usd, eur and then the qint32 result. The references are written only after
    // the call succeeds.
    if (!execute(u"KurlariAl", {}, out))
        return std::nullopt;
    usd = std::get<double>(out[0]);
    eur = std::get<double>(out[1]);
    return std::get<qint32>(out[2]);
}

std::optional<TMobilStoklar> TServerMethods1Client::MobilStokara(const QString& kod,
                                                                 const TSonucBilgisi& bilgi, qint32 neresi,
                                                                 qint32 nekadar)
{
    std::vector<wire::Value> out;
    // Four inputs; the record is the only output read.
    if (!execute(u"MobilStokara", {kod, record(bilgi), neresi, nekadar}, out))
        return std::nullopt;
    return takeRecord<TMobilStoklar>(out[0]);
}

std::optional<TMobilStok> TServerMethods1Client::MobilStokNoAra(qint32 stokno, const TSonucBilgisi& bilgi)
{
    std::vector<wire::Value> out;
    if (!execute(u"MobilStokNoAra", {stokno, record(bilgi)}, out))
        return std::nullopt;
    return takeRecord<TMobilStok>(out[0]);
}

std::optional<TMobilSepetler> TServerMethods1Client::SepetMobilVer(qint32 carino)
{
    std::vector<wire::Value> out;
    if (!execute(u"SepetMobilVer", {carino}, out))
        return std::nullopt;
    return takeRecord<TMobilSepetler>(out[0]);
}

std::optional<TAcilisEkranlar> TServerMethods1Client::AcilisEkranlarVer()
{
    std::vector<wire::Value> out;
    if (!execute(u"AcilisEkranlarVer", {}, out))
        return std::nullopt;
    return takeRecord<TAcilisEkranlar>(out[0]);
}

std::optional<TMobilStoklar> TServerMethods1Client::MobilStokaraAdimli(const QString& kod,
                                                                       const TSonucBilgisi& bilgi,
                                                                       qint32 neresi, qint32 nekadar,
                                                                       qint32 ilk, qint32 Adet, bool& kalan,
                                                                       qint32& toplam)
{
    std::vector<wire::Value> out;
    if (!execute(u"MobilStokaraAdimli", {kod, record(bilgi), neresi, nekadar, ilk, Adet}, out))
        return std::nullopt;
    // The record, the third output, is read before the out-parameters, so when it is null or
    // unreadable kalan and toplam stay unchanged and std::nullopt is returned.
    auto value = takeRecord<TMobilStoklar>(out[2]);
    if (!value)
        return std::nullopt;
    // The remaining flag comes from the first output and the total from the second.
    kalan = std::get<bool>(out[0]);
    toplam = std::get<qint32>(out[1]);
    return value;
}

bool TServerMethods1Client::QuorrindeAra(const QString& s, MemTable& result)
{
    return table(u"QuorrindeAra", result, s);
}

bool TServerMethods1Client::DosyaListesi(MemTable& result)
{
    return table(u"DosyaListesi", result);
}

bool TServerMethods1Client::AcilisEkranlariVerData(MemTable& result)
{
    return table(u"AcilisEkranlariVerData", result);
}

std::optional<QString> TServerMethods1Client::BuyukResimVer(qint32 stokno, qint32& boy)
{
    std::vector<wire::Value> out;
    // boy is a qint32 here, unlike the qint64 sizes of the other image operations, and the image
    // arrives as text rather than as a stream.
    if (!execute(u"BuyukResimVer", {stokno}, out))
        return std::nullopt;
    boy = std::get<qint32>(out[0]);
    return std::get<QString>(out[1]);
}

bool TServerMethods1Client::HttpResimVer(qint32 stokno)
{
    std::vector<wire::Value> out;
    // Only whether the call succeeded is reported.
    return execute(u"HttpResimVer", {stokno}, out);
}

std::optional<QString> TServerMethods1Client::KucukResimVer(qint32 stokno)
{
    std::vector<wire::Value> out;
    if (!execute(u"KucukResimVer", {stokno}, out))
        return std::nullopt;
    return std::get<QString>(out[0]);
}

std::optional<bool> TServerMethods1Client::SifremiUnuttum(const QString& idsi, qint32& mailvarmi)
{
    std::vector<wire::Value> out;
    // The qint32 output comes first and fills mailvarmi; the bool result is the second output.
    if (!execute(u"SifremiUnuttum", {idsi}, out))
        return std::nullopt;
    mailvarmi = std::get<qint32>(out[0]);
    return std::get<bool>(out[1]);
}

std::optional<qint32> TServerMethods1Client::BalonGetir2(qint32 carino, qint32& sepet, qint32& yenistok,
                                                         qint32& kampnayali, qint32& duyuru, qint32& Bakiye,
                                                         qint32& dosya)
{
    std::vector<wire::Value> out;
    // Seven outputs: the first six fill the references in the order listed, and the seventh is
    // returned. None of them is written on failure.
    if (!execute(u"BalonGetir2", {carino}, out))
        return std::nullopt;
    sepet = std::get<qint32>(out[0]);
    yenistok = std::get<qint32>(out[1]);
    kampnayali = std::get<qint32>(out[2]);
    duyuru = std::get<qint32>(out[3]);
    Bakiye = std::get<qint32>(out[4]);
    dosya = std::get<qint32>(out[5]);
    return std::get<qint32>(out[6]);
}

std::optional<qint32> TServerMethods1Client::MobilSiparisKaydet(qint32 idnosu)
{
    std::vector<wire::Value> out;
    if (!execute(u"MobilSiparisKaydet", {idnosu}, out))
        return std::nullopt;
    // The qint32 result is the first output.
    return std::get<qint32>(out[0]);
}

bool TServerMethods1Client::RaporAlinanSiparisler(const TSonucBilgisi& bilgi, double tarih1, double tarih2,
                                                  MemTable& result)
{
    // The record comes first, then the two dates as doubles; the table is the only output.
    return table(u"RaporAlinanSiparisler", result, record(bilgi), tarih1, tarih2);
}

bool TServerMethods1Client::RaporEnCokSatilanStoklar(const TSonucBilgisi& bilgi, double tarih1, double tarih2,
                                                     MemTable& result)
{
    return table(u"RaporEnCokSatilanStoklar", result, record(bilgi), tarih1, tarih2);
}

std::optional<QString> TServerMethods1Client::CariDurumVer(qint32 carino)
{
    std::vector<wire::Value> out;
    if (!execute(u"CariDurumVer", {carino}, out))
        return std::nullopt;
    return std::get<QString>(out[0]);
}

bool TServerMethods1Client::AramaGonderAl(const TSonucBilgisi& b, const QString& kod, qint32 Adet)
{
    std::vector<wire::Value> out;
    // Three inputs: the record, the code and the count; outputs are ignored.
    return execute(u"AramaGonderAl", {record(b), kod, Adet}, out);
}

std::optional<QByteArray> TServerMethods1Client::CarileriVer()
{
    std::vector<wire::Value> out;
    if (!execute(u"CarileriVer", {}, out))
        return std::nullopt;
    // A null answer becomes the text null, as in takeJson.
    return takeJson(out[0]);
}

std::optional<QByteArray> TServerMethods1Client::VorlanisVer()
{
    std::vector<wire::Value> out;
    if (!execute(u"VorlanisVer", {}, out))
        return std::nullopt;
    // A null stream comes back as empty bytes, not as a failure.
    return takeStream(out[0]);
}

std::optional<QString> TServerMethods1Client::SiparisAlinirmi(qint32 carino)
{
    std::vector<wire::Value> out;
    // Returns the first output as text; std::get throws if it has another type.
    if (!execute(u"SiparisAlinirmi", {carino}, out))
        return std::nullopt;
    return std::get<QString>(out[0]);
}

std::optional<QString> TServerMethods1Client::CariVadeGunGecmismiBul(qint32 carino)
{
    std::vector<wire::Value> out;
    if (!execute(u"CariVadeGunGecmismiBul", {carino}, out))
        return std::nullopt;
    return std::get<QString>(out[0]);
}

} // namespace kestrova
