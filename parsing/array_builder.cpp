#include "parsing/array_builder.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "errors/messages.h"
#include "errors/variant_ops.h"
#include "errors/win32_error.h"

namespace qf {

namespace {

// Elements of the first growth; each later one doubles.
constexpr std::size_t firstCapacity = 64;
// Item numbers in messages are 32-bit, so a list stops short of that.
constexpr std::size_t maxElements = INT_MAX - 1;

using NumberSlot = ArrayBuilder::NumberSlot;

template <class T>
NumberSlot slotOf(const T& value) {
    NumberSlot slot;
    std::memcpy(slot.bytes, &value, sizeof value);
    return slot;
}

// The platform's conversion between the two types, which VariantChangeTypeEx
// applies to a VARIANT of the source type; its failure is the coercion's.
// Integer rows take the table's int32_t, which is not LONG on Windows, and
// Convert may be stdcall (32-bit Windows).
template <class From, class To, auto Convert>
NumberSlot converted(std::conditional_t<std::is_integral_v<From>, std::int32_t, From> value) {
    To out;
    const HRESULT hr = Convert(value, &out);
    if (FAILED(hr)) throw win32_hresult_error(msg::notCoerced, hr);
    return slotOf(out);
}

template <class T>
NumberSlot same(T value) {
    return slotOf(value);
}

NumberSlot integerVariant(std::int32_t value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return slotOf(v);
}

NumberSlot realVariant(double value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = value;
    return slotOf(v);
}

// I4 to R8 is exact, and each type to itself is the value.
// clang-format off
constexpr ArrayBuilder::NumberConversion numberConversions[] = {
    // vt          integer                                     real
    {VT_UI1,     converted<LONG, BYTE, VarUI1FromI4>,         converted<DOUBLE, BYTE, VarUI1FromR8>},
    {VT_I2,      converted<LONG, SHORT, VarI2FromI4>,         converted<DOUBLE, SHORT, VarI2FromR8>},
    {VT_I4,      same<std::int32_t>,                          converted<DOUBLE, LONG, VarI4FromR8>},
    {VT_R4,      converted<LONG, FLOAT, VarR4FromI4>,         converted<DOUBLE, FLOAT, VarR4FromR8>},
    {VT_R8,      [](std::int32_t v) { return slotOf(static_cast<double>(v)); }, same<double>},
    {VT_VARIANT, integerVariant,                              realVariant},
};
// clang-format on

const ArrayBuilder::NumberConversion* findNumberConversion(VARTYPE vt) {
    for (const auto& row : numberConversions)
        if (row.vt == vt) return &row;
    return nullptr;
}

}  // namespace

ArrayBuilder::ArrayBuilder(VARTYPE vt)
    : vt_(vt),
      elementSize_(vt == VT_VARIANT ? sizeof(VARIANT) : 0),
      numbers_(findNumberConversion(vt)) {
    switch (vt) {
        case VT_UI1:
            elementSize_ = sizeof(BYTE);
            break;
        case VT_I2:
            elementSize_ = sizeof(SHORT);
            break;
        case VT_I4:
            elementSize_ = sizeof(LONG);
            break;
        case VT_R4:
            elementSize_ = sizeof(FLOAT);
            break;
        case VT_R8:
            elementSize_ = sizeof(DOUBLE);
            break;
        case VT_BSTR:
            elementSize_ = sizeof(BSTR);
            break;
        default:
            break;
    }
}

void ArrayBuilder::convert(VARIANT& value) {
    coerceVariant(&value, &value, vt_);
}

// The array's data cannot move while it is accessed, so the access is let go
// for the growth and taken again.
void ArrayBuilder::grow() {
    if (capacity_ >= maxElements) throw win32_hresult_error(msg::noMemory, E_OUTOFMEMORY);
    const std::size_t capacity = std::min(std::max(capacity_ * 2, firstCapacity), maxElements);
    SAFEARRAYBOUND bound{static_cast<ULONG>(capacity), 0};
    access_.reset();
    data_ = nullptr;
    if (!array_)
        array_ = arrayCreate(vt_, 1, &bound);
    else
        arrayRedim(array_.get(), &bound);
    capacity_ = capacity;
    access_.emplace(array_.get());
    data_ = static_cast<std::byte*>(access_->get());
}

// A number for an element type without a conversion of its own (VT_BSTR)
// takes the general coercion.
void ArrayBuilder::addThroughVariant(PlainNumber number) {
    unique_variant v;
    v.get()->vt = number.vt;
    if (number.vt == VT_R8)
        v.get()->dblVal = number.dblVal;
    else
        v.get()->lVal = number.lVal;
    add(*v.get());
}

void ArrayBuilder::addText(unique_bstr text) {
    if (count_ == capacity_) grow();
    BSTR s = text.release();
    std::memcpy(data_ + count_ * elementSize_, &s, sizeof s);
    ++count_;
}

void ArrayBuilder::toArray(VARIANT* result) {
    access_.reset();
    data_ = nullptr;
    SAFEARRAYBOUND bound{static_cast<ULONG>(count_), 0};
    if (!array_)
        array_ = arrayCreate(vt_, 1, &bound);
    else if (count_ != capacity_)
        arrayRedim(array_.get(), &bound);
    count_ = capacity_ = 0;
    result->vt = static_cast<VARTYPE>(VT_ARRAY | vt_);
    result->parray = array_.release();
}

}  // namespace qf
