/*
 * Runs sample error bodies through HttpErrorMessage::fromMarkup and compares the result with the
 * expected text, or with no value at all. The constants hold complete server documents, and the
 * table in the first test pairs them and shorter snippets with a content type. XML and HTML yield
 * a message whether the type is declared or has to be told from the body; plain, JSON, empty and
 * non-UTF-8 bodies yield nullopt, so the caller must word the error itself. The second test covers
 * a message too long to keep whole.
 */
#include "network/http_error_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// An empty contentType adds no header at all, rather than a header with an empty value. That is
// how the sniffing cases leave fromMarkup with nothing but the body to judge by.
HttpResponse answer(std::string body, std::string contentType = "")
{
    HttpResponse response;
    response.statusCode = 500;
    if (!contentType.empty()) {
        response.headers.emplace_back("content-type", std::move(contentType));
    }
    response.body.assign(body.begin(), body.end());
    return response;
}

// Apache's own error pages, as mod_dav sends them.
const std::string apache409 = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n"
                              "<html><head>\n<title>409 Conflict</title>\n</head><body>\n<h1>Conflict</h1>\n"
                              "<p>Cannot PUT to a collection.</p>\n</body></html>\n";
// The title already says enough, so the expected message stops at "507 Insufficient Storage" and
// the long paragraph must not leak into it.
const std::string apache507 = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n"
                              "<html><head>\n<title>507 Insufficient Storage</title>\n</head><body>\n"
                              "<h1>Insufficient Storage</h1>\n<p>The method could not be performed on the resource\n"
                              "because the server is unable to store the representation needed to\n"
                              "successfully complete the request.  There is insufficient free space left in\n"
                              "your storage allocation.</p>\n</body></html>\n";
// Only Code and Message belong in the result, joined by a colon. Key and RequestId are here to
// show that the other elements are left out.
const std::string s3NoSuchKey = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Error xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">\n"
                                "  <Code>NoSuchKey</Code>\n  <Message>The specified key does not exist.</Message>\n"
                                "  <Key>docs/a.txt</Key>\n  <RequestId>4442587FB7D0A2F9</RequestId>\n</Error>";
// Unlike the S3 document this has no Code or Message, so the text of the whole document is used.
// The line breaks around the sentence must be trimmed away.
const std::string davError = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<D:error xmlns:D=\"DAV:\" xmlns:m=\"http://apache.org/dav/xmlns\">\n"
                             "<m:human-readable errcode=\"2\">\nThe locks could not be queried.\n"
                             "</m:human-readable>\n</D:error>\n";

TEST(HttpErrorMessage, MarkupGivesTheServersWordsAndAPlainBodyIsLeftToTheCaller)
{
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
        std::optional<std::string> message;
    };
    // The same document with and without a type must give the same message, while "<Error/>" sent
    // as text/plain gives none: a declared type wins over the look of the body. Text from
    // neighbouring elements is joined with a space, as in "Gone It's gone.", and the '<b>' inside
    // the script must not be taken for a tag.
    const std::vector<Case> cases = {
        {"S3 error document", s3NoSuchKey, "application/xml", "NoSuchKey: The specified key does not exist."},
        {"S3 error, sniffed", s3NoSuchKey, "", "NoSuchKey: The specified key does not exist."},
        {"S3 error with a code only", "<Error><Code>SlowDown</Code></Error>", "", "SlowDown"},
        {"S3 error with escapes", "<Error><Code>Bad</Code><Message>a &lt; b &amp; &#x263A;</Message></Error>", "",
         "Bad: a < b & \u263A"},
        {"Apache 409", apache409, "text/html; charset=iso-8859-1", "409 Conflict"},
        {"Apache 507", apache507, "text/html; charset=iso-8859-1", "507 Insufficient Storage"},
        {"HTML sniffed", apache409, "", "409 Conflict"},
        {"HTML without a title", "<html><body><h1>Gone</h1><p>It&#39;s gone.</p></body></html>", "text/html",
         "Gone It's gone."},
        {"HTML scripts and comments", "<html><script>var a = '<b>';</script><!-- x --><b>Busy</b></html>", "", "Busy"},
        {"other XML", davError, "text/xml; charset=utf-8", "The locks could not be queried."},
        {"XML cut short", "<Error><Code>Slow", "application/xml", "Slow"},
        {"plain body", "Service unavailable\n", "text/plain", std::nullopt},
        {"plain body that looks like markup", "<Error/>", "text/plain", std::nullopt},
        {"plain body without a type", "quota exceeded", "", std::nullopt},
        {"JSON body", "{\"error\":\"nope\"}", "application/json", std::nullopt},
        {"empty body", "", "text/html", std::nullopt},
        {"not UTF-8", "<html>\xFF\xFE</html>", "text/html", std::nullopt},
    };
    for (const auto& [what, body, contentType, message] : cases) {
        EXPECT_EQ(HttpErrorMessage::fromMarkup(answer(body, contentType)), message) << what;
    }
}

TEST(HttpErrorMessage, ALongMessageIsCutBetweenCharacters)
{
    // The title is 517 bytes long: 511 letters, two bytes for the u with diaeresis and four for
    // the tail. A cut after 512 bytes would split that character, so it is dropped whole and 511
    // bytes remain, with no mark added for the cut.
    const std::string title = std::string(511, 'a') + "\u00FC" + "tail";
    const auto message = HttpErrorMessage::fromMarkup(answer("<html><title>" + title + "</title></html>"));
    EXPECT_EQ(message, std::string(511, 'a'));
}

} // namespace
} // namespace quillmark
