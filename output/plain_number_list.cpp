#include "output/plain_number_list.h"

#include <cstring>
#include <iterator>

#include "errors/messages.h"
#include "output/list_element_error.h"
#include "output/number_text.h"
#include "quillform/oleauto.h"
#include "transport/message_streams.h"

namespace qf {

namespace {

// One element from `from` at in to `to` at out; false with hr when the
// platform's conversion refuses it.
using Convert = bool (*)(const std::byte* in, std::byte* out, HRESULT& hr);

template <class From, class To, HRESULT (*Platform)(From, To*)>
bool converted(const std::byte* in, std::byte* out, HRESULT& hr) {
    From value;
    std::memcpy(&value, in, sizeof value);
    To result;
    hr = Platform(value, &result);
    if (FAILED(hr)) return false;
    std::memcpy(out, &result, sizeof result);
    return true;
}

// A number's text from its bytes in the list's type.
using Text = char* (*)(char* out, const std::byte* in);

template <class T, char* (*Write)(char*, T)>
char* textOf(char* out, const std::byte* in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    return Write(out, value);
}

char* writeI2Text(char* out, SHORT value) noexcept {
    return writeIntegerText(out, value);
}

struct ListType {
    VARTYPE vt;
    std::size_t size;
    Text text;
    // From I2, I4, R4, R8 and UI1, in that order; null for the type itself.
    Convert from[5];
};

constexpr VARTYPE sources[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_UI1};

// clang-format off
constexpr ListType listTypes[] = {
    {VT_I2, sizeof(SHORT), textOf<SHORT, writeI2Text>,
     {nullptr,                               converted<LONG, SHORT, VarI2FromI4>,
      converted<FLOAT, SHORT, VarI2FromR4>,  converted<DOUBLE, SHORT, VarI2FromR8>,
      converted<BYTE, SHORT, VarI2FromUI1>}},
    {VT_I4, sizeof(LONG), textOf<LONG, writeIntegerText>,
     {converted<SHORT, LONG, VarI4FromI2>,   nullptr,
      converted<FLOAT, LONG, VarI4FromR4>,   converted<DOUBLE, LONG, VarI4FromR8>,
      converted<BYTE, LONG, VarI4FromUI1>}},
    {VT_R4, sizeof(FLOAT), textOf<FLOAT, writeR4Text>,
     {converted<SHORT, FLOAT, VarR4FromI2>,  converted<LONG, FLOAT, VarR4FromI4>,
      nullptr,                               converted<DOUBLE, FLOAT, VarR4FromR8>,
      converted<BYTE, FLOAT, VarR4FromUI1>}},
    {VT_R8, sizeof(DOUBLE), textOf<DOUBLE, writeR8Text>,
     {converted<SHORT, DOUBLE, VarR8FromI2>, converted<LONG, DOUBLE, VarR8FromI4>,
      converted<FLOAT, DOUBLE, VarR8FromR4>, nullptr,
      converted<BYTE, DOUBLE, VarR8FromUI1>}},
    {VT_UI1, sizeof(BYTE), textOf<BYTE, writeUnsignedText>,
     {converted<SHORT, BYTE, VarUI1FromI2>,  converted<LONG, BYTE, VarUI1FromI4>,
      converted<FLOAT, BYTE, VarUI1FromR4>,  converted<DOUBLE, BYTE, VarUI1FromR8>,
      nullptr}},
};
// clang-format on

const ListType* findListType(VARTYPE vt) noexcept {
    for (const ListType& row : listTypes)
        if (row.vt == vt) return &row;
    return nullptr;
}

int sourceIndex(VARTYPE vt) noexcept {
    for (int k = 0; k < static_cast<int>(std::size(sources)); ++k)
        if (sources[k] == vt) return k;
    return -1;
}

}  // namespace

bool PlainNumberList::takes(VARTYPE from, const NumberTypeTraits& to) noexcept {
    return to.precision != 0 && findListType(to.vt) && sourceIndex(from) >= 0;
}

PlainNumberList::PlainNumberList(VARTYPE from, const NumberTypeTraits& to, const std::byte* data,
                                 std::size_t count, LONG lower)
    : type_(to), count_(count) {
    const ListType& list = *findListType(to.vt);
    const Convert convert = list.from[sourceIndex(from)];
    values_.resize(count * list.size);
    if (!convert) {
        if (count) std::memcpy(values_.data(), data, values_.size());
        return;
    }
    const std::size_t fromSize = blockElementSize(from);
    for (std::size_t k = 0; k < count; ++k) {
        HRESULT hr = S_OK;
        if (!convert(data + k * fromSize, values_.data() + k * list.size, hr)) {
            // The array's own numbering, in the bounds' 32-bit arithmetic.
            const auto index = static_cast<LONG>(static_cast<ULONG>(lower) + static_cast<ULONG>(k));
            throw elementNotConverted(index, win32_hresult_error(msg::notCoerced, hr));
        }
    }
}

void PlainNumberList::writeTo(MessageOutputStream& stream, char separator) const {
    const ListType& list = *findListType(type_.vt);
    const std::byte* in = values_.data();
    for (std::size_t k = 0; k < count_; ++k, in += list.size) {
        const bool last = k + 1 == count_;
        stream.precision(type_.precision);
        stream.writeFormatted<numberTextCapacity + 1>([&](char* out) {
            char* end = list.text(out, in);
            if (!last) *end++ = separator;
            return end;
        });
        if (stream.rdstate()) raiseStoredError(stream);
    }
}

}  // namespace qf
