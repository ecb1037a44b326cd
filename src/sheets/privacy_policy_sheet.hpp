#pragma once

#include <QDialog>

namespace quillmark {

// The privacy statement (filled by its own change).
class PrivacyPolicySheet : public QDialog {
    Q_OBJECT

public:
    explicit PrivacyPolicySheet(QWidget* parent = nullptr);
};

} // namespace quillmark
