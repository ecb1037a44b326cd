#pragma once

#include <QAbstractListModel>
#include <QColor>

#include "storage/transfer_direction.hpp"
#include "storage/transfer_status.hpp"
#include "widgets/ui_colors.hpp"

namespace quillmark {

class AppState;

// The transfer list of the workspace, one row per transfer, newest first,
// read straight from AppState. It follows the workspace row by row: a new
// transfer is one inserted row, a change of one transfer one dataChanged of
// its row, clearing one removal per run of cleared rows; never a reset.
class TransferListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // Qt::DisplayRole is the file name.
        routeRole = Qt::UserRole + 1,
        progressRole,
        speedRole,
        statusRole,
        statusWordRole,
        directionSymbolRole,
        // Queued and running transfers can be cancelled.
        cancellableRole,
        idRole,
    };

    explicit TransferListModel(AppState& appState, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static const char* directionSymbol(TransferDirection direction);
    // Accent for active transfers, green, red, or grey for cancelled ones.
    static QColor statusColor(TransferStatus status, const QPalette& palette, const Surface& on);

private:
    AppState& m_appState;
};

} // namespace quillmark
