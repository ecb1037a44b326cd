/*
 * Walks a widget tree and turns the texts it finds into strings of the form "where: text", then
 * filters that list for texts the catalogue missed. screenTexts runs addWidget on the root and on
 * its descendants; addWidget picks the texts by widget class and hands actions and item models to
 * their own helpers. The helpers append to one shared list through addText, which drops blank
 * texts. untranslatedTexts gathers the list afresh on each call and matches whole entries, so the
 * "where" part is searched as well as the text.
 */
#include "support/ui/screen_texts.hpp"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace quillmark::test {

namespace {

void addText(QStringList& texts, const QString& where, const QString& text)
{
    // Trimming only decides whether the text counts as blank; a kept text is stored with its own
    // spaces.
    if (!text.trimmed().isEmpty()) {
        texts.append(where + ": " + text);
    }
}

void addActions(QStringList& texts, const QString& where, const QList<QAction*>& actions)
{
    for (const auto* action : actions) {
        addText(texts, where + " action", action->text());
        // QAction falls back to its text when no tooltip is set, so a plain action normally gives
        // two entries.
        addText(texts, where + " action tooltip", action->toolTip());
        if (action->menu() != nullptr) {
            // Submenus are followed to their full depth, and each level adds another " submenu" to
            // the prefix.
            addActions(texts, where + " submenu", action->menu()->actions());
        }
    }
}

void addModel(QStringList& texts, const QString& where, const QAbstractItemModel* model)
{
    // A view may have no model set; it then adds nothing.
    if (model == nullptr) {
        return;
    }
    for (int column = 0; column < model->columnCount(); ++column) {
        addText(texts, where + " header", model->headerData(column, Qt::Horizontal).toString());
        addText(texts, where + " header tooltip",
                model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
    }
    // The first rows show what every row's texts are made of.
    for (int row = 0; row < std::min(model->rowCount(), 50); ++row) {
        // At most 50 rows are read, so a text that first appears in row 51 is not reported. The
        // rows are top-level ones, since no parent index is given.
        for (int column = 0; column < model->columnCount(); ++column) {
            const auto index = model->index(row, column);
            addText(texts, where + " cell", model->data(index).toString());
            addText(texts, where + " cell tooltip", model->data(index, Qt::ToolTipRole).toString());
        }
    }
}

void addWidget(QStringList& texts, const QWidget* widget)
{
    // Gives, for example, "QLabel#errorLine", or just "QLabel" when the widget has no object name.
    const auto where = QString::fromLatin1(widget->metaObject()->className()) +
                       (widget->objectName().isEmpty() ? QString() : "#" + widget->objectName());
    addText(texts, where + " tooltip", widget->toolTip());
    addText(texts, where + " status tip", widget->statusTip());
    addText(texts, where + " accessible name", widget->accessibleName());
    if (widget->isWindow()) {
        addText(texts, where + " title", widget->windowTitle());
    }
    // The first matching class wins and the rest are skipped. For a line edit only the placeholder
    // is taken, not what was typed, while the two multi-line editors give both.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        addText(texts, where, label->text());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        addText(texts, where, button->text());
    } else if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        addText(texts, where + " placeholder", line->placeholderText());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        for (int item = 0; item < combo->count(); ++item) {
            addText(texts, where + " item", combo->itemText(item));
        }
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        addText(texts, where, group->title());
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            addText(texts, where + " tab", tabs->tabText(tab));
        }
    } else if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        addText(texts, where, edit->toPlainText());
        addText(texts, where + " placeholder", edit->placeholderText());
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        addText(texts, where, plain->toPlainText());
        addText(texts, where + " placeholder", plain->placeholderText());
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        addModel(texts, where, view->model());
    }
    addActions(texts, where, widget->actions());
}

} // namespace

QStringList screenTexts(const QWidget* root)
{
    QStringList texts;
    addWidget(texts, root);
    // findChildren searches all levels but leaves out the root, which is why the root is added
    // first. Hidden widgets are included too.
    for (const auto* child : root->findChildren<QWidget*>()) {
        addWidget(texts, child);
    }
    return texts;
}

QStringList untranslatedTexts(const QWidget* root)
{
    // A catalogue key left as it stands ("pane.action.upload"); file names
    // such as "notes.txt" in a listing are not keys.
    static const QRegularExpression dottedKey(
        QStringLiteral(R"(\b(pane|sidebar|toolbar|transfer|sync|presign|chest|privacy)\.[a-z_.]+\b)"));
    // The sign ⌘ is no word character, so between word boundaries it matches only when letters or
    // digits touch it on both sides. The last alternative finds it next to spaces or at the end of
    // a text.
    static const QRegularExpression macWord(
        QStringLiteral(R"(\b(macOS|Mac|Finder|Keychain|⌘|Command-|NSOpenPanel|Option-)\b|⌘)"));
    QStringList found;
    for (const auto& text : screenTexts(root)) {
        // An entry that matches both patterns is still listed once.
        if (dottedKey.match(text).hasMatch() || macWord.match(text).hasMatch()) {
            found.append(text);
        }
    }
    return found;
}

} // namespace quillmark::test
