/*
 * Checks the column rules that decide, for each list, whether a grid column is shown and whether
 * it is offered at all, based on the account kind and whether the window is wide. A fixed set of
 * declared columns is looked up by field, and each list's rules produce a ColumnState for it. The
 * grid test applies the rules once per account kind and again on each width change, then compares
 * the grid against state().
 */
#include "screen/ColumnRules.h"
#include "widgets/grid/DataGrid.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

GridColumn column(const char16_t* field, bool visible, bool offered)
{
    GridColumn c;
    c.field = QString::fromUtf16(field);
    c.visible = visible;
    c.offered = offered;
    return c;
}

// The columns the rules speak of, with the defaults their lists declare.
QList<GridColumn> declaredColumns()
{
    return {
        column(u"DURUM", true, true),
        column(u"KALAN", false, false),
        column(u"ALINANSIPARIS", false, false),
        column(u"VERILENSIPARIS", false, false),
        column(u"LISTEFIYAT1", true, true),
        column(u"KAMPFIYAT", true, true),
        column(u"K", true, true),
        column(u"NETFIYAT", true, true),
        column(u"INDIRIM", true, true),
        column(u"KDVDAHIL", true, true),
        column(kPriceInfoField, false, false),
        column(u"ELDEKI", false, false),
        column(u"ILKFIYAT", false, false),
        column(u"SATICINOTU", false, false),
        column(u"ADI", true, true),
    };
}

struct List
{
    const char* name;
    // A reference to the rules each list function returns, which kLists pairs with the list names
    // the tests use.
    const ColumnRules& rules;
};

const List kLists[] = {
    {"stok", stockListRules()},       {"YENILER", newStockRules()}, {"kampstok", campaignRules()},
    {"sepet", basketRules()},         {"bakiye", balanceRules()},   {"ONCEKILER", previousOrderRules()},
    {"bakiyesepet", allOrderRules()},
};

const List& list(const char* name)
{
    for (const List& l : kLists) {
        if (qstrcmp(l.name, name) == 0)
            return l;
    }
    // An unknown list name throws, so a misspelt name fails the test instead of checking nothing.
    throw std::logic_error(name);
}

ColumnState stateOf(const char* listName, const char16_t* field, int kind, int width)
{
    for (const GridColumn& c : declaredColumns()) {
        if (c.field == QString::fromUtf16(field))
            return list(listName).rules.state(c, accountKindOf(kind), isWideWidth(width));
    }
    throw std::logic_error("no such column");
}

} // namespace

// Every kind, both sides of the width limit, every list the rule covers.
TEST(ColumnRules, AccountKindsByColumnsAndWidths)
{
    for (int kind = 0; kind <= 4; ++kind) {
        // 1152 and 1153 lie on either side of the width limit; the price-column test shows that
        // 1152 counts as narrow and 1153 as wide.
        for (int width : {1152, 1153}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << width << " px");
            const bool representative = isRepresentative(accountKindOf(kind));
            for (const char* l : {"stok", "YENILER"}) {
                for (const char16_t* f : {u"KAMPFIYAT", u"K"}) {
                    const ColumnState s = stateOf(l, f, kind, width);
                    // For kind 4, KAMPFIYAT and K are neither shown nor offered on the stok and
                    // YENILER lists; every other kind is offered them.
                    if (kind == 4) {
                        EXPECT_FALSE(s.visible) << l;
                        EXPECT_FALSE(s.offered) << l;
                    } else {
                        EXPECT_TRUE(s.offered) << l;
                    }
                }
            }
            for (const char* l : {"sepet", "bakiye", "bakiyesepet"}) {
                const ColumnState s = stateOf(l, u"DURUM", kind, width);
                // DURUM is hidden and withheld only for kind 3.
                EXPECT_EQ(s.visible, kind != 3) << l;
                EXPECT_EQ(s.offered, kind != 3) << l;
            }
            for (const char* l : {"stok", "YENILER", "kampstok"}) {
                for (const char16_t* f : {u"KALAN", u"ALINANSIPARIS", u"VERILENSIPARIS"}) {
                    const ColumnState s = stateOf(l, f, kind, width);
                    EXPECT_EQ(s.visible, representative) << l;
                    EXPECT_EQ(s.offered, representative) << l;
                }
            }
            EXPECT_EQ(stateOf("sepet", u"KALAN", kind, width).visible, representative);
            EXPECT_EQ(stateOf("bakiye", u"ELDEKI", kind, width).visible, representative);
            EXPECT_EQ(stateOf("bakiyesepet", u"ELDEKI", kind, width).visible, representative);
            EXPECT_EQ(stateOf("ONCEKILER", u"SATICINOTU", kind, width).visible, representative);
            // ILKFIYAT on the bakiye list is shown for kind 2 alone.
            EXPECT_EQ(stateOf("bakiye", u"ILKFIYAT", kind, width).visible, kind == 2);
            // A column without a rule keeps its declaration.
            EXPECT_TRUE(stateOf("stok", u"ADI", kind, width).visible);
        }
    }
}

TEST(ColumnRules, StockListPriceColumnsFollowTheWindowWidth)
{
    for (const char16_t* f : {u"LISTEFIYAT1", u"NETFIYAT", u"INDIRIM", u"KDVDAHIL", u"KAMPFIYAT"}) {
        EXPECT_FALSE(stateOf("stok", f, 0, 1152).visible);
        EXPECT_TRUE(stateOf("stok", f, 0, 1153).visible);
    }
    // The kPriceInfoField column does the opposite, being shown at 1152 and hidden at 1153.
    EXPECT_TRUE(stateOf("stok", kPriceInfoField, 0, 1152).visible);
    EXPECT_FALSE(stateOf("stok", kPriceInfoField, 0, 1153).visible);
    // The width rule does not bring a withheld column back.
    EXPECT_FALSE(stateOf("stok", u"KAMPFIYAT", 4, 1153).visible);
    // Kind 4 still gets the kPriceInfoField column at the narrow width.
    EXPECT_TRUE(stateOf("stok", kPriceInfoField, 4, 1152).visible);
}

TEST(ColumnRules, AppliedToAGridAfterSignInAndOnResize)
{
    for (int kind : {0, 2, 4}) {
        SCOPED_TRACE(kind);
        DataGrid grid;
        const QList<GridColumn> declared = declaredColumns();
        grid.setColumns(declared);
        grid.setColumnVisible(u"ADI", false); // the user's own choice stays
        stockListRules().applyAccountKind(grid, declared, accountKindOf(kind));
        // The width goes wide, narrow, then wide again, so each column must switch back as well as
        // away.
        for (int width : {1153, 1152, 1153}) {
            stockListRules().applyWidth(grid, accountKindOf(kind), isWideWidth(width));
            for (const GridColumn& c : declared) {
                if (c.field == QStringLiteral("ADI"))
                    continue;
                // Columns with no rule in the stok list are left to the grid and not compared.
                if (!stockListRules().rule(c.field))
                    continue;
                const ColumnState s = stockListRules().state(c, accountKindOf(kind), isWideWidth(width));
                EXPECT_EQ(grid.isColumnVisible(c.field), s.visible) << c.field.toStdString() << " " << width;
                EXPECT_EQ(grid.isColumnOffered(c.field), s.offered) << c.field.toStdString();
            }
            // Neither applyAccountKind nor applyWidth brings ADI back.
            EXPECT_FALSE(grid.isColumnVisible(u"ADI"));
        }
        EXPECT_EQ(grid.isColumnOffered(u"K"), kind != 4);
        EXPECT_EQ(grid.isColumnVisible(u"KALAN"), kind == 2);
    }
}

TEST(ColumnRules, AccountKindSets)
{
    // reps and the empty set are constexpr, so their membership is proved by static_assert at
    // compile time.
    constexpr AccountKinds reps{AccountKind::Representative, AccountKind::PricingRepresentative};
    static_assert(reps.has(AccountKind::Representative) && reps.has(AccountKind::PricingRepresentative) &&
                  !reps.has(AccountKind::Dealer) && !reps.has(AccountKind::DealerWithoutStatus));
    static_assert(AccountKinds{}.empty());
    // Kinds -1 and 99, outside the known range, belong to no representative set.
    EXPECT_FALSE(reps.has(accountKindOf(-1)));
    EXPECT_FALSE(reps.has(accountKindOf(99)));
    // A set built from the isRepresentative predicate must agree with the listed one on every kind
    // from -1 to 5.
    constexpr AccountKinds byRule = AccountKinds::where(isRepresentative);
    for (qint32 k = -1; k <= 5; ++k)
        EXPECT_EQ(byRule.has(accountKindOf(k)), reps.has(accountKindOf(k))) << k;
    // all() holds each kind from 0 up to kAccountKindCount − 1.
    for (qint32 k = 0; k < kAccountKindCount; ++k)
        EXPECT_TRUE(AccountKinds::all().has(accountKindOf(k))) << k;
}
