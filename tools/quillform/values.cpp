#include "values.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "failures.h"
#include "text_convert.h"

namespace qf::cli {

Value valueOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2:
            return std::int64_t{v.iVal};
        case VT_I4:
            return std::int64_t{v.lVal};
        case VT_UI1:
            return std::int64_t{v.bVal};
        case VT_R4:
            return v.fltVal;
        case VT_R8:
            return v.dblVal;
        case VT_BSTR:
            return fromBstr(v.bstrVal);
        default:
            break;
    }
    unique_variant text;
    checked([&] { return VariantChangeType(text.get(), &v, 0, VT_BSTR); });
    return fromBstr(text.bstrVal);
}

double numberOf(const Value& v) {
    struct {
        double operator()(std::int64_t n) const { return static_cast<double>(n); }
        double operator()(float f) const { return f; }
        double operator()(double d) const { return d; }
        double operator()(const std::string& s) const {
            char* end = nullptr;
            const double d = std::strtod(s.c_str(), &end);
            return end != s.c_str() ? d : std::numeric_limits<double>::quiet_NaN();
        }
    } visit;
    return std::visit(visit, v);
}

ValueArray::ValueArray(unique_safearray array) : array_(std::move(array)) {
    SAFEARRAY* a = array_.get();
    if (!a || SafeArrayGetDim(a) != 1) throw std::logic_error("a result that is no vector");
    checked([&] { return SafeArrayGetVartype(a, &type_); });
    LONG lower = 0, upper = -1;
    checked([&] { return SafeArrayGetLBound(a, 1, &lower); });
    checked([&] { return SafeArrayGetUBound(a, 1, &upper); });
    count_ = upper >= lower ? static_cast<std::size_t>(std::int64_t{upper} - lower + 1) : 0;
    elementSize_ = SafeArrayGetElemsize(a);
    void* data = nullptr;
    checked([&] { return SafeArrayAccessData(a, &data); });
    data_ = static_cast<const std::byte*>(data);
}

ValueArray::~ValueArray() {
    if (data_) SafeArrayUnaccessData(array_.get());
}

Value ValueArray::at(std::size_t i) const {
    const std::byte* p = data_ + i * elementSize_;
    // Plain elements are copied out as they lie; the others go through a VARIANT.
    VARIANT v;
    VariantInit(&v);
    switch (type_) {
        case VT_VARIANT:
            return valueOf(*reinterpret_cast<const VARIANT*>(p));
        case VT_BSTR:
            return fromBstr(*reinterpret_cast<BSTR const*>(p));
        default:
            v.vt = type_;
            std::memcpy(&v.bVal, p, elementSize_);
            return valueOf(v);
    }
}

double ValueArray::number(std::size_t i) const {
    const std::byte* p = data_ + i * elementSize_;
    auto load = [p](auto zero) {
        std::memcpy(&zero, p, sizeof zero);
        return static_cast<double>(zero);
    };
    switch (type_) {
        case VT_UI1:
            return load(std::uint8_t{});
        case VT_I2:
            return load(std::int16_t{});
        case VT_I4:
            return load(std::int32_t{});
        case VT_R4:
            return load(float{});
        case VT_R8:
            return load(double{});
        default:
            return numberOf(at(i));
    }
}

std::string_view ValueArray::bytes() const noexcept {
    return {reinterpret_cast<const char*>(data_), count_ * elementSize_};
}

const std::vector<NumberTypeName>& numberTypeNames() {
    static const std::vector<NumberTypeName> names = {
        {"UI1", NumberType_UI1, true, 1},  {"I2", NumberType_I2, true, 2},
        {"I4", NumberType_I4, true, 4},    {"R4", NumberType_R4, true, 4},
        {"R8", NumberType_R8, true, 8},    {"BSTR", NumberType_BSTR, false, 0},
        {"Any", NumberType_Any, false, 0},
    };
    return names;
}

std::string_view nameOf(NumberType type) {
    for (const auto& n : numberTypeNames())
        if (n.type == type) return n.name;
    return "?";
}

std::size_t blockElementSize(NumberType type) {
    for (const auto& n : numberTypeNames())
        if (n.type == type && n.size) return n.size;
    return 1;
}

}  // namespace qf::cli
