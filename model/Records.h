/*
 * Declares the records exchanged with the server, each as a field list that KESTROVA_RECORD
 * expands into members with defaults, getters, setters, a copy, equality and a field visitor. A
 * codec that walks visitFields sees each field as "F" plus its property name, in list order, so
 * renaming or reordering an entry changes what is written and read. Three records belong to unit
 * "baglantiu" and the rest to "mobilstokunit", which changes only typeName. Four records only wrap
 * a QList of another record.
 */
#pragma once

// The records exchanged with the server. Field order is the wire order.

#include "RecordMacros.h"

#include <QList>
#include <QString>

namespace kestrova {

// Twenty entries, so TSonucBilgisi::kFieldCount expands to 0 plus twenty +1 terms, which is 20.
#define KESTROVA_FIELDS_TSONUCBILGISI(X) \
    X(QString, BILGISAYARID, {}) \
    X(QString, SaticiMail, {}) \
    X(qint32, Sirano, 0) \
    X(QString, CariAdi, {}) \
    X(QString, SIFRE, {}) \
    X(qint32, SaticiNo, 0) \
    X(qint32, CARINO, 0) \
    X(qint32, AKTIF, 0) \
    X(QString, Kullanicimail, {}) \
    X(QString, ADI, {}) \
    X(QString, SaticiTelefon, {}) \
    X(QString, carikod, {}) \
    X(bool, Varmi, false) \
    X(QString, SaticiAdi, {}) \
    X(QString, BilgiSayarAdi, {}) \
    X(QString, Disip, {}) \
    X(QString, Icip, {}) \
    X(QString, BilgisayarKullanici, {}) \
    X(qint32, MusteriTipi, 1) \
    X(qint32, Version, 1)

// typeName() joins unit and class into "baglantiu.TSonucBilgisi". A Create()d record has
// MusteriTipi and Version at 1 and every other field empty, 0 or false.
class TSonucBilgisi {
    KESTROVA_RECORD(TSonucBilgisi, "baglantiu", KESTROVA_FIELDS_TSONUCBILGISI)
};

// All eight fields are texts that default to empty, so two fresh records compare equal under the
// defaulted operator==.
#define KESTROVA_FIELDS_TSIPARISDIPAYRINTI(X) \
    X(QString, SizinMesaj, {}) \
    X(QString, Durumu, {}) \
    X(QString, Veren, {}) \
    X(QString, Kargo, {}) \
    X(QString, BizimMesaj, {}) \
    X(QString, TeslimCinsi, {}) \
    X(QString, KargoCinsi, {}) \
    X(QString, SaticiNotu, {})

class TSiparisDipAyrinti {
    KESTROVA_RECORD(TSiparisDipAyrinti, "baglantiu", KESTROVA_FIELDS_TSIPARISDIPAYRINTI)
};

// Six qint32 counters, all 0 by default, visited as "FAlindi" first and "FGoruldu" last.
#define KESTROVA_FIELDS_TTUSSONUCLARI(X) \
    X(qint32, Alindi, 0) \
    X(qint32, Onaylandi, 0) \
    X(qint32, ParcaliHazirlandi, 0) \
    X(qint32, SevkEdildi, 0) \
    X(qint32, Hazirlandi, 0) \
    X(qint32, Goruldu, 0)

class TTusSonuclari {
    KESTROVA_RECORD(TTusSonuclari, "baglantiu", KESTROVA_FIELDS_TTUSSONUCLARI)
};

// Wire names keep the property's exact spelling, so SATICIMAIL travels as "FSATICIMAIL" while
// TSonucBilgisi's SaticiMail travels as "FSaticiMail". TLBORC, TLALACAK and TLBAKIYE are the only
// doubles here, and each defaults to 0.
#define KESTROVA_FIELDS_TMOBILCARIBILGISI(X) \
    X(QString, BILGISAYARID, {}) \
    X(QString, SEHIR, {}) \
    X(QString, FAX1, {}) \
    X(QString, SATICIMAIL, {}) \
    X(QString, SATICIADI, {}) \
    X(QString, CARIADI, {}) \
    X(QString, EMAIL, {}) \
    X(QString, VERGIDAIRESI, {}) \
    X(QString, YETKILI, {}) \
    X(QString, AltGrup, {}) \
    X(QString, TEL2, {}) \
    X(QString, SIFRE, {}) \
    X(QString, GSM, {}) \
    X(QString, TEL1, {}) \
    X(QString, ADRES2, {}) \
    X(double, TLBORC, 0) \
    X(double, TLALACAK, 0) \
    X(QString, ADRES1, {}) \
    X(QString, ULKE, {}) \
    X(QString, AnaGrup, {}) \
    X(qint32, CARINO, 0) \
    X(double, TLBAKIYE, 0) \
    X(QString, VERGINO, {}) \
    X(QString, MAIL, {}) \
    X(QString, OzelKod, {}) \
    X(QString, KULLANICIADI, {}) \
    X(QString, SATICITELEFON, {}) \
    X(QString, CARIKOD, {}) \
    X(QString, FAX2, {}) \
    X(QString, ILCE, {})

class TMobilCariBilgisi {
    KESTROVA_RECORD(TMobilCariBilgisi, "mobilstokunit", KESTROVA_FIELDS_TMOBILCARIBILGISI)
};

#define KESTROVA_FIELDS_TACILISEKRAN(X) \
    X(qint32, SiraNo, 0) \
    X(QString, Resim, {}) \
    X(QString, Baslik, {}) \
    X(QString, Arama, {})

class TAcilisEkran {
    KESTROVA_RECORD(TAcilisEkran, "mobilstokunit", KESTROVA_FIELDS_TACILISEKRAN)
};

// Holds the same element type as TAcilisEkranlar but under the wire name "FEkranlar" rather than
// "FItems", so the two records do not read each other's data.
#define KESTROVA_FIELDS_TACILISEKRANLARIKI(X) \
    X(QList<TAcilisEkran>, Ekranlar, {})

class TAcilisEkranlariki {
    KESTROVA_RECORD(TAcilisEkranlariki, "mobilstokunit", KESTROVA_FIELDS_TACILISEKRANLARIKI)
};

// Only two defaults are not empty or 0: Birim starts as "ADET" and KDV as 18. A visitor reaches
// them as "FBirim" and "FKDV".
#define KESTROVA_FIELDS_TMOBILSTOK(X) \
    X(qint32, StokNo, 0) \
    X(qint32, ResimVar, 0) \
    X(QString, Resim, {}) \
    X(qint32, Yeni, 0) \
    X(QString, Departman, {}) \
    X(double, VerilenSiparis, 0) \
    X(QString, AltGrup, {}) \
    X(qint32, Durum, 0) \
    X(QString, Renk, {}) \
    X(QString, Birim, QStringLiteral("ADET")) \
    X(double, KDV, 18) \
    X(double, AlinanSiparis, 0) \
    X(double, Isk2, 0) \
    X(QString, AnaGrup, {}) \
    X(QString, Kod, {}) \
    X(double, Isk3, 0) \
    X(double, ListeFiyati, 0) \
    X(QString, Beden, {}) \
    X(double, NetFiyat, 0) \
    X(double, Isk1, 0) \
    X(double, KDVliFiyat, 0) \
    X(double, Isk4, 0) \
    X(QString, OzelKod, {}) \
    X(qint32, Kampnayali, 0) \
    X(QString, Barkod, {}) \
    X(double, IndirimOran, 0) \
    X(double, Kalan, 0) \
    X(QString, UreticiKod, {}) \
    X(double, KampanyaliFiyat, 0) \
    X(QString, OemNo, {}) \
    X(qint32, BarkodNo, 0) \
    X(QString, PKod, {}) \
    X(QString, DpKod, {}) \
    X(QString, Adi, {}) \
    X(double, Fiyat, 0)

class TMobilStok {
    KESTROVA_RECORD(TMobilStok, "mobilstokunit", KESTROVA_FIELDS_TMOBILSTOK)
};

// IDNO is declared double while SIPARISNO and CARINO are qint32. The declared type decides what a
// codec reads into each field, so changing it changes the decoding.
#define KESTROVA_FIELDS_TMOBILSEPET(X) \
    X(qint32, KARGOID, 0) \
    X(qint32, StokNo, 0) \
    X(double, TARIH, 0) \
    X(qint32, SIRANO, 0) \
    X(QString, CARIADI, {}) \
    X(double, VERILISTARIHI, 0) \
    X(qint32, Durum, 0) \
    X(double, MIKTAR, 0) \
    X(qint32, VERENIDNO, 0) \
    X(double, NETTUTAR, 0) \
    X(double, KDVLITUTAR, 0) \
    X(double, KDV, 0) \
    X(qint32, AKTAR, 0) \
    X(QString, SAAT, {}) \
    X(double, VERGITUTARI, 0) \
    X(QString, PKod, {}) \
    X(QString, MODEL, {}) \
    X(double, INDIRIMTUTAR, 0) \
    X(qint32, STOK_STOKNO, 0) \
    X(double, BIRIMFIYAT, 0) \
    X(qint32, SEC, 0) \
    X(QString, OEM2, {}) \
    X(QString, OEM3, {}) \
    X(QString, AnaGrup, {}) \
    X(QString, MARKA, {}) \
    X(QString, VEREN, {}) \
    X(QString, STOKADI, {}) \
    X(QString, OEM1, {}) \
    X(qint32, CARINO, 0) \
    X(qint32, VERENSIRANO, 0) \
    X(qint32, ACIKLAMA, 0) \
    X(double, INDIRIMORANI2, 0) \
    X(QString, OEM4, {}) \
    X(QString, KUR, {}) \
    X(double, INDIRIMORANI3, 0) \
    X(qint32, SIPARISNO, 0) \
    X(double, IDNO, 0) \
    X(QString, OzelKod, {}) \
    X(QString, DpKod, {}) \
    X(double, KURTL, 0) \
    X(double, INDIRIMORANI1, 0) \
    X(QString, DIGERADI, {}) \
    X(QString, Barkod, {}) \
    X(double, TUTAR, 0) \
    X(QString, URETICIKODU, {}) \
    X(double, Kalan, 0) \
    X(QString, FINISHKOD, {}) \
    X(QString, CARIKOD, {}) \
    X(double, NETBIRIMFIYAT, 0) \
    X(QString, OemNo, {}) \
    X(qint32, TESLIMID, 0) \
    X(qint32, ResimVar, 0) \
    X(QString, Resim, {})

class TMobilSepet {
    KESTROVA_RECORD(TMobilSepet, "mobilstokunit", KESTROVA_FIELDS_TMOBILSEPET)
};

// Wraps a list of TMobilStok under "FItems". A default-constructed element has Birim "ADET" and
// KDV 18.
#define KESTROVA_FIELDS_TMOBILSTOKLAR(X) \
    X(QList<TMobilStok>, Items, {})

class TMobilStoklar {
    KESTROVA_RECORD(TMobilStoklar, "mobilstokunit", KESTROVA_FIELDS_TMOBILSTOKLAR)
};

// Wraps a list of TMobilSepet under the same wire name "FItems" as TMobilStoklar. Only the element
// type tells the two records apart.
#define KESTROVA_FIELDS_TMOBILSEPETLER(X) \
    X(QList<TMobilSepet>, Items, {})

class TMobilSepetler {
    KESTROVA_RECORD(TMobilSepetler, "mobilstokunit", KESTROVA_FIELDS_TMOBILSEPETLER)
};

// Holds the same element type as TAcilisEkranlariki but under the wire name "FItems".
#define KESTROVA_FIELDS_TACILISEKRANLAR(X) \
    X(QList<TAcilisEkran>, Items, {})

class TAcilisEkranlar {
    KESTROVA_RECORD(TAcilisEkranlar, "mobilstokunit", KESTROVA_FIELDS_TACILISEKRANLAR)
};

} // namespace kestrova
