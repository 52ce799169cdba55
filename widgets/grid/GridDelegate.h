#pragma once

#include "widgets/grid/GridColumn.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace kestrova {

class GridModel;

// Draws every cell kind of the grid. Cells of the screen's own drawing get the background chosen
// here (selection, odd or even row) and then the screen's painter.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    GridDelegate(GridModel* model, QObject* parent = nullptr);

    void setCustomDraw(int column, CustomDrawFn draw);
    bool hasCustomDraw(int column) const { return m_custom.contains(column); }
    void clearCustomDraw() { m_custom.clear(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A text cell that does not show its whole text gives it as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the button of a Button cell sits inside the cell.
    static QRect buttonRect(const QRect& cell);

Q_SIGNALS:
    void buttonClicked(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // The row's alternate base or the selection, and the focus frame, as the style draws them.
    void paintBackground(QPainter* painter, const QStyleOptionViewItem& option) const;
    void paintFocus(QPainter* painter, const QStyleOptionViewItem& option) const;
    void paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The text a plain text cell shows on one line in `width` pixels: whole, the date of a date and time
    // that is too wide, or elided.
    QString shownText(const QString& text, int column, const QStyleOptionViewItem& option, int width) const;
    QRect textBox(const QStyleOptionViewItem& option) const; // the cell less the style's text margins

    GridModel* m_model;
    QHash<int, CustomDrawFn> m_custom; // model column -> painter
    QPersistentModelIndex m_pressed;
};

} // namespace kestrova
