/*
 * Builds a fixed-width sheet that lists the maker's tools and opens a tool's page when its row
 * button is used. The entries go from MakerTools::all() into a list model, and a delegate supplies
 * the rows and reports button clicks. A click comes back as a model index, from which the page's
 * address is read.
 */
#include "sheets/more_tools_view.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "sheets/fitted_list_view.hpp"
#include "sheets/maker_tools.hpp"
#include "sheets/tool_list_model.hpp"
#include "sheets/tool_row_delegate.hpp"
#include "widgets/plain_button.hpp"
#include "widgets/sheet_layout.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/link_opener.hpp"

namespace quillmark {

namespace {

constexpr int padding = 24;

} // namespace

// m_environment is a reference, so the caller's environment must outlive the dialog.
MoreToolsView::MoreToolsView(const WorkspaceEnvironment& environment, QWidget* parent)
    : QDialog(parent), m_environment(environment)
{
    setWindowTitle(uiText("More Free Mac Tools…"));
    // Long taglines make the sheet taller, never wider.
    auto* layout = SheetLayout::fixedWidthColumn(*this, sheetWidth, padding, 18);
    // The widgets are parented to the widget that owns the column, which need not be the dialog
    // itself.
    auto* content = layout->parentWidget();

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* title = new QLabel(uiText("More Free Mac Tools by Larkspine"), content);
    title->setFont(UiFonts::weighted(UiFonts::title3(), QFont::Bold));
    auto* subtitle = new TintedLabel(
        TintedLabel::Tint::secondary,
        uiText("Fast, native, privacy-first macOS utilities built with the same craft as Quillmark."), content);
    subtitle->setFont(UiFonts::caption());
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // Stretch 1 gives the titles the spare width and so keeps the Done button at the far edge.
    header->addLayout(titles, 1);
    m_doneButton = plainButton(uiText("Done"), content);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    // Escape rejects the dialog too: both close the sheet.
    connect(m_doneButton, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_doneButton, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_toolModel = new ToolListModel(MakerTools::all(), this);
    m_toolDelegate = new ToolRowDelegate(this);
    m_toolList = new FittedListView(content);
    m_toolList->setObjectName(QStringLiteral("toolList"));
    // Set before the model, so that rows measured from then on already get their height from this
    // delegate.
    m_toolList->setItemDelegate(m_toolDelegate);
    m_toolList->setModel(m_toolModel);
    connect(m_toolDelegate, &RowButtonDelegate::buttonClicked, this, [this](const QModelIndex& index) {
        // The sheet stays open; the browser shows the page.
        m_environment.linkOpener.open(index.data(ToolListModel::urlRole).toUrl());
    });
    layout->addWidget(m_toolList);
}

} // namespace quillmark
