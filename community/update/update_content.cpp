#include "community/update/update_content.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "community/curl_transport.h"
#include "community/safe_https_url.h"
#include "community/update/announcement_png.h"

namespace velmorant::ui {
namespace {

constexpr long kConnectTimeoutMs = 3000;
constexpr long kTotalTimeoutMs = 5000;
constexpr std::size_t kMaxFileNumberDigits = 18;

// How often a running download looks at its stop flag while it waits for the network.
constexpr int kStopCheckMs = 5;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs one prepared transfer until it ends or `stop` is raised, waiting in short polls so a raised
// flag is seen within kStopCheckMs even while a name lookup hangs or a server is silent. The result
// of the transfer, or CURLE_ABORTED_BY_CALLBACK when it was stopped.
CURLcode run_stoppable(CURL* handle, const std::atomic<bool>& stop) {
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!stop.load()) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        CURLMsg* message = curl_multi_info_read(multi.get(), &left);
        if (message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, kStopCheckMs, nullptr);
    }
    // With CURLOPT_QUICK_EXIT set, this leaves a hanging lookup's thread to end by itself.
    curl_multi_remove_handle(multi.get(), handle);
    return result;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The announcement file name's number: 1 to 18 digits, the first not 0.
bool file_number(std::string_view text) {
    if (text.empty() || text.size() > kMaxFileNumberDigits || text.front() == '0') return false;
    for (const char c : text)
        if (!is_digit(c)) return false;
    return true;
}

bool continuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

// No NUL, no control byte but TAB, LF and CR, and only well-formed UTF-8 from 0x80 up; DEL passes.
bool text_rule(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
            continue;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t tail = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            tail = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            tail = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            tail = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (n - i - 1 < tail) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k <= tail; ++k)
            if (!continuation(static_cast<unsigned char>(text[i + k]))) return false;
        i += tail + 1;
    }
    return true;
}

// The picture address of an image line: optional blanks, "![", a caption, "](", the address, ")"
// and only blanks (or a CR) after it. Empty when the line is anything else.
std::string_view picture_url(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const std::string_view rest = line.substr(start);
    if (rest.size() < 3 || !starts_with(rest, "![")) return {};
    const std::size_t open = rest.find("](", 2);
    if (open == std::string_view::npos) return {};
    const std::size_t close = rest.find(')', open + 2);
    if (close == std::string_view::npos) return {};
    if (rest.find_first_not_of(" \t\r", close + 1) != std::string_view::npos) return {};
    return rest.substr(open + 2, close - open - 2);
}

const community::ServiceSetting& setting_or_current(const community::ServiceSetting* site,
                                                    community::ServiceSetting& current) {
    if (site) return *site;
    current = community::service_setting();
    return current;
}

} // namespace

bool allowed_content_url(const std::string& url, const std::string& kind,
                         const community::ServiceSetting* site) {
    if (!safe_https_url(url)) return false;
    community::ServiceSetting current;
    const std::string& origin = setting_or_current(site, current).origin;
    const std::string_view text = url;
    if (!starts_with(text, origin)) return false;
    const std::string_view path = text.substr(origin.size());
    if (starts_with(path, kContentPath)) return true;
    if (!starts_with(path, kAnnouncementsPath)) return false;
    std::string_view name = path.substr(std::string_view(kAnnouncementsPath).size());
    if (!starts_with(name, kind) || !starts_with(name.substr(kind.size()), "-")) return false;
    name.remove_prefix(kind.size() + 1);
    constexpr std::string_view kSuffix = ".md";
    if (name.size() < kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
    return file_number(name.substr(0, name.size() - kSuffix.size()));
}

bool http_get(const std::string& url, std::string* body, const std::atomic<bool>* stop, std::size_t max_bytes,
              const community::ServiceSetting* site) {
    if (!community::curl_ready() || !safe_https_url(url) || !body || body->size() > max_bytes) return false;
    // Without a caller's flag the transfer still needs one to read; this one is never raised.
    static const std::atomic<bool> kNeverStop{false};
    const std::atomic<bool>* flag = stop ? stop : &kNeverStop;
    if (flag->load()) return false;
    community::ServiceSetting current;
    const community::ServiceSetting& setting = setting_or_current(site, current);

    try {
        const community::ParsedUrl parsed = community::parse_public_url(url);
        if (!parsed) return false;
        const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) return false;
        CURL* handle = easy.get();

        community::CappedBody sink{body, max_bytes};
        bool ok = curl_easy_setopt(handle, CURLOPT_CURLU, parsed.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        // A CA file replaces the system store: libcurl would still trust its CA directory.
        if (!setting.ca_file.empty()) {
            ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, setting.ca_file.c_str()) == CURLE_OK;
            ok = ok && curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
        }
        ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &community::append_capped) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &community::abort_on_stop) == CURLE_OK;
        // abort_on_stop only reads the flag; libcurl's callback data is untyped.
        ok = ok &&
             curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(flag)) == CURLE_OK;
        // A download that cannot set one of its limits does not run without it.
        if (!ok) return false;
        // Cleaning up during a hanging name lookup then does not wait for the lookup's thread.
        curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);

        const CURLcode result = run_stoppable(handle, *flag);
        long code = 0;
        if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
        return result == CURLE_OK && code == 200 && !body->empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool fetch_message_content(UpdateMessage& message, const std::atomic<bool>* stop,
                           const community::ServiceSetting* site) {
    community::ServiceSetting current;
    const community::ServiceSetting& setting = setting_or_current(site, current);
    message.markdown.clear();
    if (!http_get(message.markdown_url, &message.markdown, stop, kMessageTextMaxBytes, &setting))
        return false;
    if (!text_rule(message.markdown)) return false;

    try {
        const std::string picture_prefix = setting.origin + "/";
        const std::string_view text = message.markdown;
        int attempts = 0;
        for (std::size_t begin = 0; begin < text.size();) {
            if (stop && stop->load()) break;
            std::size_t end = text.find('\n', begin);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(begin, end - begin);
            begin = end + 1;

            const std::string url(picture_url(line));
            if (url.empty() || message.images.count(url) != 0) continue;
            if (!starts_with(url, picture_prefix) || !safe_https_url(url)) continue;
            // A picture that fails still uses up one of the attempts, so a text cannot make the
            // check try more than four downloads.
            ++attempts;
            std::string bytes;
            Image picture;
            if (http_get(url, &bytes, stop, kPictureMaxBytes, &setting) &&
                decode_announcement_png(bytes, &picture))
                message.images.emplace(url, std::move(picture));
            if (attempts >= kPictureAttempts) break;
        }
    } catch (const std::exception&) {
        // Out of memory part way: the message keeps the pictures it has.
    }
    return true;
}

} // namespace velmorant::ui
