#pragma once

#include "workspace/link_opener.hpp"

namespace quillmark {

// Opens links with the desktop's default handler.
class DesktopLinkOpener : public LinkOpener {
public:
    void open(const QUrl& url) override;
};

} // namespace quillmark
