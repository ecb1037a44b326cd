#pragma once

#include <QLabel>

namespace quillmark {

// A text in one of the sheets' colours. The secondary colour follows the
// palette, so it is taken again when the palette changes (light and dark).
class TintedLabel : public QLabel {
    Q_OBJECT

public:
    enum class Tint { primary, secondary, green, red };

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
