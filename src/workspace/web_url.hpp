#pragma once

#include <QUrl>

namespace quillmark {

// Whether the link is an absolute http or https URL with a host: the only
// kind the release check and the usage events request or hand to a browser.
bool isWebURL(const QUrl& url);

} // namespace quillmark
