#pragma once

#include <QDialog>

class QPushButton;
class QScrollArea;
class QWidget;

namespace quillmark {

// The privacy statement: a title row, the statement scrolling in the middle
// and a close button, in a sheet of fixed size.
class PrivacyPolicySheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 440;
    static constexpr int sheetHeight = 320;

    explicit PrivacyPolicySheet(QWidget* parent = nullptr);

private:
    QWidget* m_titleRow = nullptr;
    QScrollArea* m_statementArea = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace quillmark
