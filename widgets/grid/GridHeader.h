#pragma once

#include <QHeaderView>
#include <QSet>

namespace kestrova {

// Column header with an optional filter button at the right of each section, as a spreadsheet's
// auto-filter. A click on the button does not sort; it asks for the value list. Where the caption needs
// the button's room, the button shows only while the pointer is on the section or the column filters.
class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeader(QWidget* parent = nullptr);

    void setFilterButtons(bool on);
    bool filterButtons() const { return m_filterButtons; }
    void setFilterableColumn(int logical, bool on); // columns without a button (pictures, buttons)
    void setActiveFilter(int logical, bool active); // drawn highlighted while the column filters
    QRect filterButtonRect(int logical) const;      // in header coordinates; empty when none
    // Two lines high when a caption does not fit its column on one (the captions wrap), unless the
    // grid fixed the header's height.
    QSize sizeHint() const override;

Q_SIGNALS:
    void filterButtonClicked(int logical, const QPoint& globalPos);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int buttonAt(const QPoint& pos) const;
    static QRect buttonRectIn(const QRect& section);
    void setHover(int logical);

    bool m_filterButtons = false;
    QSet<int> m_noFilter;
    QSet<int> m_active;
    bool m_swallowRelease = false;
    int m_hover = -1; // the section under the pointer
    mutable bool m_withoutCaption = false; // painting a section whose caption is drawn apart
};

} // namespace kestrova
