#include "idl/idl_compiler.h"

#include "quillform/oaidl.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>

namespace qf::idl {

namespace {

using typelib::Guid;
using typelib::kNoIndex;

constexpr std::uint16_t kPointerBytes = 8;  // x64 tables

// The system's base types by their IDL spellings.
const std::map<std::string, std::uint16_t, std::less<>> kBaseTypes = {
    {"HRESULT", VT_HRESULT},   {"SCODE", VT_ERROR},
    {"LONG", VT_I4},           {"long", VT_I4},
    {"INT32", VT_I4},          {"ULONG", VT_UI4},
    {"DWORD", VT_UI4},         {"UINT", VT_UINT},
    {"int", VT_INT},           {"INT", VT_INT},
    {"SHORT", VT_I2},          {"short", VT_I2},
    {"USHORT", VT_UI2},        {"WORD", VT_UI2},
    {"BYTE", VT_UI1},          {"UCHAR", VT_UI1},
    {"char", VT_I1},           {"CHAR", VT_I1},
    {"hyper", VT_I8},          {"LONGLONG", VT_I8},
    {"__int64", VT_I8},        {"ULONGLONG", VT_UI8},
    {"float", VT_R4},          {"FLOAT", VT_R4},
    {"double", VT_R8},         {"DOUBLE", VT_R8},
    {"CURRENCY", VT_CY},       {"CY", VT_CY},
    {"DATE", VT_DATE},         {"BSTR", VT_BSTR},
    {"VARIANT_BOOL", VT_BOOL}, {"VARIANT", VT_VARIANT},
    {"DECIMAL", VT_DECIMAL},   {"void", VT_VOID},
    {"LPSTR", VT_LPSTR},       {"LPWSTR", VT_LPWSTR},
    {"IUnknown", VT_UNKNOWN},  {"IDispatch", VT_DISPATCH},
};

// The system IDL files whose types the table above already knows.
const std::set<std::string, std::less<>> kSystemImports = {
    "oaidl.idl", "ocidl.idl", "objidl.idl", "unknwn.idl", "wtypes.idl",
};

// The system's own library and the two interfaces a library may derive from.
constexpr Guid kStdoleLibid = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIidIUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIidIDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct Attr {
    std::string name;
    std::string value;  // the argument text, empty without one
    bool hasValue = false;
    int line = 0;
};

// An attribute a construct takes, and the flag it sets there.
struct Rule {
    std::string_view name;
    int flag = 0;
};

constexpr Rule kLibraryRules[] = {
    {"uuid"},
    {"version"},
    {"helpstring"},
    {"helpcontext"},
    {"helpfile"},
    {"lcid"},
    {"restricted", LIBFLAG_FRESTRICTED},
    {"control", LIBFLAG_FCONTROL},
    {"hidden", LIBFLAG_FHIDDEN},
};
constexpr Rule kEnumRules[] = {
    {"uuid"},
    {"helpstring"},
    {"helpcontext"},
    {"public"},
    {"v1_enum"},
    {"version"},
    {"hidden", TYPEFLAG_FHIDDEN},
    {"restricted", TYPEFLAG_FRESTRICTED},
};
constexpr Rule kInterfaceRules[] = {
    {"object"},
    {"uuid"},
    {"helpstring"},
    {"helpcontext"},
    {"dual"},
    {"pointer_default"},
    {"local"},
    {"version"},
    {"oleautomation", TYPEFLAG_FOLEAUTOMATION},
    {"hidden", TYPEFLAG_FHIDDEN},
    {"restricted", TYPEFLAG_FRESTRICTED},
    {"nonextensible", TYPEFLAG_FNONEXTENSIBLE},
};
// A method's flags; its property kind is the invoke kind.
constexpr Rule kMethodRules[] = {
    {"propget"},
    {"propput"},
    {"propputref"},
    {"helpstring"},
    {"helpcontext"},
    {"id"},
    {"vararg"},
    {"local"},
    {"restricted", FUNCFLAG_FRESTRICTED},
    {"source", FUNCFLAG_FSOURCE},
    {"bindable", FUNCFLAG_FBINDABLE},
    {"requestedit", FUNCFLAG_FREQUESTEDIT},
    {"displaybind", FUNCFLAG_FDISPLAYBIND},
    {"defaultbind", FUNCFLAG_FDEFAULTBIND},
    {"hidden", FUNCFLAG_FHIDDEN},
};
constexpr Rule kPropertyRules[] = {
    {"propget", INVOKE_PROPERTYGET},
    {"propput", INVOKE_PROPERTYPUT},
    {"propputref", INVOKE_PROPERTYPUTREF},
};
// [in] is added where neither [in] nor [out] is given.
constexpr Rule kParamRules[] = {
    {"defaultvalue"},
    {"unique"},
    {"ref"},
    {"size_is"},
    {"length_is"},
    {"iid_is"},
    {"in", PARAMFLAG_FIN},
    {"out", PARAMFLAG_FOUT},
    {"retval", PARAMFLAG_FRETVAL},
    {"lcid", PARAMFLAG_FLCID},
    {"optional", PARAMFLAG_FOPT},
};
// A class can be created unless [noncreatable] says otherwise.
constexpr Rule kCoclassRules[] = {
    {"uuid"},
    {"helpstring"},
    {"helpcontext"},
    {"version"},
    {"noncreatable"},
    {"appobject", TYPEFLAG_FAPPOBJECT},
    {"licensed", TYPEFLAG_FLICENSED},
    {"hidden", TYPEFLAG_FHIDDEN},
    {"control", TYPEFLAG_FCONTROL},
    {"aggregatable", TYPEFLAG_FAGGREGATABLE},
};
constexpr Rule kImplementedRules[] = {
    {"default", IMPLTYPEFLAG_FDEFAULT},
    {"source", IMPLTYPEFLAG_FSOURCE},
    {"restricted", IMPLTYPEFLAG_FRESTRICTED},
    {"defaultvtable", IMPLTYPEFLAG_FDEFAULTVTABLE},
};

class Attrs {
  public:
    void add(Attr a) { list_.push_back(std::move(a)); }
    const Attr* find(std::string_view name) const {
        for (const Attr& a : list_)
            if (a.name == name) return &a;
        return nullptr;
    }
    bool has(std::string_view name) const {
        return find(name) != nullptr;
    }  // Refuses any attribute without a rule, naming it and its line.
    void check(std::span<const Rule> rules, std::string_view where) const {
        for (const Attr& a : list_) {
            bool ok = false;
            for (const Rule& r : rules) ok = ok || a.name == r.name;
            if (!ok)
                throw IdlError(
                    a.line, "attribute [" + a.name + "] is not allowed on " + std::string(where));
        }
    }
    // The flags of the attributes present.
    std::uint16_t flags(std::span<const Rule> rules) const {
        int flags = 0;
        for (const Rule& r : rules)
            if (has(r.name)) flags |= r.flag;
        return static_cast<std::uint16_t>(flags);
    }

  private:
    std::vector<Attr> list_;
};

// What a type name means where it is used.
struct Known {
    enum Kind { Interface, Enum } kind;
    std::uint32_t import;  // 0: this library, else its import's index + 1
    Guid guid;
    std::uint16_t vtableBytes;  // interfaces: the whole table
    int level;                  // interfaces: depth below IUnknown
};

std::optional<Guid> ParseGuid(std::string_view text) {
    // 8-4-4-4-12 hexadecimal digits.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    auto hex = [&](std::size_t at, std::size_t digits, std::uint64_t& out) {
        auto r = std::from_chars(text.data() + at, text.data() + at + digits, out, 16);
        return r.ec == std::errc() && r.ptr == text.data() + at + digits;
    };
    std::uint64_t d1, d2, d3, d4a, d4b;
    if (!hex(0, 8, d1) || !hex(9, 4, d2) || !hex(14, 4, d3) || !hex(19, 4, d4a) ||
        !hex(24, 12, d4b))
        return std::nullopt;
    Guid g;
    g.data1 = static_cast<std::uint32_t>(d1);
    g.data2 = static_cast<std::uint16_t>(d2);
    g.data3 = static_cast<std::uint16_t>(d3);
    g.data4[0] = static_cast<std::uint8_t>(d4a >> 8);
    g.data4[1] = static_cast<std::uint8_t>(d4a);
    for (int i = 0; i < 6; ++i) g.data4[2 + i] = static_cast<std::uint8_t>(d4b >> (8 * (5 - i)));
    return g;
}

// A decimal, hexadecimal (0x) or negative integer; nothing when the text is none.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return negative ? -v : v;
}

class Compiler {
  public:
    Compiler(std::string_view source, const ImportLoader& imports,
             std::set<std::string, std::less<>>& active)
        : lex_(source), imports_(imports), active_(&active) {}

    typelib::Library run() {
        bool seen_library = false;
        while (lex_.peek().kind != TokenKind::End) {
            if (accept("import")) {
                do importDeclarations(expectString("a file name after import"));
                while (accept(","));
                expect(";");
                continue;
            }
            int line = lex_.peek().line;
            Attrs attrs = attributes();
            Token word = expectIdentifier("library");
            if (word.text != "library")
                throw IdlError(word.line, "expected a library block, found '" + word.text +
                                              "' (interfaces belong inside the library)");
            if (seen_library) throw IdlError(word.line, "a source holds one library only");
            seen_library = true;
            library(attrs, line);
        }
        if (!seen_library) throw IdlError(lex_.peek().line, "no library block in the source");
        return std::move(lib_);
    }

  private:
    // ---- Imported IDL files -----------------------------------------------------------

    // A system file brings the base types the table above knows. Another IDL
    // file brings declarations only: it must compile on its own, and its types
    // are used through the compiled library that this library imports with
    // importlib, so nothing of it is written here. (Another IDL compiler needs
    // the declarations in front of it; this one reads them from the import.)
    void importDeclarations(const Token& file) {
        if (kSystemImports.contains(file.text)) return;
        if (active_->contains(file.text))
            throw IdlError(file.line, "\"" + file.text + "\" imports itself");
        std::optional<std::vector<std::uint8_t>> bytes = imports_(file.text);
        if (!bytes) throw IdlError(file.line, "imported file \"" + file.text + "\" not found");
        std::string source(bytes->begin(), bytes->end());
        typelib::Library imported;
        active_->insert(file.text);
        try {
            imported = Compiler(source, imports_, *active_).run();
        } catch (const IdlError& e) {
            active_->erase(file.text);
            throw IdlError(file.line, "in imported file \"" + file.text + "\", line " +
                                          std::to_string(e.line()) + ": " + e.what());
        }
        active_->erase(file.text);
        for (const typelib::Type& t : imported.types)
            declaredIn_.emplace(t.name, "\"" + file.text + "\" (library " + imported.name + ")");
    }
    // An unknown name that an imported IDL file declares: its library was not
    // imported with importlib.
    [[noreturn]] void notImported(const Token& name, std::string_view otherwise) {
        if (auto it = declaredIn_.find(name.text); it != declaredIn_.end())
            throw IdlError(name.line, "'" + name.text + "' is declared in " + it->second +
                                          ", which this library does not importlib");
        throw IdlError(name.line, std::string(otherwise));
    }

    // ---- Tokens --------------------------------------------------------------------

    bool accept(std::string_view text) {
        const Token& t = lex_.peek();
        if ((t.kind == TokenKind::Punct || t.kind == TokenKind::Identifier) && t.text == text) {
            lex_.next();
            return true;
        }
        return false;
    }
    [[noreturn]] void unexpected(const Token& t, std::string_view wanted) {
        std::string found = t.kind == TokenKind::End ? "the end of the source" : "'" + t.text + "'";
        throw IdlError(t.line, "expected " + std::string(wanted) + ", found " + found);
    }
    void expect(std::string_view text) {
        if (!accept(text)) unexpected(lex_.peek(), "'" + std::string(text) + "'");
    }
    Token expectIdentifier(std::string_view wanted) {
        if (lex_.peek().kind != TokenKind::Identifier) unexpected(lex_.peek(), wanted);
        return lex_.next();
    }
    Token expectString(std::string_view wanted) {
        if (lex_.peek().kind != TokenKind::String) unexpected(lex_.peek(), wanted);
        return lex_.next();
    }

    // [name, name(value), ...] or nothing.
    Attrs attributes() {
        Attrs attrs;
        if (!accept("[")) return attrs;
        do {
            Attr a;
            Token name = expectIdentifier("an attribute name");
            a.name = name.text;
            a.line = name.line;
            if (accept("(")) {
                a.hasValue = true;
                if (a.name == "uuid") {
                    a.value = lex_.rawUntilClose().text;
                } else {
                    // One value: a string, or a (possibly negative) number or name.
                    bool negative = accept("-");
                    Token v = lex_.next();
                    if (v.kind == TokenKind::End || v.kind == TokenKind::Punct)
                        unexpected(v, "a value for [" + a.name + "]");
                    a.value = (negative ? "-" : "") + v.text;
                }
                expect(")");
            }
            attrs.add(std::move(a));
        } while (accept(","));
        expect("]");
        return attrs;
    }

    Guid guidOf(const Attrs& attrs, int line, std::string_view what) {
        const Attr* a = attrs.find("uuid");
        if (!a) throw IdlError(line, std::string(what) + " has no [uuid]");
        std::optional<Guid> g = ParseGuid(a->value);
        if (!g) throw IdlError(a->line, "[uuid(" + a->value + ")] is not a GUID");
        return *g;
    }
    void versionOf(const Attrs& attrs, std::uint16_t& major, std::uint16_t& minor) {
        const Attr* a = attrs.find("version");
        if (!a) return;
        std::string_view v = a->value;
        std::size_t dot = v.find('.');
        std::optional<std::int64_t> ma = ParseInteger(v.substr(0, dot));
        std::optional<std::int64_t> mi = dot == std::string_view::npos
                                             ? std::optional<std::int64_t>(0)
                                             : ParseInteger(v.substr(dot + 1));
        if (!ma || !mi || *ma < 0 || *ma > 0xFFFF || *mi < 0 || *mi > 0xFFFF)
            throw IdlError(a->line, "[version(" + a->value + ")] is not major.minor");
        major = static_cast<std::uint16_t>(*ma);
        minor = static_cast<std::uint16_t>(*mi);
    }
    std::string text(const Attrs& attrs, std::string_view name) {
        const Attr* a = attrs.find(name);
        return a ? a->value : std::string();
    }
    std::uint32_t number(const Attrs& attrs, std::string_view name) {
        const Attr* a = attrs.find(name);
        if (!a) return 0;
        std::optional<std::int64_t> v = ParseInteger(a->value);
        if (!v) throw IdlError(a->line, "[" + a->name + "(" + a->value + ")] is not a number");
        return static_cast<std::uint32_t>(*v);
    }

    // ---- The library ---------------------------------------------------------------

    void library(const Attrs& attrs, int line) {
        attrs.check(kLibraryRules, "a library");
        lib_.libid = guidOf(attrs, line, "the library");
        versionOf(attrs, lib_.major, lib_.minor);
        lib_.lcid = number(attrs, "lcid");
        lib_.syskind = SYS_WIN64;
        lib_.flags = attrs.flags(kLibraryRules);
        lib_.doc = text(attrs, "helpstring");
        lib_.helpFile = text(attrs, "helpfile");
        lib_.helpContext = number(attrs, "helpcontext");
        lib_.name = expectIdentifier("the library's name").text;
        expect("{");
        while (!accept("}")) {
            if (accept("importlib")) {
                expect("(");
                Token file = expectString("a type library file");
                expect(")");
                expect(";");
                importLibrary(file);
                continue;
            }
            if (accept("typedef")) {
                enumeration();
                continue;
            }
            int item_line = lex_.peek().line;
            Attrs item = attributes();
            Token word = expectIdentifier("interface, coclass, typedef or importlib");
            if (word.text == "interface")
                interface(item, item_line);
            else if (word.text == "coclass")
                coclass(item, item_line);
            else
                throw IdlError(word.line, "'" + word.text + "' cannot stand in a library");
        }
        accept(";");
    }

    void importLibrary(const Token& file) {
        if (file.text == "stdole2.tlb" || file.text == "stdole32.tlb") {
            stdole_ = addImport(kStdoleLibid, 2, 0, file.text);
            return;
        }
        std::optional<std::vector<std::uint8_t>> bytes = imports_(file.text);
        if (!bytes) throw IdlError(file.line, "imported library \"" + file.text + "\" not found");
        std::optional<typelib::Library> imported = typelib::Decode(*bytes);
        if (!imported)
            throw IdlError(file.line, "imported library \"" + file.text + "\" is not readable");
        std::uint32_t import =
            addImport(imported->libid, imported->major, imported->minor, file.text);
        for (const typelib::Type& t : imported->types) {
            if (t.kind == TKIND_INTERFACE)
                define(t.name, Known{Known::Interface, import, t.guid, t.vtableBytes, 1},
                       file.line);
            else if (t.kind == TKIND_ENUM)
                define(t.name, Known{Known::Enum, import, t.guid, 0, 0}, file.line);
        }
    }
    std::uint32_t addImport(const Guid& libid, std::uint16_t major, std::uint16_t minor,
                            const std::string& file) {
        lib_.imports.push_back({libid, major, minor, file});
        return static_cast<std::uint32_t>(lib_.imports.size());
    }
    std::uint32_t addRef(std::uint32_t import, const Guid& guid, const std::string& name) {
        for (std::uint32_t i = 0; i < lib_.refs.size(); ++i)
            if (lib_.refs[i].import == import && lib_.refs[i].guid == guid) return i;
        lib_.refs.push_back({import, guid, name});
        return static_cast<std::uint32_t>(lib_.refs.size() - 1);
    }
    std::uint32_t refOf(const std::string& name, const Known& known) {
        return addRef(known.import, known.guid, name);
    }
    void define(const std::string& name, Known known, int line) {
        if (kBaseTypes.contains(name) || !known_.emplace(name, known).second)
            throw IdlError(line, "'" + name + "' is defined twice");
    }

    // typedef [attributes] enum [tag] { name [= value], ... } name;
    void enumeration() {
        int line = lex_.peek().line;
        Attrs attrs = attributes();
        attrs.check(kEnumRules, "an enumeration");
        Token word = expectIdentifier("enum");
        if (word.text != "enum")
            throw IdlError(word.line, "only enumerations can be declared with typedef here");
        typelib::Type t;
        t.kind = TKIND_ENUM;
        if (attrs.has("uuid")) t.guid = guidOf(attrs, line, "the enumeration");
        versionOf(attrs, t.major, t.minor);
        t.doc = text(attrs, "helpstring");
        t.helpContext = number(attrs, "helpcontext");
        t.flags = attrs.flags(kEnumRules);
        std::string tag;
        if (lex_.peek().kind == TokenKind::Identifier) tag = lex_.next().text;
        expect("{");
        std::int64_t value = 0;
        std::set<std::string> names;
        while (!accept("}")) {
            Token name = expectIdentifier("an enumeration value's name");
            if (!names.insert(name.text).second)
                throw IdlError(name.line, "'" + name.text + "' is defined twice");
            if (accept("=")) {
                bool negative = accept("-");
                Token v = lex_.next();
                std::optional<std::int64_t> parsed =
                    v.kind == TokenKind::Number ? ParseInteger(v.text) : std::nullopt;
                if (!parsed) unexpected(v, "a number");
                value = negative ? -*parsed : *parsed;
            }
            if (value < INT32_MIN || value > INT32_MAX)
                throw IdlError(name.line, "'" + name.text + "' does not fit 32 bits");
            t.consts.push_back({name.text, "", static_cast<std::int32_t>(value)});
            ++value;
            if (!accept(",")) {
                expect("}");
                break;
            }
        }
        Token name = expectIdentifier("the enumeration's name");
        expect(";");
        t.name = name.text;
        if (t.guid == Guid{}) t.guid = anonymousGuid();
        define(t.name, Known{Known::Enum, 0, t.guid, 0, 0}, name.line);
        if (!tag.empty() && tag != t.name)
            define(tag, Known{Known::Enum, 0, t.guid, 0, 0}, name.line);
        lib_.types.push_back(std::move(t));
    }

    // A type without [uuid] still needs a key for references inside this
    // library: a GUID of all zeros but its last bytes, never a real one.
    Guid anonymousGuid() {
        Guid g;
        g.data4[7] = static_cast<std::uint8_t>(++anonymous_);
        g.data4[6] = 0xFF;
        return g;
    }

    void interface(const Attrs& attrs, int line) {
        Token name = expectIdentifier("the interface's name");
        if (accept(";")) {  // a forward declaration
            forward_.insert(name.text);
            return;
        }
        attrs.check(kInterfaceRules, "an interface");
        if (attrs.has("dual"))
            throw IdlError(line, "dual interfaces are not supported: derive from IUnknown");
        typelib::Type t;
        t.kind = TKIND_INTERFACE;
        t.name = name.text;
        t.guid = guidOf(attrs, line, "interface " + name.text);
        versionOf(attrs, t.major, t.minor);
        t.doc = text(attrs, "helpstring");
        t.helpContext = number(attrs, "helpcontext");
        t.flags = attrs.flags(kInterfaceRules);
        expect(":");
        Token base = expectIdentifier("the base interface");
        std::uint16_t base_bytes = 0;
        int level = 0;
        if (base.text == "IUnknown" || base.text == "IDispatch") {
            if (!stdole_)
                throw IdlError(base.line, "deriving from " + base.text +
                                              " needs importlib(\"stdole2.tlb\") first");
            bool unknown = base.text == "IUnknown";
            t.impls.push_back(
                {addRef(stdole_, unknown ? kIidIUnknown : kIidIDispatch, base.text), 0});
            base_bytes = (unknown ? 3 : 7) * kPointerBytes;
            level = unknown ? 1 : 2;
        } else {
            auto it = known_.find(base.text);
            if (it == known_.end() || it->second.kind != Known::Interface)
                notImported(base, "unknown base interface '" + base.text + "'");
            t.impls.push_back({refOf(base.text, it->second), 0});
            base_bytes = it->second.vtableBytes;
            level = it->second.level + 1;
        }
        // Defined before its members, so that they may name it.
        std::size_t index = lib_.types.size();
        define(t.name, Known{Known::Interface, 0, t.guid, 0, level}, name.line);
        lib_.types.push_back(std::move(t));

        expect("{");
        std::vector<typelib::Function> funcs;
        std::map<std::string, std::int32_t> memids;
        while (!accept("}")) funcs.push_back(method(funcs, memids, level));
        accept(";");
        for (std::size_t i = 0; i < funcs.size(); ++i)
            funcs[i].vtableOffset = static_cast<std::uint16_t>(base_bytes + i * kPointerBytes);
        typelib::Type& defined = lib_.types[index];
        defined.vtableBytes = static_cast<std::uint16_t>(base_bytes + funcs.size() * kPointerBytes);
        defined.funcs = std::move(funcs);
        known_.at(defined.name).vtableBytes = defined.vtableBytes;
    }

    typelib::Function method(const std::vector<typelib::Function>& earlier,
                             std::map<std::string, std::int32_t>& memids, int level) {
        Attrs attrs = attributes();
        attrs.check(kMethodRules, "a method");
        typelib::Function f;
        int line = lex_.peek().line;
        f.result = type("the method's return type");
        Token name = expectIdentifier("the method's name");
        f.name = name.text;
        f.doc = text(attrs, "helpstring");
        f.helpContext = number(attrs, "helpcontext");
        f.flags = attrs.flags(kMethodRules);
        f.invkind = attrs.flags(kPropertyRules);
        if (f.invkind == 0) f.invkind = INVOKE_FUNC;
        if (f.invkind & (f.invkind - 1))
            throw IdlError(line, f.name + " has more than one property kind");
        for (const typelib::Function& e : earlier)
            if (e.name == f.name && e.invkind == f.invkind)
                throw IdlError(name.line, "'" + f.name + "' is declared twice");
        // Members without [id] are numbered as the platform's compilers do: the
        // interface's depth below IUnknown, then the member's place among the
        // interface's functions; the accessors of one property share the
        // first one's number, so the place of a later accessor goes unused.
        if (const Attr* id = attrs.find("id")) {
            std::optional<std::int64_t> v = ParseInteger(id->value);
            if (!v) throw IdlError(id->line, "[id(" + id->value + ")] is not a number");
            f.memid = static_cast<std::int32_t>(*v);
            memids.emplace(f.name, f.memid);
        } else if (auto it = memids.find(f.name); it != memids.end()) {
            f.memid = it->second;
        } else {
            f.memid = 0x60000000 + (level << 16) + static_cast<std::int32_t>(earlier.size());
            memids.emplace(f.name, f.memid);
        }

        expect("(");
        if (accept("void")) {
            expect(")");
        } else if (!accept(")")) {
            do f.params.push_back(param());
            while (accept(","));
            expect(")");
        }
        expect(";");
        for (std::size_t i = 0; i < f.params.size(); ++i)
            if ((f.params[i].flags & PARAMFLAG_FRETVAL) && i + 1 != f.params.size())
                throw IdlError(line, "[retval] must be the last parameter of " + f.name);
        if (f.invkind == INVOKE_PROPERTYGET && f.params.empty())
            throw IdlError(line, "property get " + f.name + " has no parameter");
        if ((f.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && f.params.empty())
            throw IdlError(line, "property put " + f.name + " has no parameter");
        return f;
    }

    typelib::Param param() {
        Attrs attrs = attributes();
        attrs.check(kParamRules, "a parameter");
        typelib::Param p;
        int line = lex_.peek().line;
        p.type = type("a parameter type");
        p.name = expectIdentifier("the parameter's name").text;
        bool out = attrs.has("out");
        p.flags = attrs.flags(kParamRules);
        if (!out) p.flags |= PARAMFLAG_FIN;
        if ((out || attrs.has("retval")) && lib_.typedescs[p.type].vt != VT_PTR)
            throw IdlError(line, "[out] parameter " + p.name + " is not a pointer");
        if (attrs.has("retval") && !out)
            throw IdlError(line, "[retval] parameter " + p.name + " is not [out]");
        if (const Attr* d = attrs.find("defaultvalue")) {
            std::optional<std::int64_t> v = ParseInteger(d->value);
            if (!v)
                throw IdlError(d->line, "[defaultvalue(" + d->value +
                                            ")]: only integer default values are supported");
            if (out) throw IdlError(d->line, "[out] parameter " + p.name + " has a default");
            std::uint16_t vt = lib_.typedescs[p.type].vt;
            p.defaultVt = vt == VT_VARIANT || vt == VT_USERDEFINED ? std::uint16_t{VT_I4} : vt;
            p.defaultValue = *v;
            p.flags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
        }
        return p;
    }

    // A type: a base type, an enumeration, an interface or SAFEARRAY(type),
    // then pointers; the index of its type description.
    std::uint32_t type(std::string_view wanted) {
        accept("const");
        Token word = expectIdentifier(wanted);
        if (word.text == "unsigned") {
            Token base = expectIdentifier("a type after unsigned");
            static const std::map<std::string, std::uint16_t, std::less<>> kUnsigned = {
                {"char", VT_UI1}, {"short", VT_UI2}, {"long", VT_UI4},
                {"int", VT_UINT}, {"hyper", VT_UI8}, {"__int64", VT_UI8}};
            auto it = kUnsigned.find(base.text);
            if (it == kUnsigned.end()) unexpected(base, "char, short, long, int or hyper");
            return pointers(desc(it->second, kNoIndex));
        }
        if (word.text == "SAFEARRAY") {
            expect("(");
            std::uint32_t element = type("an element type");
            expect(")");
            return pointers(desc(VT_SAFEARRAY, element));
        }
        if (auto it = kBaseTypes.find(word.text); it != kBaseTypes.end()) {
            std::uint16_t vt = it->second;
            if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
                // An interface pointer is the base type itself.
                if (!accept("*"))
                    throw IdlError(word.line, word.text + " is used through a pointer");
            }
            return pointers(desc(vt, kNoIndex));
        }
        auto it = known_.find(word.text);
        if (it == known_.end()) {
            if (forward_.contains(word.text))
                throw IdlError(word.line,
                               "interface '" + word.text + "' is used before it is defined");
            notImported(word, "unknown type '" + word.text + "'");
        }
        std::uint32_t user = desc(VT_USERDEFINED, refOf(word.text, it->second));
        if (it->second.kind == Known::Interface && lex_.peek().text != "*")
            throw IdlError(word.line, word.text + " is used through a pointer");
        return pointers(user);
    }
    std::uint32_t pointers(std::uint32_t index) {
        while (accept("*")) index = desc(VT_PTR, index);
        return index;
    }
    std::uint32_t desc(std::uint16_t vt, std::uint32_t inner) {
        typelib::TypeDesc d{vt, inner};
        for (std::uint32_t i = 0; i < lib_.typedescs.size(); ++i)
            if (lib_.typedescs[i] == d) return i;
        lib_.typedescs.push_back(d);
        return static_cast<std::uint32_t>(lib_.typedescs.size() - 1);
    }

    void coclass(const Attrs& attrs, int line) {
        attrs.check(kCoclassRules, "a coclass");
        typelib::Type t;
        t.kind = TKIND_COCLASS;
        t.name = expectIdentifier("the coclass's name").text;
        t.guid = guidOf(attrs, line, "coclass " + t.name);
        versionOf(attrs, t.major, t.minor);
        t.doc = text(attrs, "helpstring");
        t.helpContext = number(attrs, "helpcontext");
        t.flags = attrs.flags(kCoclassRules);
        if (!attrs.has("noncreatable")) t.flags |= TYPEFLAG_FCANCREATE;
        expect("{");
        while (!accept("}")) {
            Attrs item = attributes();
            item.check(kImplementedRules, "an implemented interface");
            expect("interface");
            Token name = expectIdentifier("an interface name");
            expect(";");
            auto it = known_.find(name.text);
            if (it == known_.end() || it->second.kind != Known::Interface)
                notImported(name, "unknown interface '" + name.text + "'");
            t.impls.push_back({refOf(name.text, it->second), item.flags(kImplementedRules)});
        }
        accept(";");
        if (t.impls.empty()) throw IdlError(line, "coclass " + t.name + " implements nothing");
        for (const typelib::Type& other : lib_.types)
            if (other.name == t.name) throw IdlError(line, "'" + t.name + "' is defined twice");
        lib_.types.push_back(std::move(t));
    }

    Lexer lex_;
    const ImportLoader& imports_;
    std::set<std::string, std::less<>>* active_;  // the IDL files being read, outermost first
    std::map<std::string, std::string, std::less<>> declaredIn_;  // name -> imported file
    typelib::Library lib_;
    std::map<std::string, Known, std::less<>> known_;
    std::set<std::string, std::less<>> forward_;
    std::uint32_t stdole_ = 0;
    int anonymous_ = 0;
};

}  // namespace

ImportLoader SearchDirectories(std::vector<std::filesystem::path> directories) {
    return [directories = std::move(directories)](
               const std::string& file) -> std::optional<std::vector<std::uint8_t>> {
        for (const std::filesystem::path& dir : directories) {
            std::ifstream in(dir / file, std::ios::binary);
            if (in)
                return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>());
        }
        return std::nullopt;
    };
}

typelib::Library Compile(std::string_view source, const ImportLoader& imports) {
    std::set<std::string, std::less<>> active;
    return Compiler(source, imports, active).run();
}

}  // namespace qf::idl
