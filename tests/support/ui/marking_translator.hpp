#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace quillmark::test {

// While it lives, every text the catalogue hands out comes back marked
// ("⟦Upload New⟧"), so a test tells the texts that went through the
// catalogue from the ones that bypassed it. Install it before the view is
// built: views take their texts once.
class MarkingTranslator : public QTranslator {
public:
    MarkingTranslator() { QCoreApplication::installTranslator(this); }
    ~MarkingTranslator() override { QCoreApplication::removeTranslator(this); }
    MarkingTranslator(const MarkingTranslator&) = delete;
    MarkingTranslator& operator=(const MarkingTranslator&) = delete;

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (QLatin1String(context) != QLatin1String("Quillmark")) {
            return {};
        }
        return marked(QString::fromUtf8(sourceText));
    }

    static QString marked(const QString& text) { return QStringLiteral("⟦") + text + QStringLiteral("⟧"); }
};

} // namespace quillmark::test
