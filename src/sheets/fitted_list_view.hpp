#pragma once

#include <QListView>

namespace quillmark {

// A list that is as tall as its rows, like a stack of rows in a sheet, up to
// a maximum height beyond which it scrolls. Rows may differ in height and
// follow the view's width (wrapped text). Rows that carry a button (a
// RowButtonDelegate's) work it with Return or Space while focused.
class FittedListView : public QListView {
    Q_OBJECT

public:
    explicit FittedListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setMaximumFittedHeight(int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int m_maximumFittedHeight = 600;
};

} // namespace quillmark
