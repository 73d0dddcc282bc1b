/*
 * Fills the fixed-size records that describe a factory and its classes. The constructors clear the
 * record and then copy each text into its field, cut to fit; PClassInfoW::fromAscii builds the
 * wide record from a finished PClassInfo2. Text goes through strncpy8 for 8-bit fields and through
 * UString for 16-bit ones.
 */
#include "vst3/factory.h"

#include "vst3/ustring.h"

namespace Steinberg {

void strncpy8(char8* dest, const char8* source, uint32 capacity) {
    // Without this test, capacity - 1 would wrap to the largest uint32 and the loop would run past
    // the field.
    if (capacity == 0) return;
    uint32 at = 0;
    if (source)
        for (; source[at] && at < capacity - 1; ++at) dest[at] = source[at];
    // With capacity 4, "abcdef" stops at index 3 and becomes "abc"; a null source leaves at on 0
    // and gives an empty text.
    dest[at] = 0;
}

void strncpy16(char16* dest, const char16* source, uint32 capacity) {
    UString(dest, int32(capacity)).assign(source);
}

void str8ToStr16(char16* dest, const char8* source, int32 capacity) {
    UString(dest, capacity).fromAscii(source);
}

PFactoryInfo::PFactoryInfo(const char8* vendor_text, const char8* url_text, const char8* email_text,
                           int32 factory_flags) {
    // strncpy8 writes nothing after the terminator, so clearing first keeps leftover memory out of
    // the record the host receives.
    std::memset(this, 0, sizeof(PFactoryInfo));
    strncpy8(vendor, vendor_text, kNameSize);
    strncpy8(url, url_text, kURLSize);
    strncpy8(email, email_text, kEmailSize);
    flags = factory_flags;
}

PClassInfo2::PClassInfo2(const TUID class_id, int32 class_cardinality, const char8* class_category,
                         const char8* class_name, int32 class_flags, const char8* sub_categories,
                         const char8* class_vendor, const char8* class_version, const char8* sdk_version) {
    std::memset(this, 0, sizeof(PClassInfo2));
    std::memcpy(cid, class_id, sizeof(TUID));
    cardinality = class_cardinality;
    strncpy8(category, class_category, PClassInfo::kCategorySize);
    strncpy8(name, class_name, PClassInfo::kNameSize);
    classFlags = static_cast<uint32>(class_flags);
    strncpy8(subCategories, sub_categories, PClassInfo2Data::kSubCategoriesSize);
    strncpy8(vendor, class_vendor, PClassInfo2Data::kVendorSize);
    strncpy8(version, class_version, PClassInfo2Data::kVersionSize);
    strncpy8(sdkVersion, sdk_version, PClassInfo2Data::kVersionSize);
}

void PClassInfoW::fromAscii(const PClassInfo2& ci2) {
    std::memcpy(cid, ci2.cid, sizeof(TUID));
    cardinality = ci2.cardinality;
    // Category and subCategories are 8-bit in both records, so they are copied without widening.
    strncpy8(category, ci2.category, PClassInfo::kCategorySize);
    str8ToStr16(name, ci2.name, PClassInfo::kNameSize);
    classFlags = ci2.classFlags;
    strncpy8(subCategories, ci2.subCategories, PClassInfo2Data::kSubCategoriesSize);
    str8ToStr16(vendor, ci2.vendor, PClassInfo2Data::kVendorSize);
    str8ToStr16(version, ci2.version, PClassInfo2Data::kVersionSize);
    str8ToStr16(sdkVersion, ci2.sdkVersion, PClassInfo2Data::kVersionSize);
}

} // namespace Steinberg
