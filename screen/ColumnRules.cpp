/*
 * ColumnRules holds rules, one per field, that adjust a grid's declared column states by account
 * kind and window width. Each screen gets its own static rule set from a function below. A rule
 * can show a column to some kinds, withhold it from others, and bind its visibility to wide or
 * narrow windows. applyAccountKind sets visibility and offering from the kind, applyWidth then
 * sets visibility for width-bound rules, and state works out both together for a single column.
 */
#include "screen/ColumnRules.h"

#include "widgets/grid/DataGrid.h"

namespace kestrova {

namespace {

// Representatives see the quantities on hand and on order.
constexpr AccountKinds kRepresentatives = AccountKinds::where(isRepresentative);
constexpr AccountKinds kWithoutCampaigns{AccountKind::DealerWithoutCampaigns};
constexpr AccountKinds kWithoutStatus{AccountKind::DealerWithoutStatus};

ColumnRule shownForRepresentatives(const char* field)
{
    return {QString::fromLatin1(field), kRepresentatives, {}, WidthRule::Any};
}

} // namespace

const ColumnRule* ColumnRules::rule(QStringView field) const
{
    // Field names match case-insensitively, and the first matching rule wins.
    for (const ColumnRule& r : m_rules) {
        if (QStringView(r.field).compare(field, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

ColumnState ColumnRules::stateForKind(const GridColumn& declared, AccountKind kind) const
{
    ColumnState s{declared.visible, declared.offered};
    const ColumnRule* r = rule(declared.field);
    if (!r)
        return s;
    // Withholding beats showing: a kind in both sets gets {false, false}.
    if (r->withheldFor.has(kind))
        return {false, false};
    if (r->shownFor.has(kind))
        return {true, true};
    return s;
}

ColumnState ColumnRules::state(const GridColumn& declared, AccountKind kind, bool wide) const
{
    ColumnState s = stateForKind(declared, kind);
    const ColumnRule* r = rule(declared.field);
    // Width changes only visibility, never offered, and a withheld column stays hidden at any
    // width. For example, a WideOnly rule on a narrow window gives visible false, with offered as
    // the kind decided.
    if (!r || r->width == WidthRule::Any || r->withheldFor.has(kind))
        return s;
    // WideOnly compares equal to true, so it shows on wide windows; NarrowOnly shows on narrow
    // ones.
    s.visible = (r->width == WidthRule::WideOnly) == wide;
    return s;
}

void ColumnRules::applyAccountKind(DataGrid& grid, const QList<GridColumn>& declared, AccountKind kind) const
{
    for (const GridColumn& column : declared) {
        // Columns without a rule keep whatever state the grid already has.
        if (!rule(column.field))
            continue;
        const ColumnState s = stateForKind(column, kind);
        grid.setColumnVisible(column.field, s.visible);
        grid.setColumnOffered(column.field, s.offered);
    }
}

void ColumnRules::applyWidth(DataGrid& grid, AccountKind kind, bool wide) const
{
    // Walks the rules rather than the grid's columns, so each width-bound field is set whether or
    // not this grid declared it.
    for (const ColumnRule& r : m_rules) {
        if (r.width == WidthRule::Any)
            continue;
        const bool matches = (r.width == WidthRule::WideOnly) == wide;
        grid.setColumnVisible(r.field, matches && !r.withheldFor.has(kind));
    }
}

const ColumnRules& stockListRules()
{
    // Built once, on the first call. LISTEFIYAT1, KAMPFIYAT, NETFIYAT, INDIRIM and KDVDAHIL show
    // only on wide windows, and the kPriceInfoField column shows only on narrow ones.
    static const ColumnRules rules{
        shownForRepresentatives("KALAN"),
        shownForRepresentatives("ALINANSIPARIS"),
        shownForRepresentatives("VERILENSIPARIS"),
        {QStringLiteral("LISTEFIYAT1"), {}, {}, WidthRule::WideOnly},
        // A dealer without campaigns: the campaign price stays away on wide windows too.
        {QStringLiteral("KAMPFIYAT"), {}, kWithoutCampaigns, WidthRule::WideOnly},
        {QStringLiteral("K"), {}, kWithoutCampaigns, WidthRule::Any},
        {QStringLiteral("NETFIYAT"), {}, {}, WidthRule::WideOnly},
        {QStringLiteral("INDIRIM"), {}, {}, WidthRule::WideOnly},
        {QStringLiteral("KDVDAHIL"), {}, {}, WidthRule::WideOnly},
        {QString::fromUtf16(kPriceInfoField), {}, {}, WidthRule::NarrowOnly},
    };
    return rules;
}

const ColumnRules& newStockRules()
{
    static const ColumnRules rules{
        shownForRepresentatives("KALAN"),
        shownForRepresentatives("ALINANSIPARIS"),
        shownForRepresentatives("VERILENSIPARIS"),
        {QStringLiteral("K"), {}, kWithoutCampaigns, WidthRule::Any},
        {QStringLiteral("KAMPFIYAT"), {}, kWithoutCampaigns, WidthRule::Any},
    };
    return rules;
}

const ColumnRules& campaignRules()
{
    static const ColumnRules rules{
        shownForRepresentatives("KALAN"),
        shownForRepresentatives("ALINANSIPARIS"),
        shownForRepresentatives("VERILENSIPARIS"),
    };
    return rules;
}

const ColumnRules& basketRules()
{
    static const ColumnRules rules{
        shownForRepresentatives("KALAN"),
        {QStringLiteral("DURUM"), {}, kWithoutStatus, WidthRule::Any},
    };
    return rules;
}

const ColumnRules& balanceRules()
{
    static const ColumnRules rules{
        {QStringLiteral("ILKFIYAT"), AccountKinds::where(mayRepriceBalances), {}, WidthRule::Any},
        shownForRepresentatives("ELDEKI"),
        {QStringLiteral("DURUM"), {}, kWithoutStatus, WidthRule::Any},
    };
    return rules;
}

const ColumnRules& previousOrderRules()
{
    static const ColumnRules rules{
        shownForRepresentatives("SATICINOTU"),
    };
    return rules;
}

const ColumnRules& allOrderRules()
{
    static const ColumnRules rules{
        shownForRepresentatives("ELDEKI"),
        {QStringLiteral("DURUM"), {}, kWithoutStatus, WidthRule::Any},
    };
    return rules;
}

} // namespace kestrova
