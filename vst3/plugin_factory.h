// The module's class factory: classes registered with a creation function, answered in the
// ASCII and Unicode forms of the class information.
#pragma once

#include <vector>

#include "vst3/factory.h"
#include "vst3/ref_counted.h"

namespace Steinberg {

using FCreateFunction = FUnknown* (*)(void* context);

class CPluginFactory : public RefCounted<CPluginFactory, IPluginFactory3> {
public:
    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    bool registerClass(const PClassInfo* info, FCreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, FCreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, FCreateFunction createFunc, void* context = nullptr);
    bool isClassRegistered(const FUID& cid) const;
    void removeAllClasses() { classes_.clear(); }

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
    int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString _iid, void** obj) SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
    tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

private:
    struct ClassEntry {
        PClassInfo2 info8;
        PClassInfoW info16;
        FCreateFunction create;
        void* context;
        bool has_info8;
    };

    PFactoryInfo factory_info_;
    std::vector<ClassEntry> classes_;
};

} // namespace Steinberg

// The module's one factory while it lives; the factory clears it when it is destroyed.
extern Steinberg::IPluginFactory* gPluginFactory;
