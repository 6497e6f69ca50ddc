#include "instrument.h"

#include <charconv>
#include <cstring>

#include "component_access.h"
#include "failures.h"
#include "quillform/sessions.h"
#include "text_convert.h"

namespace qf::cli {

namespace {

VARIANT_BOOL variantBool(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

std::string withoutFinalLineFeed(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

unique_safearray newVector(VARTYPE vt, std::size_t n) {
    unique_safearray a(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(n)));
    if (!a) throw std::bad_alloc();
    return a;
}

std::optional<double> numberText(const std::string& text) {
    double d = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, d);
    if (ec != std::errc() || p != end) return std::nullopt;
    return d;
}

// The list's array (its VARTYPE in *vt): doubles for the number types (the component converts
// them), texts for BSTR, and for Any each value as a number where it is one.
unique_safearray listArray(const std::vector<std::string>& values, NumberType type,
                           VARTYPE* elementType) {
    if (type == NumberType_BSTR || type == NumberType_Any) {
        const VARTYPE vt = *elementType = type == NumberType_BSTR ? VT_BSTR : VT_VARIANT;
        unique_safearray a = newVector(vt, values.size());
        for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
            unique_variant element;
            const auto number = numberText(values[static_cast<std::size_t>(i)]);
            if (vt == VT_VARIANT && number) {
                element.vt = VT_R8;
                element.dblVal = *number;
            } else {
                element.vt = VT_BSTR;
                element.bstrVal = toBstr(values[static_cast<std::size_t>(i)]).release();
            }
            void* slot = vt == VT_VARIANT ? static_cast<void*>(element.get())
                                          : static_cast<void*>(element.bstrVal);
            checked([&] { return SafeArrayPutElement(a.get(), &i, slot); });
        }
        return a;
    }
    unique_safearray a = newVector(*elementType = VT_R8, values.size());
    void* data = nullptr;
    checked([&] { return SafeArrayAccessData(a.get(), &data); });
    auto* out = static_cast<double*>(data);
    for (const std::string& v : values) {
        const auto number = numberText(v);
        if (!number) {
            SafeArrayUnaccessData(a.get());
            throw usage_error("'" + v + "' is not a number (give --type BSTR to send texts)");
        }
        *out++ = *number;
    }
    SafeArrayUnaccessData(a.get());
    return a;
}

}  // namespace

Instrument::Instrument(const std::string& address, std::optional<long> timeoutMs,
                       ProgressBar* progress)
    : address_(address), progress_(progress) {
    const std::string options = timeoutMs ? "timeout=" + std::to_string(*timeoutMs) : "";
    checked([&] { return QfOpenSession(address.c_str(), options.c_str(), session_.put()); });
    io_ = createFormattedIO();
    const com_ptr<MessageResource> resource =
        progress ? CountingResource::wrap(session_, *progress) : session_;
    checked([&] { return io_->putref_IO(resource.get()); });
}

void Instrument::setTimeout(long milliseconds) {
    const com_ptr<SessionControl> control = controlOf(session_);
    if (!control) throw usage_error("this session has no time limit to set");
    checked([&] { return control->put_Timeout(static_cast<LONG>(milliseconds)); });
}

void Instrument::write(std::string_view command) {
    const unique_bstr text = toBstr(command);
    checked([&] { return io_->WriteString(text.get(), VARIANT_TRUE); });
}

std::string Instrument::read() {
    unique_bstr text;
    checked([&] { return io_->ReadString(text.put()); });
    return withoutFinalLineFeed(fromBstr(text.get()));
}

std::string Instrument::query(std::string_view command) {
    write(command);
    return read();
}

Value Instrument::queryNumber(std::string_view command) {
    write(command);
    unique_variant result;
    checked([&] { return io_->ReadNumber(NumberType_R8, VARIANT_TRUE, result.get()); });
    return valueOf(result);
}

std::unique_ptr<ValueArray> Instrument::queryList(std::string_view command, NumberType type,
                                                  std::string_view separators) {
    write(command);
    const unique_bstr separatorText = toBstr(separators);
    unique_variant result;
    checked([&] { return io_->ReadList(type, separatorText.get(), result.get()); });
    VARIANT v = result.release();
    return std::make_unique<ValueArray>(unique_safearray(v.parray));
}

std::unique_ptr<ValueArray> Instrument::queryBlock(std::string_view command, NumberType type,
                                                   bool bigEndian) {
    checked([&] { return io_->put_BigEndian(variantBool(bigEndian)); });
    write(command);
    unique_variant result;
    checked([&] { return io_->ReadIEEEBlock(type, VARIANT_TRUE, VARIANT_TRUE, result.get()); });
    if (progress_) progress_->finish();
    VARIANT v = result.release();
    return std::make_unique<ValueArray>(unique_safearray(v.parray));
}

void Instrument::writeList(std::string_view command, const std::vector<std::string>& values,
                           NumberType type, std::string_view separator) {
    unique_variant list;
    VARTYPE elementType = VT_EMPTY;
    list.parray = listArray(values, type, &elementType).release();
    list.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    if (!command.empty()) {
        const unique_bstr prefix = toBstr(std::string(command) + " ");
        checked([&] { return io_->WriteString(prefix.get(), VARIANT_FALSE); });
    }
    const unique_bstr separatorText = toBstr(separator);
    checked([&] { return io_->WriteList(list.get(), type, separatorText.get(), VARIANT_TRUE); });
}

void Instrument::writeBlock(std::string_view command, std::string_view data, NumberType type,
                            bool bigEndian) {
    const std::size_t size = blockElementSize(type);
    if (data.size() % size != 0)
        throw usage_error("the file's " + std::to_string(data.size()) +
                          " bytes are no whole number of " + std::to_string(size) +
                          "-byte elements");
    const auto vt = static_cast<VARTYPE>(type);  // a block type is its element's VARTYPE
    unique_variant block;
    block.parray = newVector(vt, data.size() / size).release();
    block.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    void* bytes = nullptr;
    checked([&] { return SafeArrayAccessData(block.parray, &bytes); });
    if (!data.empty()) std::memcpy(bytes, data.data(), data.size());
    SafeArrayUnaccessData(block.parray);

    checked([&] { return io_->put_BigEndian(variantBool(bigEndian)); });
    // The command, its space, "#9" and up to nine length digits go with the data.
    if (progress_) progress_->expect(command.size() + 12 + data.size());
    const unique_bstr commandText = toBstr(command);
    checked([&] { return io_->WriteIEEEBlock(commandText.get(), block, VARIANT_TRUE); });
    if (progress_) progress_->finish();
}

}  // namespace qf::cli
