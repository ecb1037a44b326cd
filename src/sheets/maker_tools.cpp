/*
 * Keeps the tools as a constant table and hands it out as a read-only view.
 */
#include "sheets/maker_tools.hpp"

namespace quillmark {

namespace {

// The entries are filled in by position, so the values must stay in the order of ToolItem's
// fields. The array takes its size from the list: a new entry needs no count changed.
constexpr ToolItem makerTools[] = {
    {"vaultkeeper", "Vaultkeeper", "Keeps passwords and keys in an encrypted vault on your own disk.", "key.fill",
     qRgb(0xe8, 0x86, 0x1a), "https://tools.quillmark.example/vaultkeeper"},
    {"snapframe", "Snapframe", "Captures, marks up and shares screenshots without uploading them anywhere.",
     "photo.on.rectangle", qRgb(0x35, 0x84, 0xe4), "https://tools.quillmark.example/snapframe"},
    {"clipstack", "Clipstack", "A searchable clipboard history that never leaves this computer.", "doc.on.clipboard",
     qRgb(0x91, 0x41, 0xac), "https://tools.quillmark.example/clipstack"},
    {"diskscope", "Diskscope", "Shows what fills your drives, folder by folder, so you can reclaim space safely.",
     "externaldrive.fill", qRgb(0x1a, 0xa3, 0xa3), "https://tools.quillmark.example/diskscope"},
    {"twinfinder", "Twinfinder",
     "Finds duplicate files across folders and external drives by their content, not just their names, and lets "
     "you review every copy before anything is moved to the trash.",
     "doc.on.doc", qRgb(0x2e, 0xa0, 0x43), "https://tools.quillmark.example/twinfinder"},
};

} // namespace

// The span refers to a static array, so it stays valid while the program runs and callers needn't
// copy it.
std::span<const ToolItem> MakerTools::all()
{
    return makerTools;
}

} // namespace quillmark
