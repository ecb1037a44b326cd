/*
 * Looks a key up in the application's translators under one shared context; a key without a
 * translation comes back unchanged.
 */
#include "widgets/ui_text.hpp"

#include <QCoreApplication>

namespace quillmark {

QString uiText(const char* key)
{
    return QCoreApplication::translate("Quillmark", key);
}

} // namespace quillmark
