/*
 * Turns the manifest's JSON into candidate messages by pulling out fields and then testing them. A
 * missing or wrongly typed member becomes an empty string on the way, and an empty version or id
 * fails its test, so absent parts need no checks of their own. Versions and ids stay digit strings
 * throughout and are compared as such, without conversion to an integer.
 */
#include "community/update/update_manifest.h"

#include <exception>
#include <memory>
#include <utility>

#include "community/safe_https_url.h"
#include "community/update/update_content.h"

namespace velmorant::ui {
namespace {

constexpr std::size_t kMaxNumberDigits = 18;

// 1 to 18 decimal digits, the first not 0.
bool positive_number(const std::string& text) {
    if (text.empty() || text.size() > kMaxNumberDigits || text.front() == '0') return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Compares two digit strings without leading zeros as numbers: more digits is larger.
int compare_numbers(const std::string& a, const std::string& b) {
    // Length decides first, since plain text order would put "10" before "9"; at equal length text
    // order is number order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

std::string json_string(const community::JsonValue* value) {
    if (!value || value->type != community::JsonValue::Type::string) return {};
    return value->text;
}

std::string json_digit_string(const community::JsonValue* value) {
    if (!value || value->type != community::JsonValue::Type::number || !positive_number(value->text))
        return {};
    return value->text;
}

bool split_version(const std::string& version, std::vector<std::string>* parts) {
    if (!parts) return false;
    std::vector<std::string> found;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t dot = version.find('.', begin);
        const std::string part = version.substr(begin, dot == std::string::npos ? dot : dot - begin);
        // A lone "0" passes here, unlike in positive_number, because 1.0.0 is a valid version. A
        // trailing dot, as in "1.2.", leaves an empty last part and is refused.
        if (part.empty() || part.size() > kMaxNumberDigits || (part.size() > 1 && part.front() == '0'))
            return false;
        for (const char c : part)
            if (c < '0' || c > '9') return false;
        found.push_back(part);
        if (found.size() > 3) return false;
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    if (found.size() != 3) return false;
    // `parts` is touched only after every check has passed, and is appended to, so callers wanting
    // exactly three entries pass an empty vector.
    for (std::string& part : found) parts->push_back(std::move(part));
    return true;
}

bool newer_version(const std::string& candidate, const std::string& current) {
    std::vector<std::string> offered;
    std::vector<std::string> running;
    if (!split_version(candidate, &offered) || !split_version(current, &running)) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const int order = compare_numbers(offered[i], running[i]);
        // The first differing part decides: 1.10.0 beats 1.9.5 because 10 is larger than 9, and
        // the last part is never looked at.
        if (order != 0) return order > 0;
    }
    return false;
}

bool newer_announcement(const std::string& id, const std::string& dismissed) {
    if (!positive_number(id)) return false;
    // An empty or malformed stored number counts as nothing dismissed.
    if (!positive_number(dismissed)) return true;
    return compare_numbers(id, dismissed) > 0;
}

std::vector<UpdateMessage> parse_update_manifest(const std::string& body, const std::string& current,
                                                 const std::string& skipped, const std::string& dismissed,
                                                 const community::ServiceSetting* site) {
    std::vector<UpdateMessage> out;
    if (body.size() > kManifestMaxBytes) return out;
    try {
        const std::unique_ptr<community::JsonValue> root = community::parse_guard(body.data(), body.size());
        if (!root || json_digit_string(json_member(root.get(), "schema")) != "1") return out;
        community::ServiceSetting current_site;
        // Read once here, so both text addresses are judged against the same origin.
        if (!site) {
            current_site = community::service_setting();
            site = &current_site;
        }

        const community::JsonValue* update = json_member(root.get(), "update");
        UpdateMessage offer;
        offer.is_update = true;
        offer.version = json_string(json_member(update, "version"));
        offer.download_url = json_string(json_member(update, "downloadUrl"));
        offer.markdown_url = json_string(json_member(update, "markdown"));
        // Comparing with `skipped` as text is enough, since a well-formed version has only one
        // spelling. Skipping hides that version alone; a later one is offered again.
        if (newer_version(offer.version, current) && offer.version != skipped &&
            safe_https_url(offer.download_url) && allowed_content_url(offer.markdown_url, "update", site))
            out.push_back(std::move(offer));

        const community::JsonValue* announcement = json_member(root.get(), "announcement");
        UpdateMessage news;
        news.id = json_digit_string(json_member(announcement, "id"));
        news.markdown_url = json_string(json_member(announcement, "markdown"));
        if (newer_announcement(news.id, dismissed) &&
            allowed_content_url(news.markdown_url, "announcement", site))
            out.push_back(std::move(news));
    } catch (const std::exception&) {
        // An exception while reading the announcement also drops an offer already accepted.
        out.clear();
    }
    return out;
}

} // namespace velmorant::ui
