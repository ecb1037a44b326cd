#pragma once

class QButtonGroup;
class QPalette;

namespace quillmark {

// The look of a segmented control made of an exclusive button group: the
// chosen segment is filled with the accent colour of `palette`, the others
// follow their parent.
void applySegmentColors(const QButtonGroup& segments, const QPalette& palette);

} // namespace quillmark
