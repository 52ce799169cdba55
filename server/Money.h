#pragma once

// Two-decimal money arithmetic of basket, order and invoice lines, shared by the methods, the
// store and the demo data so that every line is computed the same way.

#include <cmath>

namespace kestrova::server {

// Half away from zero; the small nudge keeps 0.125 (stored as 0.12499…) rounding up like the client.
inline double round2(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::round(value * 100.0 + (value >= 0 ? 1e-7 : -1e-7)) / 100.0;
}

struct LineAmounts
{
    double tutar = 0;         // quantity × unit price
    double indirimTutar = 0;  // discount of the line
    double netBirimFiyat = 0; // unit price after discount
    double netTutar = 0;      // quantity × net unit price
    double vergi = 0;         // VAT of the net amount
    double kdvliTutar = 0;    // net amount with VAT
};

inline LineAmounts lineAmounts(double quantity, double price, double discount, double vat)
{
    LineAmounts a;
    a.tutar = round2(quantity * price);
    a.netBirimFiyat = discount > 0.0001 ? round2(price - round2(price * discount / 100.0)) : price;
    a.netTutar = round2(quantity * a.netBirimFiyat);
    a.indirimTutar = round2(a.tutar - a.netTutar);
    a.vergi = round2(a.netTutar * vat / 100.0);
    a.kdvliTutar = round2(a.netTutar + a.vergi);
    return a;
}

} // namespace kestrova::server
