/*
 * Builds one page of a folder listing from element events. Text gathers in a shared buffer until
 * an end tag, which is handled according to the enclosing element: Contents fields are held until
 * that element closes, while a common prefix becomes a folder at once. Names are cut relative to
 * the listed prefix, but paths keep the whole key. The page is moved out, so it is taken once,
 * after parsing.
 */
#include "network/list_objects_v2_xml_delegate.hpp"

#include "network/s3_xml_value.hpp"

namespace quillmark {

// <ListBucketResult>
//   <Name>test-bucket</Name><Prefix>photos/</Prefix><KeyCount>3</KeyCount>
//   <IsTruncated>true</IsTruncated><NextContinuationToken>1ueGcx…</NextContinuationToken>
//   <Contents>
//     <Key>photos/a.jpg</Key><LastModified>2009-10-12T17:50:30.000Z</LastModified>
//     <ETag>&quot;fba9dede5f27731c9771645a39863328&quot;</ETag><Size>434234</Size>
//   </Contents>
//   <CommonPrefixes><Prefix>photos/2024/</Prefix></CommonPrefixes>
// </ListBucketResult>

namespace {

// The shown name of a folder: its last segment, empty for the listed folder
// itself. A key holding "//" has an empty segment, shown as "/" so that the
// objects below it stay reachable.
std::string folderName(std::string_view relative)
{
    if (relative.empty()) {
        return {};
    }
    // One slash at most goes: "2024/" gives "2024", while "/" becomes empty and is shown as "/".
    relative.remove_suffix(relative.ends_with('/') ? 1 : 0);
    return relative.empty() ? std::string("/") : std::string(relative);
}

std::string fileName(std::string_view relative)
{
    while (relative.starts_with('/')) {
        relative.remove_prefix(1);
    }
    while (relative.ends_with('/')) {
        relative.remove_suffix(1);
    }
    return std::string(relative);
}

} // namespace

ListObjectsV2XMLDelegate::ListObjectsV2XMLDelegate(std::string currentPrefix, std::string pathRoot)
    : m_currentPrefix(std::move(currentPrefix)), m_pathRoot(std::move(pathRoot))
{
}

void ListObjectsV2XMLDelegate::didStartElement(std::string_view name)
{
    m_buffer.clear();
    if (name == "Contents") {
        m_inContents = true;
        // Cleared for each object, so a child element absent here cannot inherit the previous
        // object's value.
        m_key.clear();
        m_size = 0;
        m_lastModified.reset();
        m_etag.reset();
    } else if (name == "CommonPrefixes") {
        m_inCommonPrefixes = true;
    }
}

void ListObjectsV2XMLDelegate::didEndElement(std::string_view name)
{
    // The same tag means different things by position: Prefix inside CommonPrefixes is a folder,
    // but at top level it only repeats the request and must not become an item.
    if (m_inContents) {
        endContentsChild(name);
    } else if (m_inCommonPrefixes) {
        endCommonPrefixesChild(name);
    } else {
        endTopLevelChild(name);
    }
    m_buffer.clear();
}

S3XMLParser::ListObjectsV2Page ListObjectsV2XMLDelegate::takePage()
{
    return {std::move(m_items), m_isTruncated, std::move(m_nextContinuationToken)};
}

void ListObjectsV2XMLDelegate::endContentsChild(std::string_view name)
{
    if (name == "Key") {
        m_key = m_buffer;
    } else if (name == "Size") {
        m_size = S3XMLValue::integer(m_buffer);
    } else if (name == "LastModified") {
        m_lastModified = S3XMLValue::date(m_buffer);
    } else if (name == "ETag") {
        m_etag = m_buffer;
    } else if (name == "Contents") {
        // Cleared before the early returns, so a skipped entry does not leave later top-level tags
        // treated as its children.
        m_inContents = false;
        // The listed folder's own marker object is not an entry of it.
        if (m_key.empty() || m_key == m_currentPrefix) {
            return;
        }
        const bool isFolder = m_key.ends_with('/');
        const auto relative = relativePart(m_key);
        auto itemName = isFolder ? folderName(relative) : fileName(relative);
        if (itemName.empty()) {
            return;
        }
        // With prefix "photos/" and root "/", key "photos/a.jpg" gives the name "a.jpg" and the
        // path "/photos/a.jpg".
        m_items.emplace_back(std::nullopt, std::move(itemName), m_pathRoot + m_key, isFolder, false, m_size,
                             m_lastModified, std::move(m_etag), std::nullopt);
        // A moved-from optional still holds a value, so it is emptied explicitly.
        m_etag.reset();
    }
}

void ListObjectsV2XMLDelegate::endCommonPrefixesChild(std::string_view name)
{
    if (name == "Prefix") {
        auto itemName = folderName(relativePart(m_buffer));
        if (itemName.empty()) {
            return;
        }
        m_items.emplace_back(std::nullopt, std::move(itemName), m_pathRoot + m_buffer, true, false, 0, std::nullopt,
                             std::nullopt, std::nullopt);
    } else if (name == "CommonPrefixes") {
        m_inCommonPrefixes = false;
    }
}

void ListObjectsV2XMLDelegate::endTopLevelChild(std::string_view name)
{
    if (name == "IsTruncated") {
        m_isTruncated = S3XMLValue::boolean(m_buffer);
    } else if (name == "NextContinuationToken") {
        // An empty token stays unset, which S3Client::listPages takes as the end of paging.
        if (!m_buffer.empty()) {
            m_nextContinuationToken = m_buffer;
        }
    }
}

std::string_view ListObjectsV2XMLDelegate::relativePart(std::string_view keyOrPrefix) const
{
    // Text outside the listed prefix comes back whole. The view points into the caller's string,
    // so it must be used before that string changes.
    if (keyOrPrefix.starts_with(m_currentPrefix)) {
        keyOrPrefix.remove_prefix(m_currentPrefix.size());
    }
    return keyOrPrefix;
}

} // namespace quillmark
