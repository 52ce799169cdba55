#pragma once

// Driving the program as assistive technology does over AT-SPI: controls found by their accessible
// names, actions done by name, text and values set through the accessible interfaces.

#include "widgets/grid/DataGrid.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVariant>

namespace kestrova::test {

// The first visible control under `root` whose accessible name is `name`, as a screen reader finds it.
inline QWidget* byAccessibleName(QWidget* root, const QString& name)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a && a->text(QAccessible::Name) == name)
            return w;
    }
    return nullptr;
}

// Does the named accessible action of `a`, as AT-SPI's "doAction" does.
inline bool doAccessibleAction(QAccessibleInterface* a, const QString& action)
{
    QAccessibleActionInterface* actions = a ? a->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    QCoreApplication::processEvents();
    return true;
}

inline bool doAccessibleAction(QWidget* w, const QString& action)
{
    return w && doAccessibleAction(QAccessible::queryAccessibleInterface(w), action);
}

inline bool press(QWidget* w)
{
    return doAccessibleAction(w, QAccessibleActionInterface::pressAction());
}

// Chooses the tab whose caption contains `caption` through the tab bar's accessible children.
inline bool chooseTab(QTabWidget* tabs, const QString& caption)
{
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
    for (int i = 0; bar && i < bar->childCount(); ++i) {
        QAccessibleInterface* tab = bar->child(i);
        if (tab && tab->text(QAccessible::Name).contains(caption))
            return doAccessibleAction(tab, QAccessibleActionInterface::pressAction());
    }
    return false;
}

// The rows a grid reports to assistive technology (its table's accessible table).
inline int accessibleRows(QWidget* grid)
{
    QTableView* view = grid ? grid->findChild<QTableView*>() : nullptr;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view ? static_cast<QWidget*>(view) : grid);
    QAccessibleTableInterface* table = a ? a->tableInterface() : nullptr;
    return table ? table->rowCount() : -1;
}

// Presses the entry `name` of a shown menu through the menu's accessible children.
inline bool pressMenuEntry(QMenu* menu, const QString& name)
{
    QAccessibleInterface* a = menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    for (int i = 0; a && i < a->childCount(); ++i) {
        if (a->child(i)->text(QAccessible::Name) == name)
            return doAccessibleAction(a->child(i), QAccessibleActionInterface::pressAction());
    }
    return false;
}

// Opens a grid's pop-up menu by its accessible "ShowMenu" action and presses its entry `name`.
inline bool pressGridMenuEntry(QWidget* grid, const QString& name)
{
    auto* g = qobject_cast<DataGrid*>(grid);
    if (!g || !g->popupMenu() || !doAccessibleAction(grid, QAccessibleActionInterface::showMenuAction()))
        return false;
    if (!QTest::qWaitFor([&] { return g->popupMenu()->isVisible(); }, 5000))
        return false;
    return pressMenuEntry(g->popupMenu(), name);
}

// Replaces the text of a field through its editable-text interface.
inline bool typeAccessibly(QWidget* field, const QString& text)
{
    QAccessibleInterface* a = field ? QAccessible::queryAccessibleInterface(field) : nullptr;
    if (!a || !a->editableTextInterface() || !a->textInterface())
        return false;
    a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(), text);
    QCoreApplication::processEvents();
    return true;
}

// Sets the value of a spin box or a date field through its value interface.
inline bool setAccessibleValue(QWidget* field, const QVariant& value)
{
    QAccessibleInterface* a = field ? QAccessible::queryAccessibleInterface(field) : nullptr;
    if (!a || !a->valueInterface())
        return false;
    a->valueInterface()->setCurrentValue(value);
    QCoreApplication::processEvents();
    return true;
}

} // namespace kestrova::test
