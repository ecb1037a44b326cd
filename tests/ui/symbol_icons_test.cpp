/*
 * Checks that the symbol table, the bundled SVG files and the symbol names given out by the
 * storage types agree. The table drives the first two tests, one going from each symbol to its
 * icon and the other comparing whole sets of file names. The remaining tests look up names from
 * outside the table, both ones that must resolve and one that must not.
 */
#include <gtest/gtest.h>

#include <string>

#include <QDir>
#include <QFile>
#include <QSet>

#include "storage/storage_item.hpp"
#include "storage/storage_protocol.hpp"
#include "widgets/symbol_icons.hpp"

namespace quillmark {
namespace {

TEST(SymbolIcons, EverySymbolOfTheTableHasABundledIcon)
{
    for (const auto& entry : SymbolIcons::table()) {
        const auto name = SymbolIcons::freedesktopName(entry.symbol);
        EXPECT_TRUE(QFile::exists(SymbolIcons::bundledPath(name))) << entry.symbol << " -> " << name.toStdString();
        EXPECT_FALSE(SymbolIcons::icon(entry.symbol).isNull()) << entry.symbol;
        EXPECT_FALSE(SymbolIcons::tinted(entry.symbol, Qt::red).isNull()) << entry.symbol;
    }
}

TEST(SymbolIcons, TheBundleHoldsTheIconsTheTableNamesAndNoOthers)
{
    // A set, so symbols that share one icon file count once; comparing for equality then catches a
    // missing file as well as a leftover one.
    QSet<QString> named;
    for (const auto& entry : SymbolIcons::table()) {
        named.insert(SymbolIcons::freedesktopName(entry.symbol) + QStringLiteral(".svg"));
    }
    const auto bundled = QDir(QStringLiteral(":/icons/adwaita")).entryList(QDir::Files);
    EXPECT_EQ(QSet<QString>(bundled.begin(), bundled.end()), named);
}

TEST(SymbolIcons, EveryConnectionKindAndListedItemSymbolIsInTheTable)
{
    for (const auto& kind : StorageProtocol::allCases()) {
        EXPECT_FALSE(SymbolIcons::freedesktopName(kind.systemImage()).isEmpty()) << kind.systemImage();
    }
    for (const auto* name :
         {"a.png", "a.mp4", "a.mp3", "a.pdf", "a.zip", "a.json", "a.cpp", "a.txt", "a.quillmark", "a.unknown"}) {
        const StorageItem file(std::nullopt, name, std::string("/") + name, false, false, 1, std::nullopt, std::nullopt,
                               std::nullopt);
        EXPECT_FALSE(SymbolIcons::freedesktopName(file.iconName()).isEmpty()) << file.iconName();
    }
    const StorageItem folder(std::nullopt, "f", "/f/", true, false, 0, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(SymbolIcons::freedesktopName(folder.iconName()).isEmpty());
    EXPECT_FALSE(SymbolIcons::freedesktopName(StorageItem::parentDirectory("/a/").iconName()).isEmpty());
}

TEST(SymbolIcons, AnUnknownSymbolHasNoIcon)
{
    // An unknown symbol yields an empty name, which is what the isEmpty checks in the test above
    // rely on.
    EXPECT_TRUE(SymbolIcons::freedesktopName("no.such.symbol").isEmpty());
    EXPECT_TRUE(SymbolIcons::icon("no.such.symbol").isNull());
}

} // namespace
} // namespace quillmark
