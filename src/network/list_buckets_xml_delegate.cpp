/*
 * Turns the element events of a bucket list into folder items, one for each Bucket element that
 * closes with a name, using a text buffer emptied at every start and end tag so that a closing tag
 * sees only the text since the last tag.
 */
#include "network/list_buckets_xml_delegate.hpp"

#include "network/s3_xml_value.hpp"

namespace quillmark {

// <ListAllMyBucketsResult>
//   <Owner><ID>…</ID><DisplayName>…</DisplayName></Owner>
//   <Buckets>
//     <Bucket><Name>logs</Name><CreationDate>2024-01-05T10:00:00.000Z</CreationDate></Bucket>
//   </Buckets>
// </ListAllMyBucketsResult>

void ListBucketsXMLDelegate::didStartElement(std::string_view name)
{
    m_buffer.clear();
    if (name == "Bucket") {
        m_inBucket = true;
        m_bucketName.clear();
        m_creationDate.reset();
    }
}

void ListBucketsXMLDelegate::didEndElement(std::string_view name)
{
    if (m_inBucket) {
        if (name == "Name") {
            m_bucketName = m_buffer;
        } else if (name == "CreationDate") {
            m_creationDate = S3XMLValue::date(m_buffer);
        } else if (name == "Bucket") {
            // A bucket "logs" gets the path "/logs/", whose first segment S3Client reads back as
            // the bucket name.
            if (!m_bucketName.empty()) {
                m_items.emplace_back(std::nullopt, m_bucketName, "/" + m_bucketName + "/", true, false, 0,
                                     m_creationDate, std::nullopt, std::nullopt);
            }
            m_inBucket = false;
        }
    }
    m_buffer.clear();
}

} // namespace quillmark
