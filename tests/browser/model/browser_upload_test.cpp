// What SHARE and SAVE ONLINE put on the wire, read back from the local HTTPS service (loopback only)
// that received it: the browser model runs on the real transport, signed in as a user of its own.
#include "browser/model/browser_model.h"

#include "community/curl_transport.h"
#include "community/json_read.h"
#include "community/service.h"
#include "community/text_encoding.h"
#include "io/fxp.h"
#include "io/stable_name.h"
#include "tests/browser/model/browser_fixture.h"
#include "tests/community/local_service.h"
#include "user/user_paths.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmorant::test {
namespace {

using ui::Form;

class BrowserUpload : public LocalServiceSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(service_->error(), "");
        use_service();
        home = std::make_unique<TempHome>();
        model = std::make_unique<ui::BrowserModel>(host, std::make_shared<community::CurlTransport>(""),
                                                   community::community_base_url(), ui::config_dir());
        ASSERT_TRUE(pump([&] { return !model->community.access_token.empty(); }));
        std::optional<std::string> signed_in;
        model->community.sign_in("sample_sharer", "sharer-password", true,
                                 [&](std::string const& message) { signed_in = message; });
        ASSERT_TRUE(pump([&] { return signed_in.has_value(); }));
        ASSERT_EQ(*signed_in, "");
    }
    void TearDown() override {
        model.reset();
        home.reset();
        leave_service();
    }

    template <class Done> bool pump(Done done) {
        return pump_until([this](double now) { model->tick(now); }, done);
    }

    // Submits the form with that title and waits for the service's answer.
    void submit(Form form, std::string const& title) {
        model->open_form(form, 0);
        model->form_fields[0].text = title;
        model->form_fields[0].caret = model->form_fields[0].anchor = title.size();
        model->submit();
        ASSERT_TRUE(model->form_busy) << model->form_error;
        ASSERT_TRUE(pump([&] { return !model->form_busy; }));
        ASSERT_EQ(model->form_error, "");
    }

    // The body of the last request of `route` that the service received.
    static std::string last_body(std::string const& route) {
        std::string const log = service_->control("/control/requests").body;
        auto const requests = community::parse_guard(log.data(), log.size());
        std::string body;
        if (!requests) return body;
        for (community::JsonValue const& request : requests->items)
            if (community::json_text(&request, "route", 64) == route)
                body = community::json_text(&request, "body", 1 << 20);
        return body;
    }

    RecordingHost host;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<ui::BrowserModel> model;
};

TEST_F(BrowserUpload, NoSamplerThatIsOffSendsItsSampleName) {
    // Slot 0 plays a sampler without a sample; slot 2 and 5 hold samplers that are off, one listed
    // and one not, both still naming the sample they played last.
    host.patch = ui::Patch{};
    host.patch.osc_order.count = 2;
    host.patch.osc_order.items[0] = 0;
    host.patch.osc_order.items[1] = 2;
    for (int slot : {0, 2, 5}) host.patch.oscillators[slot].kind = ui::OscKind::Sampler;
    host.patch.oscillators[0].on = 1;
    std::strcpy(host.patch.oscillators[2].sample, "Drums/private-kick.wav");
    std::strcpy(host.patch.oscillators[5].sample, "Drums/private-snare.wav");

    ui::Patch expected = host.patch;
    for (ui::Oscillator& osc : expected.oscillators) std::memset(osc.sample, 0, sizeof osc.sample);

    struct Case {
        Form form;
        std::string title;
        std::string route;
    };
    for (Case const& c : std::vector<Case>{{Form::share, "Shared Sampler", "publish"},
                                           {Form::save_online, "Saved Sampler", "save"}}) {
        submit(c.form, c.title);
        std::string const received = last_body(c.route);
        expected.name = fxp::detail::stable_name(c.title);
        std::string const file = community::base64_encode(fxp::encode(expected, 0));
        EXPECT_NE(received.find("\"file\":\"" + file + "\""), std::string::npos)
            << c.route << ": the service did not receive the patch without its sample names: " << received;
        // The editor's own patch keeps them.
        EXPECT_STREQ(host.patch.oscillators[2].sample, "Drums/private-kick.wav");
    }
}

} // namespace
} // namespace velmorant::test
