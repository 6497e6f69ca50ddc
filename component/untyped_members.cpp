// The members of FormattedIO that move text and manage the attachment and
// the buffers.
#include <string>

#include "component/formatted_io_object.h"
#include "errors/messages.h"
#include "errors/pointer_checks.h"
#include "errors/text_conversions.h"

namespace {

// SetBufferSize masks.
constexpr LONG kReadBufferBit = QF_BUFFER_READ;
constexpr LONG kWriteBufferBit = QF_BUFFER_WRITE;

}  // namespace

HRESULT FormattedIOObject::get_IO(MessageResource** ppIO) {
    return Guarded(ladder::IOGet, [&] {
        CheckWritable(ppIO, kInterfaceBytes);
        // The answer is not looked at: a refusal leaves the result null.
        if (ioResource)
            ioResource->QueryInterface(IID_MessageResource, reinterpret_cast<void**>(ppIO));
    });
}

HRESULT FormattedIOObject::putref_IO(MessageResource* pIO) {
    return Guarded(ladder::IOPut, [&] {
        if (!pIO) {
            ioResource.reset();
            inputStream.reset();
            outputStream.reset();
            return;
        }
        CheckReadable(pIO, kInterfaceBytes);
        ioResource = qf::com_ptr<MessageResource>(pIO);
        auto readBuffer =
            std::make_unique<MessageStreamBuffer>(ioResource, readBufferSize, writeBufferSize);
        auto writeBuffer =
            std::make_unique<MessageStreamBuffer>(ioResource, readBufferSize, writeBufferSize);
        auto input = std::make_unique<MessageInputStream>(std::move(readBuffer));
        auto output = std::make_unique<MessageOutputStream>(std::move(writeBuffer));
        // The old buffers finish their work on the resource they hold as they go.
        inputStream = std::move(input);
        outputStream = std::move(output);
    });
}

HRESULT FormattedIOObject::get_BigEndian(VARIANT_BOOL* pVal) {
    return Guarded(ladder::BigEndianGet, [&] {
        CheckWritable(pVal, kVariantBoolBytes);
        *pVal = bigEndian;
    });
}

HRESULT FormattedIOObject::put_BigEndian(VARIANT_BOOL newVal) {
    return Guarded(ladder::BigEndianPut, [&] { bigEndian = newVal; });
}

HRESULT FormattedIOObject::WriteString(BSTR data, VARIANT_BOOL flushAndEnd) {
    return Guarded(ladder::WriteString, [&] {
        CheckReadable(data, kBstrTextBytes);
        BstrText text(data);
        RequireAttached();
        const std::string& bytes = *text.narrow();
        outputStream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FinishWrite(flushAndEnd);
    });
}

HRESULT FormattedIOObject::ReadString(BSTR* pbstrResult) {
    return Guarded(ladder::ReadString, [&] {
        CheckWritable(pbstrResult, kInterfaceBytes);
        RequireAttached();
        std::string response;
        const std::size_t step = static_cast<std::size_t>(readBufferSize);
        for (;;) {
            if (response.size() % step == 0) response.reserve(response.size() + step + 1);
            const auto c = inputStream->get();
            if (c == std::char_traits<char>::eof() || !inputStream->good()) break;
            response.push_back(static_cast<char>(c));
        }
        if (inputStream->bad() || !inputStream->eof()) RaiseStoredError(*inputStream);
        inputStream->clear();
        *pbstrResult = ToWide(response.data(), response.size()).release();
    });
}

HRESULT FormattedIOObject::FlushWrite(VARIANT_BOOL sendEnd) {
    return Guarded(ladder::FlushWrite, [&] {
        RequireAttached();
        if (sendEnd)
            outputStream->SendWithEnd();
        else
            outputStream->SendWithoutEnd();
        if (outputStream->bad()) RaiseStoredError(*outputStream);
        outputStream->clear();
    });
}

HRESULT FormattedIOObject::FlushRead() {
    return Guarded(ladder::FlushRead, [&] {
        RequireAttached();
        inputStream->Discard();
        if (inputStream->bad()) RaiseStoredError(*inputStream);
        inputStream->clear();
    });
}

HRESULT FormattedIOObject::SetBufferSize(LONG mask, LONG size) {
    return Guarded(ladder::SetBufferSize, [&]() -> HRESULT {
        RequireAttached();
        if (size <= 0) Raise(msg::BufferSizeNotPositive);
        if (mask & kReadBufferBit) {
            inputStream->Resize(size);
            if (inputStream->bad()) RaiseStoredError(*inputStream);
            inputStream->clear();
        }
        if (mask & kWriteBufferBit) {
            outputStream->Resize(size);
            if (outputStream->bad()) RaiseStoredError(*outputStream);
            outputStream->clear();
        }
        if (!(mask & (kReadBufferBit | kWriteBufferBit))) return E_INVALIDARG;
        return S_OK;
    });
}
