#include "network/sftp_config_engine.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "storage/ascii_text.hpp"
#include "storage/date.hpp"
#include "storage/decimal_integer.hpp"
#include "storage/file_operation_error.hpp"
#include "storage/storage_protocol.hpp"
#include "storage/unicode_text.hpp"
#include "storage/uuid.hpp"

namespace quillmark {

namespace {

constexpr std::int64_t defaultPort = 22;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The lines as ssh reads them: split at LF only, each without the white
// space (CR and FF included) that ssh strips from its end. A CR elsewhere is
// no line break: "Host x\rHostName evil.example" is one Host line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        while (!line.empty() && std::string_view(" \t\r\f").find(line.back()) != std::string_view::npos) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A decimal port from 1 to 65535, or nothing.
std::optional<std::int64_t> portNumber(std::string_view value)
{
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto number = *parseDecimalInteger(value);
    if (number < 1 || number > 65535) {
        return std::nullopt;
    }
    return number;
}

// ssh's host patterns: "*" any run of characters, "?" any one; case matters.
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

// A comma-separated list of patterns, each may be negated with "!", against
// a host name, ignoring case: -1 when a negated pattern matches, 1 when only
// plain ones do, 0 when none does (ssh's match_hostname).
int matchPatternList(std::string_view host, std::string_view patterns)
{
    const auto name = AsciiText::lowerCased(host);
    int result = 0;
    for (std::size_t start = 0; start <= patterns.size();) {
        const auto end = std::min(patterns.find(',', start), patterns.size());
        auto pattern = patterns.substr(start, end - start);
        start = end + 1;
        const bool negated = pattern.starts_with('!');
        if (negated) {
            pattern.remove_prefix(1);
        }
        if (matchesPattern(name, AsciiText::lowerCased(pattern))) {
            if (negated) {
                return -1;
            }
            result = 1;
        }
    }
    return result;
}

// The words of a value as ssh splits them: at spaces and tabs outside
// quotes, double and single quotes removed ("a b" is one word, "a"b is ab),
// a backslash escaping a quote, a backslash or (unquoted) a space, and "#"
// at the start of a word ending the line. Nothing when a quote is left open,
// which ssh refuses.
std::optional<std::vector<std::string>> splitWords(std::string_view value)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ' || value[i] == '\t') {
            ++i;
            continue;
        }
        if (value[i] == '#') {
            break;
        }
        std::string word;
        char quote = 0;
        for (; i < value.size(); ++i) {
            const char c = value[i];
            const char next = i + 1 < value.size() ? value[i + 1] : '\0';
            if (c == '\\' && (next == '\'' || next == '"' || next == '\\' || (quote == 0 && next == ' '))) {
                word += next;
                ++i;
            } else if (quote == 0 && (c == ' ' || c == '\t')) {
                break;
            } else if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        }
        if (quote != 0) {
            return std::nullopt;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Whether ssh takes a name as a destination to connect to: the alias of a
// bookmark must be one (ssh refuses "a,b", "-x" or a name with a control
// character), and an empty one (Host "") names nothing.
bool isDestinationName(std::string_view name)
{
    if (name.empty() || name.starts_with('-')) {
        return false;
    }
    // Nor a C1 control or a Unicode line or paragraph separator, which other
    // readers take for line breaks.
    for (const auto separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (name.find(separator) != std::string_view::npos) {
            return false;
        }
    }
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '\xC2' && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            return false;
        }
    }
    return std::ranges::none_of(name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7F || std::string_view("'`\"$\\;&<>|(),").find(c) != std::string_view::npos;
    });
}

bool isPattern(std::string_view word)
{
    return word.find_first_of("*?") != std::string_view::npos || word.starts_with('!');
}

// One line this import weighs: its keyword lower-cased and the words of its value.
struct ConfigLine {
    std::string keyword;
    std::vector<std::string> words;
};

// Whether the block a Host line opens applies to an alias: one of its
// patterns matches and none of its negated ones does.
bool hostLineApplies(const std::vector<std::string>& patterns, std::string_view alias)
{
    bool matched = false;
    for (const auto& word : patterns) {
        const bool negated = word.starts_with('!');
        if (matchesPattern(alias, negated ? std::string_view(word).substr(1) : std::string_view(word))) {
            if (negated) {
                return false;
            }
            matched = true;
        }
    }
    return matched;
}

// Whether the block a Match line opens applies, as ssh decides it before it
// connects: "all", and "host" (against the host name found so far) and
// "originalhost" (against the alias) with pattern lists, each may be negated.
// A block with any other criterion (exec, user, localuser, canonical, final,
// tagged, address, ...) depends on more than the file and is not applied.
bool matchLineApplies(const std::vector<std::string>& criteria, std::string_view alias, std::string_view host)
{
    if (criteria.empty()) {
        return false;
    }
    bool applies = true;
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        std::string_view criterion = criteria[i];
        const bool negated = criterion.starts_with('!');
        if (negated) {
            criterion.remove_prefix(1);
        }
        const auto name = AsciiText::lowerCased(criterion);
        if (name == "all") {
            return applies && !negated;
        }
        if ((name != "host" && name != "originalhost") || i + 1 == criteria.size()) {
            return false;
        }
        const bool matched = matchPatternList(name == "host" ? host : alias, criteria[++i]) == 1;
        if (matched == negated) {
            applies = false;
        }
    }
    return applies;
}

// HostName as ssh expands it: "%h" is the alias, "%%" a percent sign.
std::string expandedHostName(std::string_view hostName, std::string_view alias)
{
    std::string expanded;
    for (std::size_t i = 0; i < hostName.size(); ++i) {
        if (hostName[i] == '%' && i + 1 < hostName.size() && (hostName[i + 1] == 'h' || hostName[i + 1] == '%')) {
            expanded += hostName[i + 1] == 'h' ? std::string(alias) : std::string("%");
            ++i;
        } else {
            expanded += hostName[i];
        }
    }
    return expanded;
}

// The entry ssh makes of the file for one alias: every line from the top,
// Host and Match lines deciding whether the lines below them apply, and the
// first value obtained for each setting kept (ssh_config(5)).
SFTPConfigEngine::SSHHostEntry entryFor(const std::string& alias, const std::vector<ConfigLine>& lines)
{
    std::optional<std::string> hostName;
    std::optional<std::string> user;
    std::optional<std::int64_t> port;
    std::optional<std::string> identityFile;
    // Lines above the first Host or Match line apply to every host.
    bool applies = true;
    for (const auto& [keyword, words] : lines) {
        if (keyword == "host") {
            applies = hostLineApplies(words, alias);
            continue;
        }
        if (keyword == "match") {
            applies = matchLineApplies(words, alias, hostName ? expandedHostName(*hostName, alias) : alias);
            continue;
        }
        // ssh takes these values as one word and refuses more.
        if (!applies || words.size() != 1 || words.front().empty()) {
            continue;
        }
        const auto& value = words.front();
        if (keyword == "hostname" && !hostName) {
            hostName = value;
        } else if (keyword == "user" && !user) {
            user = value;
        } else if (keyword == "port" && !port) {
            port = portNumber(value);
        } else if (keyword == "identityfile" && !identityFile) {
            identityFile = trimmingCharacters(value, "\"'");
        }
    }
    // ssh connects to the host name in lower case.
    const auto host =
        hostName ? AsciiText::lowerCased(expandedHostName(*hostName, alias)) : AsciiText::lowerCased(alias);
    return {alias, host, user.value_or(""), port.value_or(defaultPort), identityFile};
}

std::string readWholeFile(const std::filesystem::path& file)
{
    const auto fail = [&file](int error) {
        throw FileOperationError(FileOperationError::Operation::read, file,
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
    std::vector<ConfigLine> lines;
    // Every concrete name of a Host line, once, in file order; not one its
    // own line negates.
    std::vector<std::string> aliases;
    for (const auto rawLine : splitLines(configText)) {
        const auto pair = splitKeyValue(rawLine);
        if (!pair || pair->first.starts_with('#') || pair->second.empty()) {
            continue;
        }
        auto keyword = AsciiText::lowerCased(pair->first);
        if (keyword != "host" && keyword != "match" && keyword != "hostname" && keyword != "user" &&
            keyword != "port" && keyword != "identityfile") {
            continue;
        }
        auto words = splitWords(pair->second);
        if (!words) {
            // An unreadable Host or Match line still ends the block above it;
            // the block it opens applies to no host.
            if (keyword == "host" || keyword == "match") {
                lines.push_back({std::move(keyword), {}});
            }
            continue;
        }
        if (keyword == "host") {
            std::erase(*words, std::string());
            for (const auto& word : *words) {
                if (!isPattern(word) && isDestinationName(word) && hostLineApplies(*words, word) &&
                    std::ranges::find(aliases, word) == aliases.end()) {
                    aliases.push_back(word);
                }
            }
        }
        lines.push_back({std::move(keyword), std::move(*words)});
    }
    std::vector<SSHHostEntry> entries;
    for (const auto& alias : aliases) {
        entries.push_back(entryFor(alias, lines));
    }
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
