/*
 * Keeps the list of creatable classes and answers a host's questions about it by index, then
 * builds objects by class id. Registration stores one entry per class, holding an 8-bit and a
 * 16-bit form of its description beside the creation function and its context. The 16-bit form is
 * filled on each registration path, so id lookups compare against it. The 8-bit form exists only
 * for classes registered through the ASCII overloads. Classes have to be registered before a host
 * counts or creates them.
 */
#include "vst3/plugin_factory.h"

#include "vst3/ustring.h"

Steinberg::IPluginFactory* gPluginFactory = nullptr;

namespace Steinberg {

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factory_info_(info) {}

CPluginFactory::~CPluginFactory() {
    // Clears the global only if it still points here, so destroying a second factory leaves the
    // current one in place.
    if (gPluginFactory == this) gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo* info, FCreateFunction createFunc, void* context) {
    if (!info || !createFunc) return false;
    // Widens the short form to PClassInfo2 and passes it on, so one path builds the entries.
    // Fields that PClassInfo lacks keep what the PClassInfo2 constructor gave them.
    PClassInfo2 info2;
    std::memcpy(info2.cid, info->cid, sizeof(TUID));
    info2.cardinality = info->cardinality;
    strncpy8(info2.category, info->category, PClassInfo::kCategorySize);
    strncpy8(info2.name, info->name, PClassInfo::kNameSize);
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, FCreateFunction createFunc, void* context) {
    if (!info || !createFunc) return false;
    // The description is copied, but context is kept as a plain pointer and handed to createFunc
    // on creation, so it must stay valid while the class is registered.
    ClassEntry entry{*info, PClassInfoW(), createFunc, context, true};
    // Derives the Unicode form, including the class id that isClassRegistered and createInstance
    // compare with.
    entry.info16.fromAscii(*info);
    classes_.push_back(entry);
    return true;
}

bool CPluginFactory::registerClass(const PClassInfoW* info, FCreateFunction createFunc, void* context) {
    if (!info || !createFunc) return false;
    // There is no narrowing to ASCII: has_info8 stays false and the two 8-bit queries answer
    // kResultFalse for this class.
    ClassEntry entry{PClassInfo2(), *info, createFunc, context, false};
    classes_.push_back(entry);
    return true;
}

// Registration itself accepts a repeated id, so a caller that wants unique ids has to ask here
// first.
bool CPluginFactory::isClassRegistered(const FUID& cid) const {
    for (const ClassEntry& entry : classes_)
        if (FUnknownPrivate::iidEqual(cid.data, entry.info16.cid)) return true;
    return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(_iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(_iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(_iid, obj, IPluginFactory3::iid, IPluginFactory3)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factory_info_;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() {
    return int32(classes_.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const ClassEntry& entry = classes_[size_t(index)];
    // A Unicode-only class still counts as an index; the caller gets a default description and
    // kResultFalse, not an index error.
    if (!entry.has_info8) {
        *info = PClassInfo();
        return kResultFalse;
    }
    std::memcpy(info->cid, entry.info8.cid, sizeof(TUID));
    info->cardinality = entry.info8.cardinality;
    strncpy8(info->category, entry.info8.category, PClassInfo::kCategorySize);
    strncpy8(info->name, entry.info8.name, PClassInfo::kNameSize);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const ClassEntry& entry = classes_[size_t(index)];
    if (!entry.has_info8) {
        *info = PClassInfo2();
        return kResultFalse;
    }
    *info = entry.info8;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes_[size_t(index)].info16;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString _iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !_iid) return kInvalidArgument;
    for (const ClassEntry& entry : classes_) {
        // With duplicate ids the first entry wins, because both a failed creation and a failed
        // query end the search.
        if (!FUnknownPrivate::iidEqual(cid, entry.info16.cid)) continue;
        FUnknown* instance = entry.create(entry.context);
        if (!instance) break;
        // The query adds the caller's reference; the creation reference goes either way.
        tresult result = instance->queryInterface(_iid, obj);
        instance->release();
        if (result == kResultOk) return kResultOk;
        *obj = nullptr;
        break;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/) {
    return kNotImplemented;
}

} // namespace Steinberg
