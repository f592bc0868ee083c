// A list and a tree that follow their selection: every route the mouse and the keys take reports
// the item once, current and selected, so a handler that reads the view's selection finds it.

#include "app/core/input_rules.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using tessaly::core::On_Item_Selected;
using tessaly::core::On_Node_Selected;

namespace {

constexpr const char* kNames[] = {"Alpha", "Beta", "Gamma", "Delta"};

// What the handler found: the item's text, marked when the view did not show it as the one
// selected item.
template <typename Item>
QString finding(const QList<Item*>& selection, Item* item, const QString& text)
{
    return selection == QList<Item*>{item} ? text : text + QStringLiteral(" (not selected)");
}

struct Followed {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QAbstractItemView* view = nullptr;
    QStringList heard;

    explicit Followed(bool tree)
    {
        window->resize(240, 200);
        if (tree) {
            auto* t = new QTreeWidget(window.get());
            for (const char* n : kNames) new QTreeWidgetItem(t, QStringList{QString::fromLatin1(n)});
            On_Node_Selected(*t, [this, t](QTreeWidgetItem* n) {
                heard << finding(t->selectedItems(), n, n->text(0));
            });
            view = t;
        } else {
            auto* l = new QListWidget(window.get());
            for (const char* n : kNames) l->addItem(QString::fromLatin1(n));
            On_Item_Selected(*l, [this, l](QListWidgetItem* i) {
                heard << finding(l->selectedItems(), i, i->text());
            });
            view = l;
        }
        view->setGeometry(0, 0, 240, 200);
        auto* other = new QWidget(window.get()); // where the focus starts
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, 0, 1, 1);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        other->setFocus();
        QApplication::processEvents();
    }
    QPoint at(int row) const { return view->visualRect(view->model()->index(row, 0)).center(); }
    void click(int row) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(row)); }
};

struct Route {
    const char* name;
    std::function<void(Followed&)> before; // what the operator did first (not heard)
    std::function<void(Followed&)> act;
    const char* heard; // what the handler found, each report after " | "
};

TEST(FollowTheSelection, EveryRouteReportsTheItemOnceAndSelected)
{
    const Route routes[] = {
        {"a click on another item", [](Followed& f) { f.click(0); }, [](Followed& f) { f.click(2); }, "Gamma"},
        {"a first click", {}, [](Followed& f) { f.click(1); }, "Beta"},
        {"a click on the item already selected", [](Followed& f) { f.click(1); }, [](Followed& f) { f.click(1); },
         "Beta"},
        // The focus came in by Tab: the first item is current but not selected, so nothing is.
        {"the focus coming in by Tab", {}, [](Followed& f) { f.view->setFocus(Qt::TabFocusReason); }, ""},
        {"a click on the item the focus made current",
         [](Followed& f) { f.view->setFocus(Qt::TabFocusReason); },
         [](Followed& f) { f.click(0); },
         "Alpha"},
        {"a double click", [](Followed& f) { f.click(0); },
         [](Followed& f) { QTest::mouseDClick(f.view->viewport(), Qt::LeftButton, {}, f.at(3)); }, "Delta"},
        {"a drag across the items",
         [](Followed& f) { f.click(3); },
         [](Followed& f) {
             QTest::mousePress(f.view->viewport(), Qt::LeftButton, {}, f.at(0));
             QTest::mouseMove(f.view->viewport(), f.at(2));
             QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, {}, f.at(2));
         },
         "Alpha | Gamma"},
        {"arrow keys, Home and End", [](Followed& f) { f.click(1); },
         [](Followed& f) {
             for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home}) QTest::keyClick(f.view, k);
         },
         "Gamma | Beta | Delta | Alpha"},
        {"a name's first letters", [](Followed& f) { f.click(0); },
         [](Followed& f) { QTest::keyClicks(f.view, QStringLiteral("de")); }, "Delta"},
    };
    for (const bool tree : {false, true}) {
        for (const Route& r : routes) {
            SCOPED_TRACE(std::string(tree ? "tree: " : "list: ") + r.name);
            Followed f(tree);
            if (r.before) r.before(f);
            f.heard.clear();
            r.act(f);
            EXPECT_EQ(f.heard.join(" | ").toStdString(), r.heard);
        }
    }
}

} // namespace
