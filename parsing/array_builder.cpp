#include "parsing/array_builder.h"

#include <algorithm>
#include <climits>

#include "errors/messages.h"
#include "errors/variant_ops.h"
#include "errors/win32_error.h"

namespace qf {

namespace {

// Elements of the first growth; each later one doubles.
constexpr std::size_t firstCapacity = 64;
// Item numbers in messages are 32-bit, so a list stops short of that.
constexpr std::size_t maxElements = INT_MAX - 1;

}  // namespace

ArrayBuilder::ArrayBuilder(VARTYPE vt)
    : vt_(vt), elementSize_(vt == VT_VARIANT ? sizeof(VARIANT) : 0) {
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
