#include "workspace/web_url.hpp"

#include <QString>

namespace quillmark {

bool isWebURL(const QUrl& url)
{
    const auto scheme = url.scheme();
    const bool web = scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
                     scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return url.isValid() && web && !url.host().isEmpty();
}

} // namespace quillmark
