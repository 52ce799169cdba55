// The column builders: what each one and each modifier sets, and that a modifier leaves the rest.

#include "widgets/grid/GridColumn.h"

#include <gtest/gtest.h>

using namespace kestrova;

// Each case pairs a builder call with the expected kind, header and weight. headerText falls back
// to the field name when no caption is given, as with PKOD. The weight defaults to 1.
TEST(GridColumnBuilder, KindsAndTheirDefaults)
{
    struct Case
    {
        GridColumn column;
        CellKind kind;
        const char16_t* header;
        int weight;
    };
    const Case cases[] = {
        {GridColumn::text(u"ADI", u"Açıklama", 3), CellKind::Text, u"Açıklama", 3},
        {GridColumn::text(u"PKOD"), CellKind::Text, u"PKOD", 1},
        {GridColumn::number(u"KDV"), CellKind::Number, u"KDV", 1},
        {GridColumn::picture(u"DURUM", u"Durum", PictureSet::Campaign, 2), CellKind::Picture, u"Durum", 2},
        {GridColumn::check(u"SEC", u"Seç"), CellKind::Check, u"Seç", 1},
        {GridColumn::text(u"INDIR", u"İndir").button(u"İndir", u":/x.svg"), CellKind::Button, u"İndir", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.field.toStdString());
        EXPECT_EQ(c.column.kind, c.kind);
        EXPECT_EQ(c.column.headerText(), QString::fromUtf16(c.header));
        EXPECT_EQ(c.column.weight, c.weight);
        EXPECT_TRUE(c.column.visible);
        EXPECT_TRUE(c.column.offered);
        EXPECT_FALSE(c.column.wrap);
        EXPECT_EQ(c.column.align, Qt::Alignment{}) << "the grid chooses by kind";
    }
    EXPECT_EQ(GridColumn::picture(u"K", {}, PictureSet::Campaign).pictures, PictureSet::Campaign);
    const GridColumn button = GridColumn::text(u"INDIR").button(u"İndir", u":/x.svg");
    EXPECT_EQ(button.buttonText, QStringLiteral("İndir"));
    EXPECT_EQ(button.buttonIcon, QStringLiteral(":/x.svg"));
}

TEST(GridColumnBuilder, ModifiersChangeOnlyTheirPart)
{
    // base is const, so every modifier below must return a changed copy and leave base as it is.
    const GridColumn base = GridColumn::number(u"TUTAR", u"Tutar", 2);
    struct Case
    {
        const char* name;
        GridColumn column;
        bool visible;
        bool offered;
    };
    // hidden keeps the column offered, withheld clears both visibility and offering, and unoffered
    // clears only offering. shown can undo hidden.
    const Case cases[] = {
        {"hidden", base.hidden(), false, true},
        {"withheld", base.withheld(), false, false},
        {"unoffered", base.unoffered(), true, false},
        {"shown(false)", base.shown(false), false, true},
        {"hidden then shown", base.hidden().shown(true), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.column.visible, c.visible) << c.name;
        EXPECT_EQ(c.column.offered, c.offered) << c.name;
        EXPECT_EQ(c.column.field, QStringLiteral("TUTAR")) << c.name;
        EXPECT_EQ(c.column.caption, QStringLiteral("Tutar")) << c.name;
        EXPECT_EQ(c.column.weight, 2) << c.name;
        EXPECT_EQ(c.column.kind, CellKind::Number) << c.name;
    }
    // Chained modifiers each set their own part, and later calls keep what earlier ones set.
    const GridColumn dressed = base.wrapped().fixed(130).formatted(u"#,##0.00").aligned(Qt::AlignHCenter);
    EXPECT_TRUE(dressed.wrap);
    EXPECT_EQ(dressed.fixedWidth, 130);
    EXPECT_EQ(dressed.format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(dressed.align, Qt::AlignHCenter);
    EXPECT_FALSE(base.wrap) << "a modifier works on a copy";
    EXPECT_EQ(base.fixedWidth, 0);
}
