// The module's class factory interfaces and the class information they hand to hosts (ABI).
#pragma once

#include "vst3/base.h"

namespace Steinberg {

// A host calls initialize before it uses the object and terminate before it drops the last
// reference.
class IPluginBase : public FUnknown {
public:
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    // References taken from the context in initialize have to be given back by the end of this
    // call.
    virtual tresult PLUGIN_API terminate() = 0;
    static const FUID iid;

protected:
    ~IPluginBase() = default;
};
DECLARE_CLASS_IID(IPluginBase, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)

struct PFactoryInfo {
    // Bits to be combined in PFactoryInfo::flags; 1 << 2 has no name here.
    enum FactoryFlags {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4
    };
    // The sizes include the terminator, so a vendor name has at most 63 characters.
    enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };

    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    // Lies at byte 448, after 64 + 256 + 128 characters; changing a size above would move it away
    // from where hosts read it.
    int32 flags;

    // Clearing the whole struct leaves the texts empty and terminated.
    PFactoryInfo() { std::memset(this, 0, sizeof(PFactoryInfo)); }
    PFactoryInfo(const char8* vendor_text, const char8* url_text, const char8* email_text,
                 int32 factory_flags);
};

struct PClassInfo {
    // The largest int32, in effect no limit on the number of instances.
    enum ClassCardinality { kManyInstances = 0x7FFFFFFF };
    enum { kCategorySize = 32, kNameSize = 64 };

    // The id a host hands to createInstance to select this class.
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];

    PClassInfo() { std::memset(this, 0, sizeof(PClassInfo)); }
};

namespace PClassInfo2Data {
// Shared by the 8-bit and the wide struct, so that a text has the same number of units in both.
enum { kSubCategoriesSize = 128, kVendorSize = 64, kVersionSize = 64 };
}

// Begins with the fields of PClassInfo in the same order but is a separate type; the additions
// start at byte 116 (16 + 4 + 32 + 64).
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[PClassInfo2Data::kSubCategoriesSize];
    char8 vendor[PClassInfo2Data::kVendorSize];
    char8 version[PClassInfo2Data::kVersionSize];
    char8 sdkVersion[PClassInfo2Data::kVersionSize];

    PClassInfo2() { std::memset(this, 0, sizeof(PClassInfo2)); }
    PClassInfo2(const TUID class_id, int32 class_cardinality, const char8* class_category,
                const char8* class_name, int32 class_flags, const char8* sub_categories,
                const char8* class_vendor, const char8* class_version, const char8* sdk_version);
};

// Only name, vendor and the two versions are wide. The wide name takes 128 bytes instead of 64, so
// the fields after it lie at other offsets than in PClassInfo2 and neither struct can be cast to
// the other.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char16 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[PClassInfo2Data::kSubCategoriesSize];
    char16 vendor[PClassInfo2Data::kVendorSize];
    char16 version[PClassInfo2Data::kVersionSize];
    char16 sdkVersion[PClassInfo2Data::kVersionSize];

    PClassInfoW() { std::memset(this, 0, sizeof(PClassInfoW)); }
    // Widens every text of a PClassInfo2 byte by byte.
    void fromAscii(const PClassInfo2& ci2);
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
    // Valid indexes for the class information calls run from 0 to this count less one.
    virtual int32 PLUGIN_API countClasses() = 0;
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both ids point to 16 raw bytes, not to printable text, despite the FIDString type. On
    // success obj holds one reference that the caller must release.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString _iid, void** obj) = 0;
    static const FUID iid;

protected:
    ~IPluginFactory() = default;
};
DECLARE_CLASS_IID(IPluginFactory, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)

class IPluginFactory2 : public IPluginFactory {
public:
    // Added in a derived interface, which leaves the virtual table slots of IPluginFactory where
    // older hosts expect them.
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
    static const FUID iid;

protected:
    ~IPluginFactory2() = default;
};
DECLARE_CLASS_IID(IPluginFactory2, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
    static const FUID iid;

protected:
    ~IPluginFactory3() = default;
};
DECLARE_CLASS_IID(IPluginFactory3, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)

// Copies a NUL-terminated text into a fixed field, cut to fit and always terminated.
void strncpy8(char8* dest, const char8* source, uint32 capacity);
// The capacity counts char16 units, not bytes.
void strncpy16(char16* dest, const char16* source, uint32 capacity);
// Widens an ASCII (or Latin-1) text byte by byte into a fixed UTF-16 field.
void str8ToStr16(char16* dest, const char8* source, int32 capacity);

} // namespace Steinberg

// Exported by every module; the host's first call into it.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
