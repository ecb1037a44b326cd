/*
 * Hands the URL to QDesktopServices::openUrl and reports no result back.
 */
#include "window/desktop_link_opener.hpp"

#include <QDesktopServices>

namespace quillmark {

void DesktopLinkOpener::open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace quillmark
