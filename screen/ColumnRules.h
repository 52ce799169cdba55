#pragma once

// Which grid columns an account kind and a window width allow, as data next to the column lists.
//
// A rule names a column and says, each part optional:
//   shownFor    the account kinds that see the column (shown and offered in the column chooser);
//               the other kinds keep the column as declared;
//   withheldFor the account kinds that never see it: hidden and left out of the chooser, whatever
//               the width rules say;
//   width       shown only on wide (>= 1153 px) or only on narrow windows.
//
// applyAccountKind() runs once after sign-in; applyWidth() on every layout pass. Each touches only
// the columns that have a rule of its sort, so the user's own choices for other columns stay.

#include "model/AccountKind.h"
#include "screen/ScreenHost.h"

#include <QList>
#include <QString>
#include <initializer_list>

namespace kestrova {

class DataGrid;
struct GridColumn;

// A set of account kinds.
class AccountKinds
{
public:
    constexpr AccountKinds() = default;
    constexpr AccountKinds(std::initializer_list<AccountKind> kinds)
    {
        for (AccountKind k : kinds)
            m_bits |= bit(k);
    }
    static constexpr AccountKinds all()
    {
        return where([](AccountKind) { return true; });
    }
    // The kinds for which `rule` holds (isRepresentative, …).
    static constexpr AccountKinds where(bool (*rule)(AccountKind))
    {
        AccountKinds kinds;
        for (qint32 k = 0; k < kAccountKindCount; ++k) {
            if (rule(accountKindOf(k)))
                kinds.m_bits |= bit(accountKindOf(k));
        }
        return kinds;
    }
    constexpr bool has(AccountKind kind) const { return (m_bits & bit(kind)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }

private:
    static constexpr unsigned bit(AccountKind kind)
    {
        const qint32 k = musteriTipiOf(kind);
        return k >= 0 && k < 32 ? 1u << k : 0u;
    }
    unsigned m_bits = 0;
};

// The stock quantities that representatives see beside the lists: the server's column names
// (KALAN, ALINANSIPARIS, VERILENSIPARIS) mean nothing to a reader, so every list captions them alike.
inline constexpr const char16_t* kKalanCaption = u"Kalan";
inline constexpr const char16_t* kAlinanSiparisCaption = u"Alınan Sipariş";
inline constexpr const char16_t* kVerilenSiparisCaption = u"Verilen Sipariş";

enum class WidthRule { Any, WideOnly, NarrowOnly };

struct ColumnRule
{
    QString field;
    AccountKinds shownFor{};
    AccountKinds withheldFor{};
    WidthRule width = WidthRule::Any;
};

// What a column looks like for a kind and width; `visible`/`offered` start from the declaration.
struct ColumnState
{
    bool visible = false;
    bool offered = false;
};

class ColumnRules
{
public:
    ColumnRules() = default;
    ColumnRules(std::initializer_list<ColumnRule> rules) : m_rules(rules) {}

    const ColumnRule* rule(QStringView field) const;
    const QList<ColumnRule>& rules() const { return m_rules; }

    // The column as a kind sees it on a window of the given width class.
    ColumnState state(const GridColumn& declared, AccountKind kind, bool wide) const;
    // The kind part alone (what sign-in applies).
    ColumnState stateForKind(const GridColumn& declared, AccountKind kind) const;

    // Applies the kind rules to the grid's declared columns (visibility and chooser).
    void applyAccountKind(DataGrid& grid, const QList<GridColumn>& declared, AccountKind kind) const;
    // Applies the width rules (visibility), keeping withheld columns hidden.
    void applyWidth(DataGrid& grid, AccountKind kind, bool wide) const;

private:
    QList<ColumnRule> m_rules;
};

// The rules of the product's lists, in one place.
const ColumnRules& stockListRules();     // stock list (stok)
const ColumnRules& newStockRules();      // new stocks (YENILER)
const ColumnRules& campaignRules();      // campaign stocks (kampstok)
const ColumnRules& basketRules();        // basket (sepet)
const ColumnRules& balanceRules();       // order balances dialog
const ColumnRules& previousOrderRules(); // previous orders (ONCEKILER)
const ColumnRules& allOrderRules();      // all orders dialog (bakiyesepet)

// The field name of the stock list's drawn price cell (it has no table column).
inline constexpr char16_t kPriceInfoField[] = u"FIYATBILGISI";

} // namespace kestrova
