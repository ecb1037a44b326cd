#pragma once

namespace quillmark {

// One sort column of the file table: the item field it orders by, and the direction.
struct SortComparator {
    enum class Key {
        name,
        size,
        sortableModifiedTimeInterval,
    };
    enum class Order {
        forward,
        reverse,
    };

    Key key = Key::name;
    Order order = Order::forward;

    bool operator==(const SortComparator&) const = default;
};

} // namespace quillmark
