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
        <source>Secret Access Key (stored in macOS Keychain)</source>
        <translation>Secret Access Key (stored in the system keyring)</translation>
    </message>
    <message>
        <source>Password (stored in macOS Keychain)</source>
        <translation>Password (stored in the system keyring)</translation>
    </message>
    <message>
        <source>Credentials are stored exclusively in macOS Keychain — never plaintext on disk.</source>
        <translation>Credentials are stored exclusively in the system keyring — never plaintext on disk.</translation>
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
        <source>Mount a local macOS folder in the target pane</source>
        <translation>Mount a local folder in the target pane</translation>
    </message>
    <message>
        <source>Explore sibling privacy-first Mac tools from Larkspine</source>
        <translation>Explore sibling privacy-first tools from Larkspine</translation>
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
        <source>pane.filter_no_matches</source>
        <translation>No items match “%1”</translation>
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
        <source>Double-click a file or drag files from Finder into either pane to start transferring.</source>
        <translation>Double-click a file or drag files from the file manager into either pane to start transferring.</translation>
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
    <message>
        <source>/Users/you/Documents</source>
        <translation>/home/you/Documents</translation>
    </message>
    <message>
        <source>privacy.body_local</source>
        <translation>Your files travel directly between this computer and the storage you connect to; they pass through no server of ours. Passwords and secret keys stay in the system keyring, and the saved connection records hold none of them. They leave the keyring only inside an encrypted archive that you export yourself.</translation>
    </message>
    <message>
        <source>privacy.body_zero_data</source>
        <translation>Each time it starts, Quillmark sends one anonymous usage event that holds only the application’s name and version, the word “launch” and the name of the operating system: nothing about you, this computer, your connections or your files. Turn it off with Help &gt; Share Anonymous Usage Stats. At start-up Quillmark also reads its release feed for a newer version, at most once a day, and again whenever you choose Check for Updates… in the Help menu.</translation>
    </message>
    <message>
        <source>privacy.body_iap</source>
        <translation>There are no accounts and no purchases: nothing to sign up for and nothing to buy.</translation>
    </message>
    <message>
        <source>Export all connection bookmarks and macOS Keychain secrets into an authenticated AES-GCM encrypted `.quillmark` archive for team sharing or machine migration.</source>
        <translation>Export all connection bookmarks and their secrets from the system keyring into an authenticated AES-GCM encrypted `.quillmark` archive for team sharing or machine migration.</translation>
    </message>
    <message>
        <source>Export all bookmarks and Keychain secrets to an encrypted .quillmark file</source>
        <translation>Export all bookmarks and their keyring secrets to an encrypted .quillmark file</translation>
    </message>
    <message>
        <source>More Free Mac Tools by Larkspine</source>
        <translation>More Free Tools by Larkspine</translation>
    </message>
    <message>
        <source>Fast, native, privacy-first macOS utilities built with the same craft as Quillmark.</source>
        <translation>Fast, native, privacy-first desktop utilities built with the same craft as Quillmark.</translation>
    </message>
</context>
</TS>
