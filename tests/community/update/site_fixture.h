// The maker's site on the local test service: files put at site paths, the log of what was fetched,
// and PNG pictures made with cairo. Every address is on 127.0.0.1.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>

#include "community/service.h"
#include "tests/community/local_service.h"

namespace velmorant::test {

// A PNG of width × height pixels in the given format, every pixel `pixel` (premultiplied ARGB).
std::string make_png(int width, int height, cairo_format_t format, std::uint32_t pixel);

class SiteSuite : public LocalServiceSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(service_->error(), "");
        service_->control("/control/site-reset", "{}");
    }

    static community::ServiceSetting site() { return {service_->origin(), service_->ca_file()}; }
    static std::string url(const std::string& path) { return service_->origin() + path; }

    // Makes the site answer `path` (with its query) with `status` and `body` after `hang_s` seconds.
    static void put(const std::string& path, const std::string& body, int status = 200, double hang_s = 0);
    // The site paths fetched so far, in order.
    static std::vector<std::string> fetched();
};

} // namespace velmorant::test
