#include "app/core/input_rules.h"

#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace tessaly::core {
namespace {

void clearDefaults(QWidget& window)
{
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->window() != &window) continue; // a box or dialog of its own keeps its buttons
        b->setDefault(false);
        b->setAutoDefault(false);
    }
}

// A dialog picks its default button right after its show event: the flags are cleared there.
class Default_Guard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) clearDefaults(*static_cast<QWidget*>(watched));
        return false;
    }
};

// The item a press or key made current: the click that ends the same press then adds nothing,
// while a click on the item that was already current still counts. A press makes its item
// current before it selects it, so an item that became current unselected is reported when the
// selection reaches it; a key selects before it makes current.
class Follow_State : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            madeCurrent = nullptr;
        return false;
    }
    const void* madeCurrent = nullptr;
    const void* awaitingSelection = nullptr;
};

template <typename View, typename Item>
void follow(View& view, std::function<void(Item*)> selected)
{
    auto* state = new Follow_State(&view);
    view.viewport()->installEventFilter(state);
    const auto shown = [&view](const Item* item) {
        return item && (item->isSelected() || view.selectionMode() == QAbstractItemView::NoSelection);
    };
    const auto report = [state, selected](Item* item) {
        state->awaitingSelection = nullptr;
        state->madeCurrent = item;
        selected(item);
    };
    QObject::connect(&view, &View::currentItemChanged, state, [state, shown, report](Item* current) {
        state->awaitingSelection = nullptr;
        if (!current) return;
        if (shown(current))
            report(current);
        else
            state->awaitingSelection = current;
    });
    QObject::connect(&view, &View::itemSelectionChanged, state, [state, &view, shown, report] {
        Item* current = view.currentItem();
        if (current && current == state->awaitingSelection && shown(current)) report(current);
    });
    QObject::connect(&view, &View::itemClicked, state, [state, selected](Item* item) {
        if (!item) return;
        if (item == state->madeCurrent) {
            state->madeCurrent = nullptr;
            return;
        }
        selected(item);
    });
}

} // namespace

void No_Default_Buttons(QWidget& window)
{
    clearDefaults(window);
    window.installEventFilter(new Default_Guard(&window));
}

void On_Node_Selected(QTreeWidget& tree, std::function<void(QTreeWidgetItem*)> selected)
{
    follow<QTreeWidget, QTreeWidgetItem>(tree, std::move(selected));
}

void On_Item_Selected(QListWidget& list, std::function<void(QListWidgetItem*)> selected)
{
    follow<QListWidget, QListWidgetItem>(list, std::move(selected));
}

} // namespace tessaly::core
