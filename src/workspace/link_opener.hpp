#pragma once

#include <QUrl>

namespace quillmark {

// Opens a link with the desktop's default handler (the browser for web
// links). The window layer implements it with QDesktopServices::openUrl.
// Called on the GUI thread.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;

    virtual void open(const QUrl& url) = 0;
};

} // namespace quillmark
