#include "workspace/natural_name_collator.hpp"

#include <QLocale>

namespace quillmark {

const QCollator& NaturalNameCollator::collator()
{
    thread_local const QCollator instance = [] {
        // The C locale collates by code point and ignores the options below;
        // fall back to the root order of English there.
        const QLocale system = QLocale::system();
        QCollator made(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return instance;
}

QCollatorSortKey NaturalNameCollator::sortKey(const QString& name)
{
    return collator().sortKey(name);
}

} // namespace quillmark
