#pragma once

#include <QLabel>

namespace quillmark {

// A text in one of the views' colours. The secondary and tertiary colours
// follow the palette, so they are taken again when the palette changes
// (light and dark).
class TintedLabel : public QLabel {
    Q_OBJECT

public:
    enum class Tint { primary, secondary, tertiary, green, red };

    explicit TintedLabel(Tint tint, const QString& text = {}, QWidget* parent = nullptr);

    Tint tint() const { return m_tint; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTint();

    Tint m_tint;
    bool m_applying = false;
};

} // namespace quillmark
