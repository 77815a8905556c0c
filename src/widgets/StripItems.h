#pragma once
// The items of a thumbnail strip, in order. Each also has an id that never changes or comes
// back, so a result that arrives late can find its item, or learn that it is gone.

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace vistorn::widgets {

struct LoadTicket;

struct StripItem {
    quint64 id = 0;
    int index = 0; // its place in the strip, kept current as items before it go
    QString source;
    QString caption;
    int number = 0; // the owner's identifier for the item, given back when its picture is wanted
    QImage given;   // handed in for an item without a source
    bool failed = false;                 // the source could not be decoded
    std::shared_ptr<LoadTicket> pending; // the load on its way, if any
};

class StripItems {
public:
    int count() const { return int(items_.size()); }
    bool valid(int index) const { return index >= 0 && index < count(); }
    StripItem& at(int index) { return *items_[std::size_t(index)]; }
    const StripItem& at(int index) const { return *items_[std::size_t(index)]; }
    // Null once the item is removed.
    StripItem* find(quint64 id) const { return byId_.value(id); }

    StripItem& append() {
        auto item = std::make_unique<StripItem>();
        item->id = nextId_++;
        item->index = count();
        byId_.insert(item->id, item.get());
        items_.push_back(std::move(item));
        return *items_.back();
    }
    void remove(int index) {
        byId_.remove(at(index).id);
        items_.erase(items_.begin() + index);
        for (std::size_t i = std::size_t(index); i < items_.size(); ++i)
            items_[i]->index = int(i);
    }
    // Puts the items in a new order: element i is the index of the item that goes i-th. Each
    // item keeps its id. False, and nothing moves, unless every item is named once.
    bool reorder(const QList<int>& order) {
        if (order.size() != count())
            return false;
        std::vector<bool> named(items_.size(), false);
        for (const int from : order) {
            if (!valid(from) || named[std::size_t(from)])
                return false;
            named[std::size_t(from)] = true;
        }
        std::vector<std::unique_ptr<StripItem>> moved;
        moved.reserve(items_.size());
        for (const int from : order)
            moved.push_back(std::move(items_[std::size_t(from)]));
        items_ = std::move(moved);
        for (std::size_t i = 0; i < items_.size(); ++i)
            items_[i]->index = int(i);
        return true;
    }
    void clear() {
        byId_.clear();
        items_.clear();
    }

private:
    std::vector<std::unique_ptr<StripItem>> items_;
    QHash<quint64, StripItem*> byId_;
    quint64 nextId_ = 1; // 0 is no item
};

} // namespace vistorn::widgets
