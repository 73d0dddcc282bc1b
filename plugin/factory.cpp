// The module's factory: one instrument class, registered on the first GetPluginFactory call.
#include <mutex>
#include <new>

#include "plugin/velmorant_synth.h"
#include "plugin/version.h"
#include "vst3/plugin_factory.h"

using namespace Steinberg;

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
    // Hosts may scan from several threads; only one of them builds the factory.
    static std::mutex factory_mutex;
    std::lock_guard<std::mutex> lock(factory_mutex);
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    static const PFactoryInfo factory_info("VELMORANT", "", "", PFactoryInfo::kUnicode);
    static const PClassInfo2 class_info(
        velmorant::kVelmorantClassId, PClassInfo::kManyInstances, kVstAudioEffectClass, "VELMORANT",
        Vst::kDistributable, Vst::PlugType::kInstrumentSynth, "", velmorant::kVersion, kVstVersionString);
    auto* factory = new (std::nothrow) CPluginFactory(factory_info);
    if (!factory) return nullptr;
    factory->registerClass(&class_info, &velmorant::VelmorantSynth::create, nullptr);
    gPluginFactory = factory;
    return gPluginFactory;
}
