#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>

class QPainter;
class QPalette;

namespace kestrova {

class MemTable;

// How a cell shows its value.
enum class CellKind {
    Text,     // the value as text, vertically centred; wraps when the column asks for it
    Number,   // the value with the column's display format, right-aligned unless told otherwise
    Picture,  // an index into a picture set; values outside the set show nothing
    Check,    // a check box: any non-zero value is checked
    Image,    // picture bytes decoded by their content (JPEG, PNG, GIF)
    Progress, // a progress bar, value in percent 0..100
    Button,   // a push button; a click emits DataGrid::buttonClicked
    Custom,   // drawn by the screen (DataGrid::setCustomDraw)
};

// The product's picture sets for picture cells.
enum class PictureSet {
    Status,   // stock status 0..5
    FileType, // file type 0..6
    Photo,    // flag: 1 = the item has a picture
    New,      // flag: 1 = new item
    Campaign, // flag: 1 = on campaign
    Mark,     // flag: 1 = yes
};

// One column of a grid, declared by the screen as data. A column binds to the table column of
// the same name (case-insensitive); a name the table lacks gives empty cells, which is also how
// cells that only the screen draws are declared.
//
// Screens declare their columns with the builders, one line each:
//   GridColumn::text(u"ADI", u"Açıklama", 3).wrapped(),
//   GridColumn::number(u"KALAN", u"Kalan").withheld(),
//   GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status),
struct GridColumn
{
    // Text, left-aligned. An empty caption shows the field name.
    static GridColumn text(QStringView field, QStringView caption = {}, int weight = 1)
    {
        GridColumn c;
        c.field = field.toString();
        c.caption = caption.toString();
        c.weight = weight;
        return c;
    }
    static GridColumn number(QStringView field, QStringView caption = {}, int weight = 1)
    {
        return text(field, caption, weight).as(CellKind::Number);
    }
    // A picture of `set` (centred, as every cell that is not text or a number).
    static GridColumn picture(QStringView field, QStringView caption, PictureSet set, int weight = 1)
    {
        GridColumn c = text(field, caption, weight).as(CellKind::Picture);
        c.pictures = set;
        return c;
    }
    static GridColumn check(QStringView field, QStringView caption = {}, int weight = 1)
    {
        return text(field, caption, weight).as(CellKind::Check);
    }

    // Modifiers, on a copy.
    GridColumn as(CellKind k) const
    {
        return with([k](GridColumn& c) { c.kind = k; });
    }
    // Not shown at first; the column chooser still lists it.
    GridColumn hidden() const
    {
        return with([](GridColumn& c) { c.visible = false; });
    }
    // Never shown nor listed in the chooser (an account-kind rule may still show it).
    GridColumn withheld() const { return hidden().unoffered(); }
    // Left out of the chooser, shown or not as declared.
    GridColumn unoffered() const
    {
        return with([](GridColumn& c) { c.offered = false; });
    }
    GridColumn shown(bool on) const
    {
        return with([on](GridColumn& c) { c.visible = on; });
    }
    GridColumn wrapped() const
    {
        return with([](GridColumn& c) { c.wrap = true; });
    }
    GridColumn aligned(Qt::Alignment a) const
    {
        return with([a](GridColumn& c) { c.align = a; });
    }
    GridColumn fixed(int pixels) const
    {
        return with([pixels](GridColumn& c) { c.fixedWidth = pixels; });
    }
    // A push button cell with `label` and a picture (a resource path).
    GridColumn button(QStringView label, QStringView icon = {}) const
    {
        return with([label, icon](GridColumn& c) {
            c.kind = CellKind::Button;
            c.buttonText = label.toString();
            c.buttonIcon = icon.toString();
        });
    }
    GridColumn formatted(QStringView f) const
    {
        return with([f](GridColumn& c) { c.format = f.toString(); });
    }

    QString field{};
    QString caption{};   // empty: the header shows the field name
    int weight = 1;      // width weight of the weight layout; 0 leaves the column out of it
    bool visible = true; // shown by default
    bool offered = true; // listed in the column chooser
    CellKind kind = CellKind::Text;
    Qt::Alignment align{}; // horizontal; empty = left for text, right for numbers, centre otherwise
    bool wrap = false;
    int fixedWidth = 0; // > 0: width in pixels that the weight layout and best fit keep
    QString format{};   // number display format; empty: the table column's display format
    PictureSet pictures = PictureSet::Status;
    QString buttonText{}; // for Button cells
    QString buttonIcon{}; // picture on the button (a resource path, e.g. kDownloadPicture)

    QString headerText() const { return caption.isEmpty() ? field : caption; }

private:
    template <class Change> GridColumn with(Change change) const
    {
        GridColumn c = *this;
        change(c);
        return c;
    }
};

enum class FooterKind { Count, Sum };

// A footer cell under a named column: the row count or the sum of the column's values.
struct FooterItem
{
    QString field{};
    FooterKind kind = FooterKind::Sum;
    QString format{}; // empty: the column's format; counts are plain integers
};

// A computed footer cell as the hook sees it; the hook may rewrite `text`.
struct FooterValue
{
    QString field{};
    FooterKind kind = FooterKind::Sum;
    double value = 0;
    QString text{};
};

// Read access to one table row by column name, for cells the screen draws.
class GridRow
{
public:
    GridRow(const MemTable* table, int row) : m_table(table), m_row(row) {}
    int row() const { return m_row; }
    QVariant value(QStringView field) const; // invalid when null or the column is missing
    double number(QStringView field) const;  // 0 when null or missing
    QString text(QStringView field) const;   // "" when null or missing

private:
    const MemTable* m_table;
    int m_row;
};

// What a screen's cell painter gets: the cell, the row's values and the state it is drawn in.
struct CustomCell
{
    QPainter* painter = nullptr;
    QRect rect;
    const GridRow* row = nullptr;
    bool selected = false;
    bool oddRow = false; // by the row's record index in the table
    const QPalette* palette = nullptr;
    QColor background; // selection, odd-row or even-row colour, already chosen for this cell
};

// Text wrapped into a custom cell's area with the painter's font, centred vertically: as many lines as
// the area holds, the last ending in "…" when the text goes on (nothing is drawn outside the area).
// Returns the number of lines drawn.
int drawWrappedText(QPainter& painter, const QRect& area, const QString& text);

using CustomDrawFn = std::function<void(const CustomCell&)>;
using CustomTextFn = std::function<QString(const GridRow&)>; // the cell's text for search and export
using FooterHook = std::function<void(QList<FooterValue>&)>;

} // namespace kestrova
