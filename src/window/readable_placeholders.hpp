#pragma once

#include <QObject>

namespace quillmark {

// Keeps the placeholder text of every field readable: desktop palettes often
// leave that role at Qt's light default (half-transparent black), which
// vanishes on a dark field. The placeholder becomes the tertiary colour of
// the field's own background, again whenever the application's palette
// changes.
class ReadablePlaceholders : public QObject {
public:
    explicit ReadablePlaceholders(QObject* parent = nullptr);

    // The application's palette with its placeholder colours mended.
    static QPalette mended(const QPalette& palette);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
};

} // namespace quillmark
