#pragma once

#include <cstdint>

#include <QColor>
#include <QString>
#include <QWidget>

namespace quillmark {

// One count of a folder comparison: a grey title and the count in the pill's
// colour, on a capsule of that colour at low opacity.
class StatPill : public QWidget {
    Q_OBJECT

public:
    StatPill(QString title, QColor color, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    std::int64_t count() const { return m_count; }
    void setCount(std::int64_t count);
    void setColor(const QColor& color);
    // "Upload New 3": the pill as a sentence, for tests and screen readers.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont countFont() const;

    QString m_title;
    QColor m_color;
    std::int64_t m_count = 0;
};

} // namespace quillmark
