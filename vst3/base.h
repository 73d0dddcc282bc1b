// The foundation of the VST3 layer: basic types, result codes, interface ids and FUnknown.
// Everything here is ABI: hosts built against the official SDK read these bytes and call these
// slots, so interfaces carry no virtual destructor (a protected one keeps objects from being
// deleted through an interface) and ids use the SDK's Linux byte order.
#pragma once

#include <cstdint>
#include <cstring>

#define PLUGIN_API
#define SMTG_OVERRIDE override
#define SMTG_EXPORT_SYMBOL __attribute__((visibility("default")))
#define STR16(x) u##x

namespace Steinberg {

using int8 = char;
using uint8 = std::uint8_t;
using uchar = unsigned char;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = long long;
using uint64 = unsigned long long;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using CString = const char8*;
using FIDString = const char8*;
using TUID = int8[16];

constexpr int32 kMaxInt32 = 0x7FFFFFFF;
constexpr uint32 kMaxInt32u = 0xFFFFFFFFu;

// Result codes as the SDK defines them where COM compatibility is off (every non-Windows target).
enum {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6
};

// A 16-byte id. Written as four 32-bit words, each word is stored most significant byte first.
class FUID {
public:
    constexpr FUID() : data{} {}
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
        : data{byte_of(l1, 24), byte_of(l1, 16), byte_of(l1, 8), byte_of(l1, 0),
               byte_of(l2, 24), byte_of(l2, 16), byte_of(l2, 8), byte_of(l2, 0),
               byte_of(l3, 24), byte_of(l3, 16), byte_of(l3, 8), byte_of(l3, 0),
               byte_of(l4, 24), byte_of(l4, 16), byte_of(l4, 8), byte_of(l4, 0)} {}
    explicit FUID(const TUID uid) { std::memcpy(data, uid, sizeof(TUID)); }

    static FUID fromTUID(const TUID uid) { return FUID(uid); }
    void toTUID(TUID result) const { std::memcpy(result, data, sizeof(TUID)); }
    const TUID& toTUID() const { return data; }
    operator const TUID&() const { return data; }

    bool isValid() const {
        for (int8 b : data)
            if (b != 0) return true;
        return false;
    }
    uint32 getLong1() const { return word(0); }
    uint32 getLong2() const { return word(4); }
    uint32 getLong3() const { return word(8); }
    uint32 getLong4() const { return word(12); }

    bool operator==(const FUID& other) const { return std::memcmp(data, other.data, sizeof(TUID)) == 0; }
    bool operator!=(const FUID& other) const { return !(*this == other); }
    bool operator<(const FUID& other) const { return std::memcmp(data, other.data, sizeof(TUID)) < 0; }

    TUID data;

private:
    static constexpr int8 byte_of(uint32 word, int shift) {
        return static_cast<int8>((word >> shift) & 0xFF);
    }
    uint32 word(int at) const {
        return (uint32(uint8(data[at])) << 24) | (uint32(uint8(data[at + 1])) << 16) |
               (uint32(uint8(data[at + 2])) << 8) | uint32(uint8(data[at + 3]));
    }
};

namespace FUnknownPrivate {
inline bool iidEqual(const void* a, const void* b) {
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}
} // namespace FUnknownPrivate

// Declares the id of an interface; the FUID constructor is constexpr, so ids need no run-time init.
#define DECLARE_CLASS_IID(ClassName, l1, l2, l3, l4)                                                         \
    inline const ::Steinberg::FUID ClassName::iid{l1, l2, l3, l4};

class FUnknown {
public:
    virtual tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;
    static const FUID iid;

protected:
    ~FUnknown() = default;
};
DECLARE_CLASS_IID(FUnknown, 0x00000000, 0x00000000, 0xC0000000, 0x00000046)

// Answers queryInterface for one interface of `this`, with a reference for the caller.
#define QUERY_INTERFACE(iid, obj, InterfaceIID, InterfaceName)                                               \
    if (::Steinberg::FUnknownPrivate::iidEqual(iid, InterfaceIID)) {                                         \
        addRef();                                                                                            \
        *obj = static_cast<InterfaceName*>(this);                                                            \
        return ::Steinberg::kResultOk;                                                                       \
    }
#define DEF_INTERFACE(InterfaceName) QUERY_INTERFACE(_iid, obj, InterfaceName::iid, InterfaceName)

// Forwards the reference count of every face of a class to the one count of its base.
#define REFCOUNT_METHODS(BaseClass)                                                                          \
    ::Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE {                                                  \
        return BaseClass::addRef();                                                                          \
    }                                                                                                        \
    ::Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE {                                                 \
        return BaseClass::release();                                                                         \
    }

// Holds one reference to an interface.
template <class I> class IPtr {
public:
    IPtr() = default;
    IPtr(I* p, bool add_ref = true) : ptr_(p) {
        if (ptr_ && add_ref) ptr_->addRef();
    }
    IPtr(const IPtr& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->addRef();
    }
    IPtr(IPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    ~IPtr() {
        if (ptr_) ptr_->release();
    }
    IPtr& operator=(I* p) {
        if (p != ptr_) {
            if (p) p->addRef();
            if (ptr_) ptr_->release();
            ptr_ = p;
        }
        return *this;
    }
    IPtr& operator=(const IPtr& other) { return *this = other.ptr_; }
    IPtr& operator=(IPtr&& other) noexcept {
        if (this != &other) {
            if (ptr_) ptr_->release();
            ptr_ = other.ptr_;
            other.ptr_ = nullptr;
        }
        return *this;
    }
    IPtr& operator=(decltype(nullptr)) { return *this = static_cast<I*>(nullptr); }

    I* get() const { return ptr_; }
    I* operator->() const { return ptr_; }
    operator I*() const { return ptr_; }
    bool operator==(const I* p) const { return ptr_ == p; }

private:
    I* ptr_ = nullptr;
};

// Takes ownership of a pointer that already carries the caller's reference.
template <class I> IPtr<I> owned(I* p) {
    return IPtr<I>(p, false);
}

// Queries an interface of an object and holds the reference it returns.
template <class I> class FUnknownPtr : public IPtr<I> {
public:
    FUnknownPtr() = default;
    explicit FUnknownPtr(FUnknown* unknown) : IPtr<I>(query(unknown), false) {}

private:
    static I* query(FUnknown* unknown) {
        void* face = nullptr;
        if (unknown && unknown->queryInterface(I::iid, &face) == kResultOk) return static_cast<I*>(face);
        return nullptr;
    }
};

} // namespace Steinberg
