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

// Platform may be stdcall (32-bit Windows), so its type is not spelled out.
template <class From, class To, auto Platform>
bool converted(const std::byte* in, std::byte* out, HRESULT& hr) {
    From value;
    std::memcpy(&value, in, sizeof value);
    To result;
    hr = Platform(value, &result);
    if (FAILED(hr)) return false;
    std::memcpy(out, &result, sizeof result);
    return true;
}

// Writes count numbers of type T from in, each followed by the separator but
// the last, as Text writes them.
using WriteAll = bool (*)(MessageOutputStream& stream, const std::byte* in, std::size_t count,
                          char separator);

template <class T, char* (*Text)(char*, T)>
bool writeAll(MessageOutputStream& stream, const std::byte* in, std::size_t count, char separator) {
    return stream.writeEachFormatted<numberTextCapacity + 1>(count, [&](char* out, std::size_t k) {
        T value;
        std::memcpy(&value, in + k * sizeof value, sizeof value);
        char* end = Text(out, value);
        if (k + 1 != count) *end++ = separator;
        return end;
    });
}

char* writeI2Text(char* out, SHORT value) noexcept {
    return writeIntegerText(out, value);
}

struct ListType {
    VARTYPE vt;
    std::size_t size;
    WriteAll write;
    // From I2, I4, R4, R8 and UI1, in that order; null for the type itself.
    Convert from[5];
};

constexpr VARTYPE sources[] = {VT_I2, VT_I4, VT_R4, VT_R8, VT_UI1};

// clang-format off
constexpr ListType listTypes[] = {
    {VT_I2, sizeof(SHORT), writeAll<SHORT, writeI2Text>,
     {nullptr,                               converted<LONG, SHORT, VarI2FromI4>,
      converted<FLOAT, SHORT, VarI2FromR4>,  converted<DOUBLE, SHORT, VarI2FromR8>,
      converted<BYTE, SHORT, VarI2FromUI1>}},
    {VT_I4, sizeof(LONG), writeAll<LONG, writeIntegerText>,
     {converted<SHORT, LONG, VarI4FromI2>,   nullptr,
      converted<FLOAT, LONG, VarI4FromR4>,   converted<DOUBLE, LONG, VarI4FromR8>,
      converted<BYTE, LONG, VarI4FromUI1>}},
    {VT_R4, sizeof(FLOAT), writeAll<FLOAT, writeR4Text>,
     {converted<SHORT, FLOAT, VarR4FromI2>,  converted<LONG, FLOAT, VarR4FromI4>,
      nullptr,                               converted<DOUBLE, FLOAT, VarR4FromR8>,
      converted<BYTE, FLOAT, VarR4FromUI1>}},
    {VT_R8, sizeof(DOUBLE), writeAll<DOUBLE, writeR8Text>,
     {converted<SHORT, DOUBLE, VarR8FromI2>, converted<LONG, DOUBLE, VarR8FromI4>,
      converted<FLOAT, DOUBLE, VarR8FromR4>, nullptr,
      converted<BYTE, DOUBLE, VarR8FromUI1>}},
    {VT_UI1, sizeof(BYTE), writeAll<BYTE, writeUnsignedText>,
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
    if (count_ == 0) return;
    stream.precision(type_.precision);
    if (!findListType(type_.vt)->write(stream, values_.data(), count_, separator))
        raiseStoredError(stream);
}

}  // namespace qf
