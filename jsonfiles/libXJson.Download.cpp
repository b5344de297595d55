// TJSerial::downloadfile: one GET with libcurl.

#include <curl/curl.h>

#include <memory>

#include "jsonfiles/libXJson.h"
#include "rtl/Files.h"
#include "rtl/LogServices.h"

namespace wisp {
namespace {

// Holds the body gathered by Collect; tooLarge tells an abort caused by the size limit apart from
// other transfer failures.
struct TBody {
  std::string text;
  std::size_t limit = 0;
  bool tooLarge = false;
};

// Called by libcurl for each received chunk. Returning a count other than size*count makes
// curl_easy_perform fail, so the text never grows past limit. Example: limit 10, 8 bytes kept, a
// 4-byte chunk gives 12 > 10 and stops.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<TBody*>(user);
  const std::size_t n = size * count;
  if (body->text.size() + n > body->limit) {
    body->tooLarge = true;
    return 0;  // ends the transfer
  }
  body->text.append(data, n);
  return n;
}

// Deleter for the handle, so it is cleaned up on every return and on every throw.
struct TCurlCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

}  // namespace

bool TJSerial::downloadfile(const std::string& aURL, const std::string& afn) {
  try {
    std::unique_ptr<CURL, TCurlCleanup> h(curl_easy_init());
    if (!h) throw rtl::Exception("Cannot start the HTTP client");
    TBody body;
    body.limit = DownloadLimits.MaxBodyBytes;
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, aURL.c_str());
    // Only the web: no file://, no other schemes, not even by redirect.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed up to MaxRedirects, and the status read below is the one of the last
    // response.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, DownloadLimits.MaxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, DownloadLimits.ConnectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, DownloadLimits.TotalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, DownloadLimits.LowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, DownloadLimits.LowSpeedSeconds);
    // Keeps libcurl from using signals for its timeouts, which matters when downloads run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(c);
    // Checked before rc: a size abort also yields a write error, and this message names the limit
    // instead.
    if (body.tooLarge)
      throw rtl::Exception("Response larger than " + std::to_string(body.limit) + " bytes");
    if (rc != CURLE_OK) throw rtl::Exception(curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Any status other than 200, including other 2xx codes, is logged and leaves afn unwritten.
    if (status != 200) {
      rtl::ClassLog(this)->error(rtl::Variant("Failed to download " + aURL), rtl::xError);
      return false;
    }
    // The file is written only after the whole body is in memory.
    rtl::WriteAllText(afn, body.text);
    rtl::ClassLog(this)->Send(rtl::Variant("Downloaded " + aURL), rtl::xNormal);
    return true;
  } catch (const std::exception& e) {
    rtl::ClassLog(this)->Send(rtl::Variant("Error downloading " + std::string(e.what())), rtl::xNormal);
    return false;
  }
}

}  // namespace wisp
