#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

namespace quillmark {

// Orders names the way people read them: case-insensitive, digits by value
// (file2 before file10), in the user's locale. One collator per thread.
class NaturalNameCollator {
public:
    static QCollatorSortKey sortKey(const QString& name);

private:
    static const QCollator& collator();
};

} // namespace quillmark
