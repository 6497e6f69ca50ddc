// The compact binary type description that the IDL compiler (platform/idl/)
// writes and the type library loader (platform/typelib_*.cpp) reads: one
// library, its imports and its types. Written once here so that the writer and
// the reader cannot disagree.
//
// Layout, all integers little-endian:
//   "QFTL" u16 format-version u16 0
//   library:  guid u16 major u16 minor u32 lcid u16 syskind u16 flags
//             str name str doc str helpfile u32 helpcontext
//   u32 n  imports:   guid u16 major u16 minor str file
//   u32 n  typedescs: u16 vt u32 inner   (PTR/SAFEARRAY: a typedesc index;
//                                         USERDEFINED: a reference index)
//   u32 n  refs:      u32 import (0 = this library, else import index + 1)
//                     guid str name
//   u32 n  types:     u16 kind u16 flags guid str name str doc u32 helpcontext
//                     u16 major u16 minor u16 vtable-bytes
//                     u32 n impls: u32 ref i32 flags
//                     u32 n funcs: str name str doc u32 helpcontext i32 memid
//                                  u16 invkind u16 flags u16 vtable-offset u32 result
//                                  u32 n params: str name u32 type u16 flags
//                                                u16 default-vt i64 default
//                     u32 n consts: str name str doc i32 value
// where str is u32 length and that many UTF-8 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quillform/wtypes.h"

namespace qf::typelib {

inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

// A GUID in the platform's memory layout.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const Guid& a, const Guid& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

struct Import {
    Guid libid;
    std::uint16_t major = 0, minor = 0;
    std::string file;
};

struct TypeDesc {
    std::uint16_t vt = 0;
    std::uint32_t inner = kNoIndex;
    friend bool operator==(const TypeDesc&, const TypeDesc&) = default;
};

// A type named by a function, a parameter or an implemented interface.
struct TypeRef {
    std::uint32_t import = 0;
    Guid guid;
    std::string name;
};

struct Param {
    std::string name;
    std::uint32_t type = kNoIndex;
    std::uint16_t flags = 0;      // PARAMFLAG_*
    std::uint16_t defaultVt = 0;  // VT_EMPTY: no default value
    std::int64_t defaultValue = 0;
};

struct Function {
    std::string name, doc;
    std::uint32_t helpContext = 0;
    std::int32_t memid = 0;
    std::uint16_t invkind = 1;  // INVOKE_*
    std::uint16_t flags = 0;    // FUNCFLAG_*
    std::uint16_t vtableOffset = 0;
    std::uint32_t result = kNoIndex;
    std::vector<Param> params;
};

struct Constant {
    std::string name, doc;
    std::int32_t value = 0;
};

struct ImplType {
    std::uint32_t ref = kNoIndex;
    std::int32_t flags = 0;  // IMPLTYPEFLAG_*
};

struct Type {
    std::uint16_t kind = 0;   // TKIND_*
    std::uint16_t flags = 0;  // TYPEFLAG_*
    Guid guid;
    std::string name, doc;
    std::uint32_t helpContext = 0;
    std::uint16_t major = 0, minor = 0;
    std::uint16_t vtableBytes = 0;  // the whole table, inherited slots included
    std::vector<ImplType> impls;
    std::vector<Function> funcs;
    std::vector<Constant> consts;
};

struct Library {
    Guid libid;
    std::uint16_t major = 0, minor = 0;
    std::uint32_t lcid = 0;
    std::uint16_t syskind = 0;
    std::uint16_t flags = 0;
    std::string name, doc, helpFile;
    std::uint32_t helpContext = 0;
    std::vector<Import> imports;
    std::vector<TypeDesc> typedescs;
    std::vector<TypeRef> refs;
    std::vector<Type> types;
};

// ---- Reading and writing ----------------------------------------------------------

// The writer: each call appends its field.
class Writer {
  public:
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
    void i64(std::int64_t v) { put(static_cast<std::uint64_t>(v), 8); }
    void str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void guid(const Guid& g) {
        u32(g.data1);
        u16(g.data2);
        u16(g.data3);
        bytes_.insert(bytes_.end(), g.data4, g.data4 + 8);
    }
    template <class T, class F>
    void list(const std::vector<T>& items, std::size_t, F each) {
        u32(static_cast<std::uint32_t>(items.size()));
        for (const T& item : items) each(item);
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    void put(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> bytes_;
};

// The reader: each call fills its field. Reads are bounded by the data; an
// overrun makes every later read give zero and ok() false.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == data_.size(); }
    void u16(std::uint16_t& v) { v = static_cast<std::uint16_t>(get(2)); }
    void u32(std::uint32_t& v) { v = static_cast<std::uint32_t>(get(4)); }
    void i32(std::int32_t& v) { v = static_cast<std::int32_t>(get(4)); }
    void i64(std::int64_t& v) { v = static_cast<std::int64_t>(get(8)); }
    void str(std::string& s) {
        std::uint32_t n = 0;
        u32(n);
        if (!ok_ || n > data_.size() - pos_) return fail();
        s.assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
        pos_ += n;
    }
    void guid(Guid& g) {
        u32(g.data1);
        u16(g.data2);
        u16(g.data3);
        for (std::uint8_t& b : g.data4) b = static_cast<std::uint8_t>(get(1));
    }
    // A count no larger than the rest could hold in records of min_bytes each.
    template <class T, class F>
    void list(std::vector<T>& items, std::size_t min_bytes, F each) {
        std::uint32_t n = 0;
        u32(n);
        if (ok_ && n > (data_.size() - pos_) / min_bytes) fail();
        if (!ok_) return;
        items.resize(n);
        for (T& item : items) {
            if (!ok_) return;
            each(item);
        }
    }

  private:
    void fail() { ok_ = false; }
    std::uint64_t get(int size) {
        if (!ok_ || data_.size() - pos_ < static_cast<std::size_t>(size)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
        pos_ += size;
        return v;
    }
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The fields of a library after the format header, in file order, for the
// writer (Lib = const Library) and the reader (Lib = Library) alike.
template <class Archive, class Lib>
void Fields(Archive& a, Lib& lib) {
    a.guid(lib.libid);
    a.u16(lib.major);
    a.u16(lib.minor);
    a.u32(lib.lcid);
    a.u16(lib.syskind);
    a.u16(lib.flags);
    a.str(lib.name);
    a.str(lib.doc);
    a.str(lib.helpFile);
    a.u32(lib.helpContext);
    a.list(lib.imports, 24, [&](auto& i) {
        a.guid(i.libid);
        a.u16(i.major);
        a.u16(i.minor);
        a.str(i.file);
    });
    a.list(lib.typedescs, 6, [&](auto& t) {
        a.u16(t.vt);
        a.u32(t.inner);
    });
    a.list(lib.refs, 24, [&](auto& r) {
        a.u32(r.import);
        a.guid(r.guid);
        a.str(r.name);
    });
    a.list(lib.types, 50, [&](auto& t) {
        a.u16(t.kind);
        a.u16(t.flags);
        a.guid(t.guid);
        a.str(t.name);
        a.str(t.doc);
        a.u32(t.helpContext);
        a.u16(t.major);
        a.u16(t.minor);
        a.u16(t.vtableBytes);
        a.list(t.impls, 8, [&](auto& i) {
            a.u32(i.ref);
            a.i32(i.flags);
        });
        a.list(t.funcs, 30, [&](auto& f) {
            a.str(f.name);
            a.str(f.doc);
            a.u32(f.helpContext);
            a.i32(f.memid);
            a.u16(f.invkind);
            a.u16(f.flags);
            a.u16(f.vtableOffset);
            a.u32(f.result);
            a.list(f.params, 20, [&](auto& p) {
                a.str(p.name);
                a.u32(p.type);
                a.u16(p.flags);
                a.u16(p.defaultVt);
                a.i64(p.defaultValue);
            });
        });
        a.list(t.consts, 12, [&](auto& c) {
            a.str(c.name);
            a.str(c.doc);
            a.i32(c.value);
        });
    });
}

inline constexpr std::uint32_t kMagic = 0x4C544651u;  // "QFTL"

inline std::vector<std::uint8_t> Encode(const Library& lib) {
    Writer w;
    w.u32(kMagic);
    w.u16(kFormatVersion);
    w.u16(0);
    Fields(w, lib);
    return w.take();
}

// The library in data, or nothing when the data is not a whole, consistent
// description: every typedesc, reference and import index must point inside
// its table, and typedesc chains must end.
inline std::optional<Library> Decode(std::span<const std::uint8_t> data) {
    Reader r(data);
    std::uint32_t magic = 0;
    std::uint16_t version = 0, reserved = 0;
    r.u32(magic);
    r.u16(version);
    r.u16(reserved);
    if (magic != kMagic || version != kFormatVersion) return std::nullopt;
    Library lib;
    Fields(r, lib);
    if (!r.ok() || !r.atEnd()) return std::nullopt;

    // Indices: typedesc inner links point backwards, so every chain ends.
    for (std::size_t i = 0; i < lib.typedescs.size(); ++i) {
        const TypeDesc& t = lib.typedescs[i];
        if ((t.vt == VT_PTR || t.vt == VT_SAFEARRAY) && t.inner >= i) return std::nullopt;
        if (t.vt == VT_USERDEFINED && t.inner >= lib.refs.size()) return std::nullopt;
    }
    for (const TypeRef& ref : lib.refs) {
        if (ref.import > lib.imports.size()) return std::nullopt;
        if (ref.import == 0) {
            bool found = false;
            for (const Type& t : lib.types) found = found || t.guid == ref.guid;
            if (!found) return std::nullopt;
        }
    }
    auto valid_type = [&](std::uint32_t index) { return index < lib.typedescs.size(); };
    for (const Type& t : lib.types) {
        for (const ImplType& i : t.impls)
            if (i.ref >= lib.refs.size()) return std::nullopt;
        for (const Function& f : t.funcs) {
            if (!valid_type(f.result)) return std::nullopt;
            for (const Param& p : f.params)
                if (!valid_type(p.type)) return std::nullopt;
        }
    }
    return lib;
}

}  // namespace qf::typelib
