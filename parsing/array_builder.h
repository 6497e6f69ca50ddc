// A one-dimensional SAFEARRAY with lower bound 0 built element by element, as
// the list readers collect their items: it grows as they arrive, and numbers
// sit side by side in their element type, without a VARIANT each. Texts and
// VT_VARIANT elements are owned by the array from the moment they are added,
// so a parse that fails part-way frees them with it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>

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
    // Appends a text element (VT_BSTR); the array owns it from now on.
    void addText(unique_bstr text);

    // The elements as a VT_ARRAY VARIANT in result, which holds nothing before;
    // the array is handed over and the builder is empty afterwards.
    void toArray(VARIANT* result);

  private:
    void convert(VARIANT& value);
    void grow();

    VARTYPE vt_;
    std::size_t elementSize_;
    unique_safearray array_;
    // The array's data, accessed from the first growth until the hand-over.
    std::optional<ArrayDataAccess> access_;
    std::byte* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace qf
