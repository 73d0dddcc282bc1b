// The host context a test passes to initialize: a name, and no objects to create.
#pragma once

#include "tests/host/host_object.h"
#include "vst3/host.h"

namespace velmorant::test {

class HostApplication : public Steinberg::Vst::IHostApplication {
public:
    HostApplication() = default;
    virtual ~HostApplication() = default;

    int held() const { return refs_.held(); }

    // "VELMORANT test host".
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID _iid,
                                                 void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    HostRefCount refs_;
};

} // namespace velmorant::test
