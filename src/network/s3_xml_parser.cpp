/*
 * Runs a response body through the event reader into a delegate that gathers the records, then
 * takes the result out of that delegate. Each call builds its own delegate, so nothing carries
 * over from one page to the next. An empty body is refused before the reader starts, with a
 * message of its own.
 */
#include "network/s3_xml_parser.hpp"

#include "network/list_buckets_xml_delegate.hpp"
#include "network/list_objects_v2_xml_delegate.hpp"
#include "network/xml_event_reader.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

// Element names are compared as written (namespace processing off), so a
// prefixed name never matches.

std::vector<StorageItem> S3XMLParser::parseListBuckets(std::span<const std::uint8_t> data)
{
    if (data.empty()) {
        throw StorageClientError::parseError("Empty S3 ListBuckets XML response");
    }
    ListBucketsXMLDelegate delegate;
    XMLEventReader::read(data, delegate, XMLEventReader::Names::asWritten, "Invalid S3 ListBuckets XML");
    return delegate.takeItems();
}

S3XMLParser::ListObjectsV2Page S3XMLParser::parseListObjectsV2Page(std::span<const std::uint8_t> data,
                                                                   const std::string& currentPrefix,
                                                                   const std::string& pathRoot)
{
    if (data.empty()) {
        throw StorageClientError::parseError("Empty S3 ListObjectsV2 XML response");
    }
    ListObjectsV2XMLDelegate delegate(currentPrefix, pathRoot);
    XMLEventReader::read(data, delegate, XMLEventReader::Names::asWritten, "Invalid S3 ListObjectsV2 XML");
    // Reached only when read returned normally, so a document that makes it throw yields no
    // partial page.
    return delegate.takePage();
}

} // namespace quillmark
