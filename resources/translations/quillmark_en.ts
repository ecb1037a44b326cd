<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Quillmark</name>
    <message>
        <source>sidebar.add_connection</source>
        <translation>Add Connection</translation>
    </message>
    <message>
        <source>toolbar.sync_preview</source>
        <translation>Sync Preview</translation>
    </message>
    <message>
        <source>toolbar.chest_backup</source>
        <translation>Encrypted Backup</translation>
    </message>
    <message>
        <source>toolbar.transfer_queue</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>More Free Mac Tools…</source>
        <translation>More Free Tools…</translation>
    </message>
    <message>
        <source>pane.left</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>pane.right</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>sidebar.bookmarks</source>
        <translation>Bookmarks</translation>
    </message>
    <message>
        <source>sidebar.import_ssh</source>
        <translation>Import SSH Config</translation>
    </message>
    <message>
        <source>pane.action.upload</source>
        <translation>Upload files to this folder</translation>
    </message>
    <message>
        <source>pane.action.new_folder</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>pane.action.refresh</source>
        <translation>Reload this folder</translation>
    </message>
    <message>
        <source>pane.action.transfer_to_other</source>
        <translation>Copy to the other pane</translation>
    </message>
    <message>
        <source>pane.action.presign</source>
        <translation>Make a presigned link</translation>
    </message>
    <message>
        <source>pane.action.download</source>
        <translation>Download to this computer</translation>
    </message>
    <message>
        <source>pane.action.delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>pane.column.name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>pane.column.size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>pane.column.modified</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>pane.empty</source>
        <translation>This folder is empty</translation>
    </message>
    <message>
        <source>pane.filter_placeholder</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>%1 (⌘R)</source>
        <translation>%1 (Ctrl+R)</translation>
    </message>
    <message>
        <source>Navigate to Parent Folder (⌘↑)</source>
        <translation>Navigate to Parent Folder (Alt+Up)</translation>
    </message>
    <message>
        <source>transfer.title</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>transfer.clear_completed</source>
        <translation>Clear Finished</translation>
    </message>
    <message>
        <source>transfer.empty</source>
        <translation>No transfers yet</translation>
    </message>
    <message>
        <source>transfer.cancel</source>
        <translation>Cancel transfer</translation>
    </message>
    <message>
        <source>sync.title</source>
        <translation>Folder Sync</translation>
    </message>
    <message>
        <source>sync.run_diff</source>
        <translation>Compare Again</translation>
    </message>
    <message>
        <source>sync.execute</source>
        <translation>Apply Sync</translation>
    </message>
    <message>
        <source>presign.title</source>
        <translation>Presigned Link</translation>
    </message>
    <message>
        <source>presign.expiry</source>
        <translation>Link lifetime</translation>
    </message>
    <message>
        <source>presign.copy</source>
        <translation>Copy Link</translation>
    </message>
    <message>
        <source>presign.copied</source>
        <translation>Copied to the clipboard</translation>
    </message>
    <message>
        <source>chest.title</source>
        <translation>Encrypted Bookmark Chest</translation>
    </message>
    <message>
        <source>chest.export</source>
        <translation>Export Chest…</translation>
    </message>
    <message>
        <source>chest.import</source>
        <translation>Import Chest…</translation>
    </message>
    <message>
        <source>privacy.title</source>
        <translation>Privacy</translation>
    </message>
    <message>
        <source>privacy.close</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
