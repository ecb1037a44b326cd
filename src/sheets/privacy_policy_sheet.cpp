#include "sheets/privacy_policy_sheet.hpp"

namespace quillmark {

PrivacyPolicySheet::PrivacyPolicySheet(QWidget* parent) : QDialog(parent)
{
}

} // namespace quillmark
