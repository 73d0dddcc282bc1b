/*
 * Fills and reads the local test service's site through its control requests, and builds the PNG
 * bytes that tests put there. A file goes out as one JSON request with its body in hex, and the
 * log of fetched paths comes back as a JSON list. SetUp resets the site through the same shared
 * service, so a test puts its files after that.
 */
#include "tests/community/update/site_fixture.h"

#include <memory>

#include "community/json_read.h"

namespace velmorant::test {
namespace {

cairo_status_t collect_png(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Two digits a byte, high half first, so 0x89 becomes 89 and a body may hold NULs, quotes or image
// data without escaping.
std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string make_png(int width, int height, cairo_format_t format, std::uint32_t pixel) {
    cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes and may exceed width times four, so each row starts from it.
        // Writing whole 32-bit values needs a format of four bytes a pixel.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) row[x] = pixel;
    }
    cairo_surface_mark_dirty(surface);
    std::string png;
    cairo_surface_write_to_png_stream(surface, &collect_png, &png);
    cairo_surface_destroy(surface);
    return png;
}

void SiteSuite::put(const std::string& path, const std::string& body, int status, double hang_s) {
    const std::string request = "{\"path\":" + json_quoted(path) + ",\"status\":" + std::to_string(status) +
                                ",\"hex\":\"" + hex(body) + "\",\"hang\":" + std::to_string(hang_s) + "}";
    ASSERT_EQ(service_->control("/control/site", request).status, 200);
}

std::vector<std::string> SiteSuite::fetched() {
    const HttpAnswer answer = service_->control("/control/site-log");
    const auto log = community::parse_guard(answer.body.data(), answer.body.size());
    std::vector<std::string> paths;
    // An unreadable log gives the same empty list as a site that nothing was fetched from.
    if (log)
        for (const community::JsonValue& item : log->items) paths.push_back(item.text);
    return paths;
}

} // namespace velmorant::test
