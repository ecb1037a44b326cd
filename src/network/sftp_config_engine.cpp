#include "network/sftp_config_engine.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "storage/date.hpp"
#include "storage/storage_protocol.hpp"
#include "storage/unicode_text.hpp"
#include "storage/uuid.hpp"

namespace quillmark {

namespace {

constexpr std::int64_t defaultPort = 22;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Length of the line break at offset (LF, VT, FF, CR, NEL, LS, PS), or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t offset)
{
    const auto rest = text.substr(offset);
    if (rest[0] >= '\n' && rest[0] <= '\r') {
        return 1;
    }
    if (rest.starts_with("\xC2\x85")) {
        return 2;
    }
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
        return 3;
    }
    return 0;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        if (const auto length = lineBreakLength(text, offset); length > 0) {
            lines.push_back(text.substr(lineStart, offset - lineStart));
            offset += length;
            lineStart = offset;
        } else {
            ++offset;
        }
    }
    lines.push_back(text.substr(lineStart));
    return lines;
}

std::string lowercased(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A decimal port from 1 to 65535, or nothing.
std::optional<std::int64_t> portNumber(std::string_view value)
{
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto number = std::stoll(std::string(value));
    if (number < 1 || number > 65535) {
        return std::nullopt;
    }
    return number;
}

bool isPattern(std::string_view alias)
{
    return alias.find_first_of("*?") != std::string_view::npos || alias.starts_with('!');
}

// ssh's host patterns: "*" any run of characters, "?" any one.
bool matchesPattern(std::string_view text, std::string_view pattern)
{
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = t;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// The line without its comment: as ssh reads it, "#" begins one only where a
// word could begin (at the start or after white space), outside quotes.
std::string_view withoutComment(std::string_view line)
{
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

// The words of a value as ssh splits them: at spaces and tabs outside double
// quotes, the quotes removed ("a b" is one word, "a"b is ab). Nothing when a
// quote is left open, which ssh refuses.
std::optional<std::vector<std::string>> splitWords(std::string_view value)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : value) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

// A value without its double quotes, or nothing when the quotes leave no
// single word. A value without quotes stands as written.
std::optional<std::string> unquoted(const std::string& value)
{
    if (value.find('"') == std::string::npos) {
        return value;
    }
    auto words = splitWords(value);
    if (!words || words->size() != 1 || words->front().empty()) {
        return std::nullopt;
    }
    return std::move(words->front());
}

// The settings of the Host block being read.
struct HostBlock {
    std::vector<std::string> aliases;
    // The patterns its Host line negates, lower-cased: ssh never applies the
    // block to a name one of them matches.
    std::vector<std::string> negated;
    std::optional<std::string> hostName;
    std::string user;
    std::int64_t port = defaultPort;
    std::optional<std::string> identityFile;

    // The block of a Host line; without aliases when the line cannot be read.
    static HostBlock forLine(const std::string& value)
    {
        HostBlock block;
        for (auto& word : splitWords(value).value_or(std::vector<std::string>())) {
            if (word.starts_with('!')) {
                block.negated.push_back(lowercased(word.substr(1)));
            }
            // A name with white space is no alias anyone can type.
            if (word.find_first_of(" \t") == std::string::npos) {
                block.aliases.push_back(std::move(word));
            }
        }
        return block;
    }

    bool isNegated(const std::string& alias) const
    {
        const auto name = lowercased(alias);
        return std::ranges::any_of(negated, [&name](const auto& pattern) { return matchesPattern(name, pattern); });
    }

    void appendEntries(std::vector<SFTPConfigEngine::SSHHostEntry>& entries) const
    {
        for (const auto& alias : aliases) {
            if (isPattern(alias) || isNegated(alias)) {
                continue;
            }
            const bool hasHostName = hostName && !hostName->empty();
            entries.push_back({alias, hasHostName ? *hostName : alias, user, port, identityFile});
        }
    }
};

std::string readWholeFile(const std::filesystem::path& file)
{
    const auto fail = [&file](int error) {
        throw std::filesystem::filesystem_error("cannot read the ssh configuration", file,
                                                std::error_code(error, std::generic_category()));
    };
    const std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
    if (!stream) {
        fail(errno);
    }
    std::string content;
    char buffer[16384];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0) {
        content.append(buffer, read);
    }
    if (std::ferror(stream.get())) {
        fail(errno != 0 ? errno : EIO);
    }
    return content;
}

} // namespace

ConnectionBookmark SFTPConfigEngine::SSHHostEntry::toBookmark() const
{
    ConnectionBookmark bookmark;
    bookmark.id = Uuid::generate();
    bookmark.name = alias + " (SSH)";
    bookmark.storageProtocol = StorageProtocol::sftp;
    bookmark.endpoint = hostName;
    bookmark.accessKeyOrUsername = user;
    bookmark.port = port;
    bookmark.initialPath = "/";
    bookmark.usePathStyle = false;
    bookmark.identityFilePath = identityFile;
    bookmark.createdAt = Date::now();
    return bookmark;
}

std::optional<std::pair<std::string, std::string>> SFTPConfigEngine::splitKeyValue(std::string_view line)
{
    const auto keyStart = line.find_first_not_of(" \t");
    if (keyStart == std::string_view::npos) {
        return std::nullopt;
    }
    line.remove_prefix(keyStart);
    const auto keyEnd = line.find_first_of(" \t=");
    if (keyEnd == 0 || keyEnd == std::string_view::npos) {
        return std::nullopt;
    }
    auto rest = line.substr(keyEnd);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (rest.starts_with('=')) {
        rest.remove_prefix(1);
    }
    return std::pair{std::string(line.substr(0, keyEnd)), trimmingSpacesAndTabs(rest)};
}

std::vector<SFTPConfigEngine::SSHHostEntry> SFTPConfigEngine::parse(std::string_view configText)
{
    std::vector<SSHHostEntry> entries;
    HostBlock block;
    for (const auto rawLine : splitLines(configText)) {
        auto line = trimmingWhitespaceAndNewlines(rawLine);
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        line = trimmingSpacesAndTabs(withoutComment(line));
        const auto pair = splitKeyValue(line);
        if (!pair || pair->second.empty()) {
            continue;
        }
        const auto& [key, value] = *pair;
        const auto keyword = lowercased(key);
        if (keyword == "host" || keyword == "match") {
            block.appendEntries(entries);
            // The lines of a Match block apply under conditions this import
            // does not weigh: they are read into a block without aliases.
            block = keyword == "host" ? HostBlock::forLine(value) : HostBlock();
            continue;
        }
        if (keyword == "identityfile") {
            block.identityFile = trimmingCharacters(value, "\"'");
            continue;
        }
        // ssh takes these values as one word, without its quotes.
        const auto word = unquoted(value);
        if (!word) {
            continue;
        }
        if (keyword == "hostname") {
            block.hostName = *word;
        } else if (keyword == "user") {
            block.user = *word;
        } else if (keyword == "port") {
            block.port = portNumber(*word).value_or(block.port);
        }
    }
    block.appendEntries(entries);
    return entries;
}

std::vector<ConnectionBookmark> SFTPConfigEngine::importBookmarks(const std::filesystem::path& file)
{
    auto text = readWholeFile(file);
    if (!isValidUTF8(text)) {
        throw std::filesystem::filesystem_error("the ssh configuration is not UTF-8 text", file,
                                                std::make_error_code(std::errc::illegal_byte_sequence));
    }
    // A byte order mark is not part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    std::vector<ConnectionBookmark> bookmarks;
    for (const auto& entry : parse(text)) {
        bookmarks.push_back(entry.toBookmark());
    }
    return bookmarks;
}

} // namespace quillmark

std::size_t std::hash<quillmark::SFTPConfigEngine::SSHHostEntry>::operator()(
    const quillmark::SFTPConfigEngine::SSHHostEntry& entry) const noexcept
{
    std::size_t seed = 0;
    const auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
    };
    combine(std::hash<std::string>{}(entry.alias));
    combine(std::hash<std::string>{}(entry.hostName));
    combine(std::hash<std::string>{}(entry.user));
    combine(std::hash<std::int64_t>{}(entry.port));
    combine(std::hash<std::optional<std::string>>{}(entry.identityFile));
    return seed;
}
