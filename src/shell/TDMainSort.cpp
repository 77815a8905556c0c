// The Show menu's sort orders: by name (file-manager order), date taken, date modified,
// size or type, one at a time, and Reverse Order beside them. The choice is stored in
// app.inf (SortOrder, SortReverse) and given to the group before the first folder opens,
// so a folder is never listed in one order and then at once in another.

#include "files/ImageOrder.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "thumbs/KvImageGroup.h"

#include <QAction>
#include <QActionGroup>

namespace vistorn {

namespace {

const QString keySortOrder = QStringLiteral("SortOrder");
const QString keySortReverse = QStringLiteral("SortReverse");

struct OrderItem {
    const char* name;
    SortOrder order;
};

constexpr OrderItem orderItems[] = {{"MSortName", SortOrder::Name},
                                    {"MSortDateTaken", SortOrder::DateTaken},
                                    {"MSortModified", SortOrder::Modified},
                                    {"MSortSize", SortOrder::Size},
                                    {"MSortType", SortOrder::Type}};

} // namespace

void TDMain::wireSortOrders() {
    const SortOrder stored = SortOrderFromKey(application->GetValue(keySortOrder));
    const bool reverse = application->GetInt(keySortReverse) != 0;
    group->SetSortOrder(stored, reverse);
    auto* orders = new QActionGroup(this);
    orders->setExclusive(true);
    for (const OrderItem& entry : orderItems) {
        auto* item = findChild<QAction*>(QString::fromLatin1(entry.name));
        item->setCheckable(true);
        item->setChecked(entry.order == stored);
        item->setEnabled(true);
        orders->addAction(item);
        const SortOrder order = entry.order;
        connect(item, &QAction::triggered, this, [this, order] {
            application->SetValue(keySortOrder, SortOrderKey(order));
            if (group) // none once the close has begun
                group->SetSortOrder(order, group->Reversed());
        });
    }
    auto* reversed = findChild<QAction*>(QStringLiteral("MSortReverse"));
    reversed->setCheckable(true);
    reversed->setChecked(reverse);
    reversed->setEnabled(true);
    connect(reversed, &QAction::toggled, this, [this](bool on) {
        application->SetInt(keySortReverse, on ? 1 : 0);
        if (group)
            group->SetSortOrder(group->Order(), on);
    });
}

} // namespace vistorn
