#pragma once

#include <string>

#include "storage/s3_signer.hpp"
#include "storage/url.hpp"

namespace quillmark::test {

// True when the signer signs as one holding this secret does. The signer
// never hands its secret out, so tests compare signatures instead.
inline bool signsWithSecret(const S3Signer& signer, const std::string& secret)
{
    const S3Signer holder(signer.accessKeyID(), secret, signer.region(), signer.service(), signer.sessionToken());
    const auto url = *Url::parse("https://example.com/bucket/key");
    const auto when = S3Signer::Clock::time_point{};
    return signer.signedRequest("GET", url, {}, {}, when).headers ==
           holder.signedRequest("GET", url, {}, {}, when).headers;
}

} // namespace quillmark::test
