// A one-dimensional SAFEARRAY with lower bound 0 built element by element, as
// the list readers collect their items: it grows as they arrive, and numbers
// sit side by side in their element type, without a VARIANT each. Texts and
// VT_VARIANT elements are owned by the array from the moment they are added,
// so a parse that fails part-way frees them with it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "errors/safearray_ops.h"
#include "quillform/holders.h"

namespace qf {

class ArrayBuilder {
  public:
    // vt: VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR or VT_VARIANT.
    explicit ArrayBuilder(VARTYPE vt);
    ArrayBuilder(const ArrayBuilder&) = delete;
    ArrayBuilder& operator=(const ArrayBuilder&) = delete;

    VARTYPE elementType() const noexcept { return vt_; }
    std::size_t size() const noexcept { return count_; }

    // Appends value as the next element. A value of another type is first
    // converted in place with the coercion every NumberType request uses
    // (coerceVariant: locale 1033, no flags; message 2008 when it fails). A
    // VT_VARIANT or VT_BSTR element takes value's content over and leaves it
    // VT_EMPTY.
    void add(VARIANT& value) {
        if (vt_ != VT_VARIANT && value.vt != vt_) convert(value);
        if (count_ == capacity_) grow();
        std::byte* slot = data_ + count_ * elementSize_;
        if (vt_ == VT_VARIANT) {
            std::memcpy(slot, &value, sizeof(VARIANT));
            VariantInit(&value);
        } else {
            // Every member of the value union starts at its first byte.
            static_assert(std::endian::native == std::endian::little);
            std::memcpy(slot, &value.llVal, elementSize_);
            if (vt_ == VT_BSTR) VariantInit(&value);
        }
        ++count_;
    }
    // Append a number as VariantChangeTypeEx converts a VT_I4 or VT_R8 value
    // to the element type (locale 1033, no flags: the same rounding and
    // overflow, message 2008 when it fails), straight into the array. For
    // VT_VARIANT elements the number is kept as VT_I4 or VT_R8.
    // A number of the element type's own is stored as it is.
    void addInteger(std::int32_t value) {
        if (vt_ == VT_I4 && count_ != capacity_) return store(value);
        if (!numbers_) return addThroughVariant({.vt = VT_I4, .lVal = value});
        const NumberSlot converted = numbers_->integer(value);
        append(&converted);
    }
    void addReal(double value) {
        if (vt_ == VT_R8 && count_ != capacity_) return store(value);
        if (!numbers_) return addThroughVariant({.vt = VT_R8, .dblVal = value});
        const NumberSlot converted = numbers_->real(value);
        append(&converted);
    }
    // For VT_R8 elements, whose numbers are their doubles as they stand
    // (addInteger's conversion is exact): the free elements of the array,
    // for numbers stored straight; empty for every other type and when the
    // array is full. tookNumbers(n) appends the first n of them. The room is
    // good until the next add.
    std::span<double> numberRoom() noexcept {
        if (vt_ != VT_R8) return {};
        return {reinterpret_cast<double*>(data_) + count_, capacity_ - count_};
    }
    void tookNumbers(std::size_t n) noexcept { count_ += n; }
    // Appends a text element (VT_BSTR); the array owns it from now on.
    void addText(unique_bstr text);

    // An element converted, in its first elementSize bytes.
    struct NumberSlot {
        alignas(VARIANT) std::byte bytes[sizeof(VARIANT)];
    };
    // How a number becomes an element of one type.
    struct NumberConversion {
        VARTYPE vt;
        NumberSlot (*integer)(std::int32_t);
        NumberSlot (*real)(double);
    };

    // The elements as a VT_ARRAY VARIANT in result, which holds nothing before;
    // the array is handed over and the builder is empty afterwards.
    void toArray(VARIANT* result);

  private:
    void convert(VARIANT& value);
    void grow();
    template <class T>
    void store(T value) {
        std::memcpy(data_ + count_ * sizeof value, &value, sizeof value);
        ++count_;
    }
    void append(const NumberSlot* converted) {
        if (count_ == capacity_) grow();
        std::memcpy(data_ + count_ * elementSize_, converted, elementSize_);
        ++count_;
    }
    struct PlainNumber {
        VARTYPE vt;
        LONG lVal = 0;
        double dblVal = 0.0;
    };
    void addThroughVariant(PlainNumber number);

    VARTYPE vt_;
    std::size_t elementSize_;
    // The element type's conversions of numbers; null for VT_BSTR.
    const NumberConversion* numbers_;
    unique_safearray array_;
    // The array's data, accessed from the first growth until the hand-over.
    std::optional<ArrayDataAccess> access_;
    std::byte* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace qf
