#pragma once

#include <QAbstractButton>
#include <QStringList>

#include "workspace/pane_side.hpp"
#include "sheets/stat_pill.hpp"
#include "support/ui/named_child.hpp"
#include "window/file_pane_view.hpp"

namespace quillmark::test {

// The parts of the window and the sheets that come in sets, by the names
// the views give them.
inline FilePaneView* filePaneOf(const QObject& window, PaneSide side)
{
    return namedChild<FilePaneView>(window, side == PaneSide::left ? "leftPane" : "rightPane");
}

inline QAbstractButton* openInSegmentOf(const QObject& sidebar, PaneSide side)
{
    return namedChild<QAbstractButton>(sidebar, side == PaneSide::left ? "openInLeft" : "openInRight");
}

// The sync sheet's pills as sentences, in the order they stand.
inline QStringList pillTextsOf(const QObject& syncSheet)
{
    QStringList texts;
    for (const auto* name : {"uploadPill", "updatePill", "deletePill", "identicalPill"}) {
        const auto* pill = namedChild<StatPill>(syncSheet, name);
        texts.append(pill != nullptr ? pill->text() : QString());
    }
    return texts;
}

} // namespace quillmark::test
