/*
 * Turns a symbol name into an icon in two steps: the table gives a freedesktop name, then the
 * user's theme or the bundled files give the picture. The tinted form starts from that same icon
 * and recolours its pixels. An unknown symbol travels through as an empty name and then a null
 * icon, so callers can test the result instead of checking the name first. The table is constant
 * and nothing is cached here, so each call to tinted renders again.
 */
#include "widgets/symbol_icons.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace quillmark {

namespace {

// Symbolic icons only: they are single-colour shapes, so tinting keeps them legible.
constexpr SymbolIcons::Entry symbolTable[] = {
    // toolbar, sidebar and pane actions
    {"plus", "list-add-symbolic"},
    {"plus.circle", "list-add-symbolic"},
    {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
    {"lock.shield", "channel-secure-symbolic"},
    {"lock.shield.fill", "channel-secure-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"tray.and.arrow.up", "send-to-symbolic"},
    {"tray.and.arrow.up.fill", "document-send-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"terminal", "utilities-terminal-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"chevron.up", "go-up-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"arrow.right", "go-next-symbolic"},
    {"arrow.right.circle", "mail-forward-symbolic"},
    {"arrow.left.circle", "mail-reply-sender-symbolic"},
    {"link", "emblem-shared-symbolic"},
    {"link.badge.plus", "emblem-shared-symbolic"},
    {"arrow.down.circle", "folder-download-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"square.and.arrow.up", "send-to-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"tray", "inode-directory-symbolic"},
    {"xmark.circle.fill", "process-stop-symbolic"},
    // states and results
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"arrow.up.arrow.down.circle", "mail-send-receive-symbolic"},
    // transfer directions
    {"arrow.up.circle.fill", "send-to-symbolic"},
    {"arrow.down.circle.fill", "folder-download-symbolic"},
    {"arrow.left.arrow.right.circle.fill", "network-transmit-receive-symbolic"},
    // connection kinds
    {"bolt.horizontal.icloud.fill", "weather-storm-symbolic"},
    {"externaldrive.badge.icloud", "folder-remote-symbolic"},
    {"flame.fill", "daytime-sunset-symbolic"},
    {"drop.fill", "weather-showers-symbolic"},
    {"server.rack", "network-server-symbolic"},
    {"leaf.fill", "emoji-nature-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"terminal.fill", "utilities-terminal-symbolic"},
    {"folder.fill", "folder-symbolic"},
    {"sparkles.rectangle.stack.fill", "view-app-grid-symbolic"},
    // listed items
    {"arrow.turn.up.left", "go-up-symbolic"},
    {"doc.fill", "text-x-generic-symbolic"},
    {"photo.fill", "image-x-generic-symbolic"},
    {"film.fill", "video-x-generic-symbolic"},
    {"waveform", "audio-x-generic-symbolic"},
    {"doc.richtext.fill", "x-office-document-symbolic"},
    {"archivebox.fill", "package-x-generic-symbolic"},
    {"curlybraces", "format-text-plaintext-symbolic"},
    {"chevron.left.forwardslash.chevron.right", "application-x-executable-symbolic"},
    {"doc.text.fill", "format-justify-left-symbolic"},
    // more tools
    {"shield.lefthalf.filled", "security-high-symbolic"},
    {"key.fill", "dialog-password-symbolic"},
    {"photo.on.rectangle", "image-x-generic-symbolic"},
    {"doc.on.clipboard", "edit-paste-symbolic"},
    {"externaldrive.fill", "drive-harddisk-symbolic"},
    {"network", "network-wired-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"info.circle", "help-about-symbolic"},
    {"hand.raised.fill", "action-unavailable-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"arrow.up.doc", "document-open-symbolic"},
};

} // namespace

std::span<const SymbolIcons::Entry> SymbolIcons::table()
{
    // The span points at constant data that lives as long as the program, so callers may keep it.
    return symbolTable;
}

QString SymbolIcons::freedesktopName(std::string_view symbol)
{
    for (const auto& entry : symbolTable) {
        // Whole names are compared, so "tray" does not match "tray.and.arrow.up". The first match
        // wins, and a second entry for the same symbol would never be reached.
        if (entry.symbol == symbol) {
            // A string_view need not end in a zero byte, so its length is passed along.
            return QString::fromUtf8(entry.freedesktopName.data(),
                                     static_cast<qsizetype>(entry.freedesktopName.size()));
        }
    }
    return {};
}

QString SymbolIcons::bundledPath(const QString& freedesktopName)
{
    // Only builds the path, without checking that the file exists: "list-add-symbolic" gives
    // ":/icons/adwaita/list-add-symbolic.svg".
    return QStringLiteral(":/icons/adwaita/") + freedesktopName + QStringLiteral(".svg");
}

QIcon SymbolIcons::icon(std::string_view symbol)
{
    const auto name = freedesktopName(symbol);
    // Without this, an unknown symbol would go on to ask for a file named just ".svg".
    if (name.isEmpty()) {
        return {};
    }
    // The theme is asked first, so the icon matches the user's desktop; the bundled drawing is
    // only the fallback.
    if (QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    return QIcon(bundledPath(name));
}

QIcon SymbolIcons::tinted(std::string_view symbol, const QColor& color, int size)
{
    const auto source = icon(symbol);
    if (source.isNull()) {
        return {};
    }
    // The ratio comes from the application, not from a particular screen or widget, and is 1 when
    // there is no application object.
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    // The size is in logical pixels: 16 at a ratio of 1.5 asks for 24.
    const int pixels = qRound(size * ratio);
    QPixmap pixmap = source.pixmap(QSize(pixels, pixels));
    pixmap.setDevicePixelRatio(ratio);
    {
        // The painter has a block of its own so that it has finished before the pixmap is handed
        // to the icon.
        QPainter painter(&pixmap);
        // SourceIn takes the new colour but scales it by the alpha already there, so the shape and
        // its soft edges survive: a half-transparent edge pixel becomes the tint at half strength,
        // and empty pixels stay empty.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // rect() counts device pixels while the painter works in logical ones, so at a ratio of 2
        // the fill runs past the edges and is clipped.
        painter.fillRect(pixmap.rect(), color);
    }
    QIcon tintedIcon;
    // The same pixmap serves the three modes, so hovering or selecting does not alter the tint.
    // Disabled is not given, which leaves Qt to derive it from the normal one.
    tintedIcon.addPixmap(pixmap, QIcon::Normal);
    tintedIcon.addPixmap(pixmap, QIcon::Active);
    tintedIcon.addPixmap(pixmap, QIcon::Selected);
    return tintedIcon;
}

} // namespace quillmark
