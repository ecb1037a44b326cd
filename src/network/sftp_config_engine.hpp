#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/connection_bookmark.hpp"

namespace quillmark {

// Reads an OpenSSH client configuration (~/.ssh/config) and turns every
// concrete host alias into an SFTP bookmark with the host, user and port
// that `ssh -G alias` gives. Only Host, Match (all, host, originalhost),
// HostName, User, Port and IdentityFile are understood; Include is not
// followed and "~" is not expanded. Lines, words, quotes and comments are
// read as ssh reads them, and the first value obtained for a setting wins,
// so that no bookmark names another host or user than ssh would use.
class SFTPConfigEngine {
public:
    struct SSHHostEntry {
        std::string alias;
        // The block's HostName, or the alias when it has none.
        std::string hostName;
        std::string user;
        std::int64_t port = 22;
        // Without surrounding quotes.
        std::optional<std::string> identityFile;

        // A new SFTP bookmark with a fresh id, named "<alias> (SSH)".
        ConnectionBookmark toBookmark() const;

        bool operator==(const SSHHostEntry&) const = default;
    };

    SFTPConfigEngine() = delete;

    // One entry per alias, in the order of their first Host line. Lines it
    // cannot use are skipped.
    static std::vector<SSHHostEntry> parse(std::string_view configText);
    // Throws std::filesystem::filesystem_error when the file cannot be read or
    // is not UTF-8 text.
    static std::vector<ConnectionBookmark> importBookmarks(const std::filesystem::path& file);

private:
    // As OpenSSH reads a line: the keyword ends at the first space, tab or
    // "="; one "=" may stand between keyword and value.
    static std::optional<std::pair<std::string, std::string>> splitKeyValue(std::string_view line);
};

} // namespace quillmark
