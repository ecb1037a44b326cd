#pragma once

#include <QComboBox>

namespace quillmark {

// The pane's connection picker: a name too long for its width ends in "…"
// rather than being cut mid-letter, and then the help text names it whole.
class ConnectionPicker : public QComboBox {
    Q_OBJECT

public:
    explicit ConnectionPicker(QWidget* parent = nullptr);

    void setHelp(const QString& help);
    // The current name as it shows, elided to the room it has.
    QString shownText() const;
    // Called when the items change with signals blocked.
    void updateToolTip();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int textWidth() const;

    QString m_help;
};

} // namespace quillmark
