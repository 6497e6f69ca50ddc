// An in-memory message resource for the read benchmarks, and a formatted I/O
// object attached to it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "component/formatted_io_object.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/message_resource_base.h"

namespace qf::bench {

// A resource that hands out one prepared response, `count` bytes per Read,
// with status "more follows" until its last bytes, which end with END.
class PreparedResource final : public MessageResourceBase {
  public:
    explicit PreparedResource(std::string response) : response_(std::move(response)) {}
    void Rewind() { at_ = 0; }
    bool Done() const { return at_ == response_.size(); }

    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* status) override {
        *status = Done() ? QF_STATUS_END : QF_STATUS_MAX_COUNT_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* v) override {
        *v = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** out) override {
        const std::size_t n = Take(count);
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
        if (!bytes) return E_OUTOFMEMORY;
        void* data = nullptr;
        SafeArrayAccessData(bytes, &data);
        std::memcpy(data, response_.data() + at_ - n, n);
        SafeArrayUnaccessData(bytes);
        *out = bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* out) override {
        Take(count);
        *out = SysAllocString(u"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY**, LONG count, LONG* written) override {
        *written = count;
        return S_OK;
    }

  private:
    std::size_t Take(LONG count) {
        const std::size_t n = std::min(static_cast<std::size_t>(count), response_.size() - at_);
        at_ += n;
        return n;
    }

    std::string response_;
    std::size_t at_ = 0;
};

inline com_ptr<PreparedResource> Prepared(std::string response) {
    return com_ptr<PreparedResource>::attach(new PreparedResource(std::move(response)));
}

inline com_ptr<FormattedIO> Attached(PreparedResource* resource, LONG readSize) {
    com_ptr<FormattedIO> io;
    FormattedIOObject::create(nullptr, IID_FormattedIO, io.put_void());
    io->putref_IO(resource);
    if (readSize != 1000) io->SetBufferSize(QF_BUFFER_READ, readSize);
    return io;
}

}  // namespace qf::bench
