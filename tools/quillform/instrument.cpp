#include "instrument.h"

#include <charconv>
#include <cstring>

#include "component_access.h"
#include "failures.h"
#include "quillform/sessions.h"
#include "text_convert.h"

namespace qf::cli {

namespace {

VARIANT_BOOL Bool(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

std::string WithoutFinalLineFeed(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

unique_safearray NewVector(VARTYPE vt, std::size_t n) {
    unique_safearray a(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(n)));
    if (!a) throw std::bad_alloc();
    return a;
}

std::optional<double> NumberText(const std::string& text) {
    double d = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, d);
    if (ec != std::errc() || p != end) return std::nullopt;
    return d;
}

// The list's array (its VARTYPE in *vt): doubles for the number types (the component converts
// them), texts for BSTR, and for Any each value as a number where it is one.
unique_safearray ListArray(const std::vector<std::string>& values, NumberType type,
                           VARTYPE* elementType) {
    if (type == NumberType_BSTR || type == NumberType_Any) {
        const VARTYPE vt = *elementType = type == NumberType_BSTR ? VT_BSTR : VT_VARIANT;
        unique_safearray a = NewVector(vt, values.size());
        for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
            unique_variant element;
            const auto number = NumberText(values[static_cast<std::size_t>(i)]);
            if (vt == VT_VARIANT && number) {
                element.vt = VT_R8;
                element.dblVal = *number;
            } else {
                element.vt = VT_BSTR;
                element.bstrVal = ToBstr(values[static_cast<std::size_t>(i)]).release();
            }
            void* slot = vt == VT_VARIANT ? static_cast<void*>(element.get())
                                          : static_cast<void*>(element.bstrVal);
            Checked([&] { return SafeArrayPutElement(a.get(), &i, slot); });
        }
        return a;
    }
    unique_safearray a = NewVector(*elementType = VT_R8, values.size());
    void* data = nullptr;
    Checked([&] { return SafeArrayAccessData(a.get(), &data); });
    auto* out = static_cast<double*>(data);
    for (const std::string& v : values) {
        const auto number = NumberText(v);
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
    Checked([&] { return QfOpenSession(address.c_str(), options.c_str(), session_.put()); });
    io_ = CreateFormattedIO();
    const com_ptr<MessageResource> resource =
        progress ? CountingResource::Wrap(session_, *progress) : session_;
    Checked([&] { return io_->putref_IO(resource.get()); });
}

void Instrument::SetTimeout(long milliseconds) {
    const com_ptr<SessionControl> control = ControlOf(session_);
    if (!control) throw usage_error("this session has no time limit to set");
    Checked([&] { return control->put_Timeout(static_cast<LONG>(milliseconds)); });
}

void Instrument::Write(std::string_view command) {
    const unique_bstr text = ToBstr(command);
    Checked([&] { return io_->WriteString(text.get(), VARIANT_TRUE); });
}

std::string Instrument::Read() {
    unique_bstr text;
    Checked([&] { return io_->ReadString(text.put()); });
    return WithoutFinalLineFeed(FromBstr(text.get()));
}

std::string Instrument::Query(std::string_view command) {
    Write(command);
    return Read();
}

Value Instrument::QueryNumber(std::string_view command) {
    Write(command);
    unique_variant result;
    Checked([&] { return io_->ReadNumber(NumberType_R8, VARIANT_TRUE, result.get()); });
    return ValueOf(result);
}

std::unique_ptr<ValueArray> Instrument::QueryList(std::string_view command, NumberType type,
                                                  std::string_view separators) {
    Write(command);
    const unique_bstr separatorText = ToBstr(separators);
    unique_variant result;
    Checked([&] { return io_->ReadList(type, separatorText.get(), result.get()); });
    VARIANT v = result.release();
    return std::make_unique<ValueArray>(unique_safearray(v.parray));
}

std::unique_ptr<ValueArray> Instrument::QueryBlock(std::string_view command, NumberType type,
                                                   bool bigEndian) {
    Checked([&] { return io_->put_BigEndian(Bool(bigEndian)); });
    Write(command);
    unique_variant result;
    Checked([&] { return io_->ReadIEEEBlock(type, VARIANT_TRUE, VARIANT_TRUE, result.get()); });
    if (progress_) progress_->Finish();
    VARIANT v = result.release();
    return std::make_unique<ValueArray>(unique_safearray(v.parray));
}

void Instrument::WriteList(std::string_view command, const std::vector<std::string>& values,
                           NumberType type, std::string_view separator) {
    unique_variant list;
    VARTYPE elementType = VT_EMPTY;
    list.parray = ListArray(values, type, &elementType).release();
    list.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    if (!command.empty()) {
        const unique_bstr prefix = ToBstr(std::string(command) + " ");
        Checked([&] { return io_->WriteString(prefix.get(), VARIANT_FALSE); });
    }
    const unique_bstr separatorText = ToBstr(separator);
    Checked([&] { return io_->WriteList(list.get(), type, separatorText.get(), VARIANT_TRUE); });
}

void Instrument::WriteBlock(std::string_view command, std::string_view data, NumberType type,
                            bool bigEndian) {
    const std::size_t size = BlockElementSize(type);
    if (data.size() % size != 0)
        throw usage_error("the file's " + std::to_string(data.size()) +
                          " bytes are no whole number of " + std::to_string(size) +
                          "-byte elements");
    const auto vt = static_cast<VARTYPE>(type);  // a block type is its element's VARTYPE
    unique_variant block;
    block.parray = NewVector(vt, data.size() / size).release();
    block.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    void* bytes = nullptr;
    Checked([&] { return SafeArrayAccessData(block.parray, &bytes); });
    if (!data.empty()) std::memcpy(bytes, data.data(), data.size());
    SafeArrayUnaccessData(block.parray);

    Checked([&] { return io_->put_BigEndian(Bool(bigEndian)); });
    // The command, its space, "#9" and up to nine length digits go with the data.
    if (progress_) progress_->Expect(command.size() + 12 + data.size());
    const unique_bstr commandText = ToBstr(command);
    Checked([&] { return io_->WriteIEEEBlock(commandText.get(), block, VARIANT_TRUE); });
    if (progress_) progress_->Finish();
}

}  // namespace qf::cli
