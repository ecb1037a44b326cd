#include "widgets/apply_segment_colors.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPalette>

#include "widgets/ui_colors.hpp"

namespace quillmark {

void applySegmentColors(const QButtonGroup& segments, const QPalette& palette)
{
    for (auto* segment : segments.buttons()) {
        // Only these roles are set; an unchosen segment follows its parent again.
        QPalette look;
        if (segment->isChecked()) {
            look.setColor(QPalette::Button, UiColors::accent(palette));
            look.setColor(QPalette::ButtonText, UiColors::textOnAccent(palette));
        }
        segment->setPalette(look);
    }
}

} // namespace quillmark
