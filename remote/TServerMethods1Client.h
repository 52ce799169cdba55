#pragma once

// The typed client of the server class TServerMethods1: one operation per server method, named as the
// method, arguments in its parameter order, out-parameters as references set after the call, and the
// result last. MobilStokaraGeri is left out: its callback parameter cannot travel over HTTP (call() refuses
// it).
//
// Errors are values: an operation returns false / an empty optional and lastError() says why (a
// transport failure, an HTTP error with the server's "error" text, or an answer that does not decode).
// Out-parameters and table results are written only when the whole answer decoded, so a screen never
// sees half a table. Records come back as copies; a record argument is marshalled at the call, so the
// caller's record is never touched. A null record result counts as a failed call.
//
// Each method gets one command object ("TServerMethods1.<Name>") at its first call on this client;
// later calls reuse it. The command keeps the outputs of its last run until it runs again or the
// client is destroyed (lastOutputs()).

#include "model/MemTable.h"
#include "model/Records.h"
#include "protocol/MethodCatalog.h"
#include "protocol/WireCodec.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrova {

class ServerConnection;

class ServerMethodCommand
{
public:
    const MethodSpec& method() const { return *m_method; }
    const QString& text() const { return m_text; } // "TServerMethods1.<Name>"
    int executionCount() const { return m_executions; }
    const std::vector<wire::Value>& lastOutputs() const { return m_outputs; }

private:
    friend class TServerMethods1Client;
    const MethodSpec* m_method = nullptr;
    QString m_text;
    QByteArray m_target; // request path, built once when the command is prepared
    int m_executions = 0;
    std::vector<wire::Value> m_outputs;
};

class TServerMethods1Client
{
public:
    // The connection must outlive the client; it is normally opened by EnsureConnected first.
    explicit TServerMethods1Client(ServerConnection& connection);
    ~TServerMethods1Client();
    TServerMethods1Client(const TServerMethods1Client&) = delete;
    TServerMethods1Client& operator=(const TServerMethods1Client&) = delete;

    const QString& lastError() const { return m_lastError; }
    // HTTP status of the last answer (0 when none arrived).
    int lastHttpStatus() const { return m_lastStatus; }
    // True when the last record-returning call failed only because the server sent null (no such
    // record) rather than through a connection, server or decoding error.
    bool lastRecordWasNull() const { return m_lastRecordNull; }

    // Any method by its catalogue entry: inputs in declaration order, outputs = out-parameters then
    // the result. This is what the typed operations and kestrova-call use.
    bool call(const MethodSpec& method, const std::vector<wire::Value>& inputs,
              std::vector<wire::Value>& outputs);

    // The prepared commands of this client.
    int commandCount() const { return int(m_commands.size()); }
    const ServerMethodCommand* command(const QString& methodName) const;

    std::optional<TSonucBilgisi> BuyukGetir(const QString& idsi);
    bool CikisGonder(const TSonucBilgisi& bilgi);
    // Ends the connection's DataSnap session (not a method of TServerMethods1: /CloseSession/).
    bool CloseSession();
    std::optional<TMobilCariBilgisi> MobilCariBilgisiGetir(qint32 sirano, const QString& _idsi);
    std::optional<qint32> MailGonserCari(const QString& idsi, const QString& baslik, const QString& firmaadi,
                                         const QString& adres1, const QString& adres2, const QString& ilce,
                                         const QString& sehir, const QString& telefon, const QString& fax,
                                         const QString& vd, const QString& vn, const QString& yetkili,
                                         const QString& kullaniciadi, const QString& sifre,
                                         const QString& mail, const QString& kargoambar);
    std::optional<qint32> MailGonserCariNormal(const QString& idsi, const QString& baslik,
                                               const QString& firmaadi, const QString& adres1,
                                               const QString& adres2, const QString& ilce,
                                               const QString& sehir, const QString& telefon,
                                               const QString& fax, const QString& vd, const QString& vn,
                                               const QString& yetkili, const QString& kullaniciadi,
                                               const QString& sifre, const QString& mail,
                                               const QString& kargoambar, const QString& konu);
    bool CariAra(const TSonucBilgisi& bil, const QString& aranan, MemTable& result);
    std::optional<qint32> SepetSayisi(const TSonucBilgisi& bil);
    std::optional<TTusSonuclari> TusSonuclariVer(const TSonucBilgisi& bil);
    bool CariSepetVer(const TSonucBilgisi& bil, qint32 n, MemTable& result);
    std::optional<QByteArray> RaporGetir(qint32 raporno, qint32 bolum, qint32 idno, qint32 carino,
                                         const QString& saticiadi, double tarih1, double tarih2,
                                         qint64& size);
    bool BalonGetir(const TSonucBilgisi& bil, MemTable& result);
    bool StokAraDulvane(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result);
    bool DepartmanlariGetir(MemTable& result);
    std::optional<QByteArray> ResimVer5(qint32 stokno, qint64& boy);
    bool YenilerVer(qint32 carino, MemTable& result);
    bool KampanyaliVer(qint32 cario, qint32 satici, MemTable& result);
    bool TumSiparislerVer(qint32 carino, qint32 stokno, MemTable& result);
    bool SepetVer(qint32 carino, MemTable& result);
    std::optional<qint32> SepetEkle(const TSonucBilgisi& bilgim, qint32 carino, qint32 stokno,
                                    const QString& barkod, const QString& stokadi, double miktar, double kdv,
                                    double fiyat, double indirim, qint32 verenid, qint32 k);
    std::optional<qint32> SepetGuncelle(const TSonucBilgisi& bilgim, qint32 carino, qint32 stokno,
                                        const QString& barkod, const QString& stokadi, double miktar,
                                        double kdv, double fiyat, double indirim, qint32 verenid,
                                        qint32 _sepetsirano);
    std::optional<qint32> SepetSatirSil(const TSonucBilgisi& bilgi, qint32 satirno, const QString& aciklamam);
    std::optional<qint32> SepetHepsiniSil(const TSonucBilgisi& bilgi);
    bool SepetSecimGuncelle(qint32 sirano, qint32 secim);
    bool TeslimVer(MemTable& result);
    bool KargoVer(MemTable& result);
    bool KargolarVer(qint32 gn, MemTable& result);
    std::optional<bool> SiparisKaydet(const TSonucBilgisi& BB, qint32 _carino, qint32 _teslim, qint32 _kargo,
                                      const QString& _aciklama, qint32 _verenid, qint32 _kargoyeni);
    bool BakiyelerVer(qint32 carino, MemTable& result);
    std::optional<qint32> BakiyeDuzenle(const TSonucBilgisi& k, qint32 stokno, qint32 sepetsirano,
                                        qint32 siparissirano, double Adet, double Bakiye,
                                        const QString& barkod);
    std::optional<qint32> BakiyeDegistir(const TSonucBilgisi& k, qint32 stokno, qint32 sepetsirano,
                                         qint32 siparissirano, double Adet, double Bakiye,
                                         const QString& barkod);
    std::optional<qint32> BakiyeFiyatDegistir(const TSonucBilgisi& k, qint32 stokno, qint32 sepetsirano,
                                              qint32 siparissirano, double Adet, double Bakiye,
                                              const QString& barkod, double fiyat, double ind);
    std::optional<TSiparisDipAyrinti> SiparisAytintisiDip(qint32 carino, qint32 siranosu);
    bool OncekiSiparisler2(qint32 carino, MemTable& result);
    bool SiparisAyrintisi(qint32 carino, qint32 idnosu, MemTable& result);
    bool CariEkstreVer2(qint32 carino, double TARIH1, double TARIH2, MemTable& result);
    bool CariEkstreVer2Baslik(qint32 carino, double tarih1, MemTable& result);
    bool FaturaGetir(qint32 carino, qint32 idnosu, MemTable& result);
    bool FaturaAltGetir(qint32 idnosu, MemTable& result);
    bool Tahsilat(qint32 idnosu, MemTable& result);
    std::optional<qint32> SanalposSiranoVer(qint32 idnosu);
    std::optional<QByteArray> SAnalPosPdfVer(qint32 sirano, qint64& boy);
    bool DosyaListesi2(MemTable& result);
    std::optional<QByteArray> BelgeIndir(qint32 sirano, qint64& size, QString& adi);
    std::optional<QString> KayanYaziGetir();
    std::optional<QByteArray> BannerResimVer(qint64& size);
    std::optional<qint32> AcilisReklamAdet();
    std::optional<TAcilisEkran> AcilisREklamVer(qint32 sira);
    std::optional<TAcilisEkranlariki> AcilisEkranlarVer2();

    // No screen calls these; they complete the server's surface.
    bool DSServerModuleCreate();
    std::optional<QString> EchoString(const QString& Value);
    std::optional<QString> ReverseString(const QString& Value);
    bool StokAra(const QString& kod, const QString& carino, qint32 satici, MemTable& result);
    bool SepetVer2(qint32 carino, MemTable& result);
    bool OncekiSiparisler(qint32 carino, MemTable& result);
    bool CariEkstreVer(qint32 carino, MemTable& result);
    bool QuorrinYenilerVer(qint32 carino, MemTable& result);
    bool YenilerVerMobile(qint32 carino, MemTable& result);
    bool KampanyaliVer2(qint32 cario, qint32 satici, MemTable& result);
    bool QuorrinKampanyaliVer(qint32 cario, qint32 satici, MemTable& result);
    bool KampanyaliVermMobil(qint32 cario, qint32 satici, MemTable& result);
    bool DuyuruVer(MemTable& result);
    bool DuyuruVer2(MemTable& result);
    bool BakiyelerVer2(qint32 carino, MemTable& result);
    std::optional<QByteArray> ResimVer6(qint32 stokno, qint64& boy);
    bool StokAraGetir(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result);
    bool StokAraZorvik2(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result);
    bool YenilerVer2(qint32 carino, MemTable& result);
    bool Hastrel(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result);
    bool StokAraQuorrin(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result);
    bool StokAraZorvik(const QString& kod, const TSonucBilgisi& bilgi, MemTable& result);
    std::optional<qint32> SepetEkle2(const TSonucBilgisi& bilgim, qint32 carino, qint32 stokno,
                                     const QString& barkod, const QString& stokadi, double miktar, double kdv,
                                     double fiyat, double ind1, qint32 verenid, qint32 k, double ind2,
                                     double ind3, double ind4);
    std::optional<qint32> SepetGuncelle2(const TSonucBilgisi& bilgim, qint32 carino, qint32 stokno,
                                         const QString& barkod, const QString& stokadi, double miktar,
                                         double kdv, double fiyat, double ind1, qint32 verenid,
                                         qint32 _sepetsirano, double ind2, double ind3, double ind4);
    bool Oncekiler(qint32 carino, MemTable& result);
    bool SiparisAyrintisi2(qint32 carino, qint32 idnosu, MemTable& result);
    std::optional<QByteArray> DosyaIndir(qint64& size);
    std::optional<QByteArray> BelgeIndir2(qint32 sirano, qint64& size, QString& adi,
                                          const TSonucBilgisi& bilgi);
    std::optional<QByteArray> BannerResimVer2(qint64& size);
    std::optional<QByteArray> BannerResimVer3(qint64& size);
    std::optional<qint32> KurlariAl(double& usd, double& eur);
    std::optional<TMobilStoklar> MobilStokara(const QString& kod, const TSonucBilgisi& bilgi, qint32 neresi,
                                              qint32 nekadar);
    std::optional<TMobilStok> MobilStokNoAra(qint32 stokno, const TSonucBilgisi& bilgi);
    std::optional<TMobilSepetler> SepetMobilVer(qint32 carino);
    std::optional<TAcilisEkranlar> AcilisEkranlarVer();
    std::optional<TMobilStoklar> MobilStokaraAdimli(const QString& kod, const TSonucBilgisi& bilgi,
                                                    qint32 neresi, qint32 nekadar, qint32 ilk, qint32 Adet,
                                                    bool& kalan, qint32& toplam);
    bool QuorrindeAra(const QString& s, MemTable& result);
    bool DosyaListesi(MemTable& result);
    bool AcilisEkranlariVerData(MemTable& result);
    std::optional<QString> BuyukResimVer(qint32 stokno, qint32& boy);
    bool HttpResimVer(qint32 stokno);
    std::optional<QString> KucukResimVer(qint32 stokno);
    std::optional<bool> SifremiUnuttum(const QString& idsi, qint32& mailvarmi);
    std::optional<qint32> BalonGetir2(qint32 carino, qint32& sepet, qint32& yenistok, qint32& kampnayali,
                                      qint32& duyuru, qint32& Bakiye, qint32& dosya);
    std::optional<qint32> MobilSiparisKaydet(qint32 idnosu);
    bool RaporAlinanSiparisler(const TSonucBilgisi& bilgi, double tarih1, double tarih2, MemTable& result);
    bool RaporEnCokSatilanStoklar(const TSonucBilgisi& bilgi, double tarih1, double tarih2, MemTable& result);
    std::optional<QString> CariDurumVer(qint32 carino);
    bool AramaGonderAl(const TSonucBilgisi& b, const QString& kod, qint32 Adet);
    std::optional<QByteArray> CarileriVer();
    std::optional<QByteArray> VorlanisVer();
    std::optional<QString> SiparisAlinirmi(qint32 carino);
    std::optional<QString> CariVadeGunGecmismiBul(qint32 carino);

private:
    bool execute(QStringView method, std::vector<wire::Value> inputs, std::vector<wire::Value>& outputs);
    ServerMethodCommand& prepare(const MethodSpec& method);
    bool fail(const QString& error);
    static wire::Value record(const TSonucBilgisi& value);
    // A typed argument as the wire carries it: the session record as its JSON text, the rest as they are.
    static wire::Value argument(const TSonucBilgisi& value) { return record(value); }
    template <class T> static wire::Value argument(const T& value) { return wire::Value(value); }
    // The methods that answer one table: run `method` with `inputs` in its parameter order and take the
    // table into `result` (untouched unless the whole answer decoded).
    template <class... Inputs> bool table(QStringView method, MemTable& result, const Inputs&... inputs);
    bool takeTable(wire::Value& value, MemTable& result);
    std::optional<QByteArray> takeStream(wire::Value& value);
    std::optional<QByteArray> takeJson(wire::Value& value);
    template <class R> std::optional<R> takeRecord(const wire::Value& value);

    ServerConnection& m_connection;
    std::unordered_map<const MethodSpec*, std::unique_ptr<ServerMethodCommand>> m_commands;
    QString m_lastError;
    int m_lastStatus = 0;
    bool m_lastRecordNull = false;
};

} // namespace kestrova
