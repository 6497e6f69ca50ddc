// The members of FormattedIO that move text and manage the attachment and
// the buffers.
#include <string>

#include "component/formatted_io_object.h"
#include "errors/messages.h"
#include "errors/pointer_checks.h"
#include "errors/text_conversions.h"

namespace qf {

namespace {

// SetBufferSize masks.
constexpr LONG readBufferBit = QF_BUFFER_READ;
constexpr LONG writeBufferBit = QF_BUFFER_WRITE;

}  // namespace

HRESULT FormattedIOObject::get_IO(MessageResource** ppIO) {
    return guarded(ladder::ioGet, [&] {
        checkWritable(ppIO, interfaceBytes);
        // The answer is not looked at: a refusal leaves the result null.
        if (ioResource_)
            ioResource_->QueryInterface(IID_MessageResource, reinterpret_cast<void**>(ppIO));
    });
}

HRESULT FormattedIOObject::putref_IO(MessageResource* pIO) {
    return guarded(ladder::ioPut, [&] {
        if (!pIO) {
            ioResource_.reset();
            inputStream_.reset();
            outputStream_.reset();
            return;
        }
        checkReadable(pIO, interfaceBytes);
        ioResource_ = com_ptr<MessageResource>(pIO);
        auto readBuffer =
            std::make_unique<MessageStreamBuffer>(ioResource_, initialReadSize_, initialWriteSize_);
        auto writeBuffer =
            std::make_unique<MessageStreamBuffer>(ioResource_, initialReadSize_, initialWriteSize_);
        auto input = std::make_unique<MessageInputStream>(std::move(readBuffer));
        auto output = std::make_unique<MessageOutputStream>(std::move(writeBuffer));
        // The old buffers finish their work on the resource they hold as they go.
        inputStream_ = std::move(input);
        outputStream_ = std::move(output);
    });
}

HRESULT FormattedIOObject::get_BigEndian(VARIANT_BOOL* pVal) {
    return guarded(ladder::bigEndianGet, [&] {
        checkWritable(pVal, variantBoolBytes);
        *pVal = bigEndian_;
    });
}

HRESULT FormattedIOObject::put_BigEndian(VARIANT_BOOL newVal) {
    return guarded(ladder::bigEndianPut, [&] { bigEndian_ = newVal; });
}

HRESULT FormattedIOObject::WriteString(BSTR data, VARIANT_BOOL flushAndEnd) {
    return guarded(ladder::writeString, [&] {
        checkReadable(data, bstrTextBytes);
        BstrText text(data);
        requireAttached();
        const std::string& bytes = *text.narrow();
        outputStream_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        finishWrite(flushAndEnd);
    });
}

HRESULT FormattedIOObject::ReadString(BSTR* pbstrResult) {
    return guarded(ladder::readString, [&] {
        checkWritable(pbstrResult, interfaceBytes);
        requireAttached();
        std::string response;
        // The response grows by the initial read size at a time.
        const std::size_t step = static_cast<std::size_t>(initialReadSize_);
        for (;;) {
            if (response.size() % step == 0) response.reserve(response.size() + step + 1);
            const auto c = inputStream_->get();
            if (c == std::char_traits<char>::eof() || !inputStream_->good()) break;
            response.push_back(static_cast<char>(c));
        }
        if (inputStream_->bad() || !inputStream_->eof()) raiseStoredError(*inputStream_);
        inputStream_->clear();
        *pbstrResult = toWide(response.data(), response.size()).release();
    });
}

HRESULT FormattedIOObject::FlushWrite(VARIANT_BOOL sendEnd) {
    return guarded(ladder::flushWrite, [&] {
        requireAttached();
        if (sendEnd)
            outputStream_->sendWithEnd();
        else
            outputStream_->sendWithoutEnd();
        if (outputStream_->bad()) raiseStoredError(*outputStream_);
        outputStream_->clear();
    });
}

HRESULT FormattedIOObject::FlushRead() {
    return guarded(ladder::flushRead, [&] {
        requireAttached();
        inputStream_->discard();
        if (inputStream_->bad()) raiseStoredError(*inputStream_);
        inputStream_->clear();
    });
}

HRESULT FormattedIOObject::SetBufferSize(LONG mask, LONG size) {
    return guarded(ladder::setBufferSize, [&]() -> HRESULT {
        requireAttached();
        if (size <= 0) raise(msg::bufferSizeNotPositive);
        if (mask & readBufferBit) {
            inputStream_->resize(size);
            if (inputStream_->bad()) raiseStoredError(*inputStream_);
            inputStream_->clear();
        }
        if (mask & writeBufferBit) {
            outputStream_->resize(size);
            if (outputStream_->bad()) raiseStoredError(*outputStream_);
            outputStream_->clear();
        }
        if (!(mask & (readBufferBit | writeBufferBit))) return E_INVALIDARG;
        return S_OK;
    });
}

}  // namespace qf
