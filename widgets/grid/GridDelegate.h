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

    GridModel* m_model;
    QHash<int, CustomDrawFn> m_custom; // model column -> painter
    QPersistentModelIndex m_pressed;
};

} // namespace kestrova
