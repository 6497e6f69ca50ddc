// FormattedListWriter: loading a list from an array, and writing it into the
// output stream as one separated line.
#include <cstring>
#include <iterator>
#include <utility>

#include "errors/safearray_ops.h"
#include "errors/text_conversions.h"
#include "errors/variant_ops.h"
#include "errors/win32_error.h"
#include "output/formatted_list_writer.h"
#include "output/list_element_error.h"
#include "output/number_writer.h"
#include "transport/message_streams.h"

namespace qf {

namespace {

// How an element of an array is fetched into a VARIANT of its type: the types that
// own nothing are copied as bytes straight from the array's data; BSTRs, VARIANTs and
// interfaces are copied by the platform, which duplicates or counts what they own.
enum class Fetch { Bytes, Platform };

struct ElementFetch {
    VARTYPE vt;
    // What the array must hold per element for the fetch to stay inside it.
    ULONG size;
    Fetch how;
};

// clang-format off
constexpr ElementFetch elementFetches[] = {
    {VT_I2,       2,               Fetch::Bytes},
    {VT_I4,       4,               Fetch::Bytes},
    {VT_R4,       4,               Fetch::Bytes},
    {VT_R8,       8,               Fetch::Bytes},
    {VT_CY,       8,               Fetch::Bytes},
    {VT_DATE,     8,               Fetch::Bytes},
    {VT_BSTR,     sizeof(BSTR),    Fetch::Platform},
    {VT_DISPATCH, sizeof(void*),   Fetch::Platform},
    {VT_ERROR,    4,               Fetch::Bytes},
    {VT_BOOL,     2,               Fetch::Bytes},
    {VT_VARIANT,  sizeof(VARIANT), Fetch::Platform},
    {VT_UNKNOWN,  sizeof(void*),   Fetch::Platform},
    {VT_DECIMAL,  sizeof(DECIMAL), Fetch::Bytes},
    {VT_I1,       1,               Fetch::Bytes},
    {VT_UI1,      1,               Fetch::Bytes},
    {VT_UI2,      2,               Fetch::Bytes},
    {VT_UI4,      4,               Fetch::Bytes},
    {VT_I8,       8,               Fetch::Bytes},
    {VT_UI8,      8,               Fetch::Bytes},
    {VT_INT,      4,               Fetch::Bytes},
    {VT_UINT,     4,               Fetch::Bytes},
};
// clang-format on

const ElementFetch* findElementFetch(VARTYPE vt) noexcept {
    for (const ElementFetch& row : elementFetches) {
        if (row.vt == vt) return &row;
    }
    return nullptr;
}

// Where in a VARIANT an element of type vt lands: a VARIANT element is the whole
// VARIANT, a DECIMAL fills it from the start (its first word is where vt goes, set
// afterwards), every other value sits in the value field.
void* valueSlot(VARIANT& v, VARTYPE vt) noexcept {
    if (vt == VT_VARIANT) return &v;
    if (vt == VT_DECIMAL) return &v.decVal;
    return &v.llVal;
}

// One element's bytes, in copies of a size known here, so that none is a call.
void copyElementBytes(void* to, const std::byte* from, ULONG size) noexcept {
    switch (size) {
        case 1:
            std::memcpy(to, from, 1);
            break;
        case 2:
            std::memcpy(to, from, 2);
            break;
        case 4:
            std::memcpy(to, from, 4);
            break;
        case 8:
            std::memcpy(to, from, 8);
            break;
        default:
            std::memcpy(to, from, size);
            break;
    }
}

}  // namespace

void FormattedListWriter::fromArray(const VARIANT& array) {
    // The elements are read from a copy of the caller's VARIANT (a whole array
    // when it is held by value): the platform's refusal to copy it (a VARTYPE it
    // does not know, no memory for the copy) is the member's first failure
    // after its own checks, and stays so.
    unique_variant copy;
    variantCopyNew(&copy, &array);
    const VARTYPE elementType = copy.vt & ~(VT_ARRAY | VT_BYREF);
    SAFEARRAY* const elements = heldArray(copy);
    if (arrayDimensions(elements) > 1) raise(msg::multidimensional);
    const LONG lower = arrayLowerBound(elements, 1);
    const ULONG count = arrayElementCount(elements, 1);

    std::vector<unique_variant> loaded;
    if (count != 0) {
        const ElementFetch* fetch = findElementFetch(elementType);
        // A type that no VARIANT holds as an element value (a record) cannot be
        // fetched, and an array whose elements are not that type's size, or that
        // has no data for them, cannot be read as it claims.
        if (!fetch) throw win32_hresult_error(msg::badArray, DISP_E_BADVARTYPE);
        const ArrayElementsAccess data(elements, count, fetch->size);
        if (PlainNumberList::takes(elementType, type_)) {
            PlainNumberList numbers(elementType, type_, data.get(), count, lower);
            plainNumbers_.emplace(std::move(numbers));
            values_.clear();
            return;
        }
        const bool convert = elementType != type_.vt;

        loaded.resize(count);
        const std::byte* const bytes = data.get();
        for (std::size_t k = 0; k < loaded.size(); ++k) {
            VARIANT& element = loaded[k];
            // The array's own numbering, in the bounds' 32-bit arithmetic.
            LONG index = static_cast<LONG>(static_cast<ULONG>(lower) + static_cast<ULONG>(k));
            if (fetch->how == Fetch::Bytes) {
                copyElementBytes(valueSlot(element, elementType), bytes + k * fetch->size,
                                 fetch->size);
                element.vt = elementType;
            } else {
                arrayGetElement(elements, &index, valueSlot(element, elementType));
                if (elementType != VT_VARIANT) element.vt = elementType;
            }
            if (convert) {
                try {
                    coerceVariant(&element, &element, type_.vt);
                } catch (const win32_hresult_error& failure) {
                    throw elementNotConverted(index, failure);
                }
            }
        }
    }
    values_.swap(loaded);
    plainNumbers_.reset();
}

void FormattedListWriter::writeTo(MessageOutputStream& stream) const {
    if (plainNumbers_) return plainNumbers_->writeTo(stream, separator_);
    const bool numbers = type_.precision != 0;
    for (std::size_t p = 0; p < values_.size(); ++p) {
        const bool last = p + 1 == values_.size();
        if (numbers) {
            // The number and the separator after it in one write.
            stream.precision(type_.precision);
            stream.writeFormatted<numberTextCapacity + 1>([&](char* out) {
                char* end = writeNumberText(out, values_[p]);
                if (!last) *end++ = separator_;
                return end;
            });
            if (stream.rdstate()) raiseStoredError(stream);
            continue;
        }
        // Text: the element itself for NumberType_BSTR; for NumberType_Any the
        // platform's text for it.
        unique_variant converted;
        const VARIANT* element = &values_[p];
        if (type_.type == NumberType_Any) {
            coerceVariant(&converted, element, VT_BSTR);
            element = &converted;
        }
        if (const std::optional<std::string> narrow = toNarrow(element->bstrVal))
            stream.write(narrow->data(), static_cast<std::streamsize>(narrow->size()));
        if (stream.rdstate()) raiseStoredError(stream);
        if (!last) stream.put(separator_);
    }
}

}  // namespace qf
