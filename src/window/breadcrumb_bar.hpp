#pragma once

#include <string>

#include <QList>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QToolButton;

namespace quillmark {

class PaneState;

// The bar under a pane's header: the up button, the breadcrumb trail of the
// pane's folder (scrolling sideways, the current folder tinted) and the
// filter field, whose every edit goes straight into the pane's filter text.
class BreadcrumbBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int filterFieldWidth = 120;

    explicit BreadcrumbBar(PaneState& pane, QWidget* parent = nullptr);

    // One button per breadcrumb, the current folder last.
    const QList<QToolButton*>& crumbButtons() const { return m_crumbs; }

signals:
    void navigateRequested(const std::string& path);
    void goUpRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTrail();
    void styleCrumbs();
    void tintSymbols();
    void showFilterText();

    PaneState& m_pane;
    QToolButton* m_upButton = nullptr;
    QScrollArea* m_trail = nullptr;
    QWidget* m_trailContent = nullptr;
    QList<QToolButton*> m_crumbs;
    QWidget* m_filterBox = nullptr;
    QLineEdit* m_filterField = nullptr;
};

} // namespace quillmark
