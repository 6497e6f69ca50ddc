#include "stream_session.h"

#include <cstring>

#include "byte_stream_link.h"
#include "quillform/oleauto.h"
#include "session_error.h"

namespace qf::sessions {

namespace {

VARIANT_BOOL variantBool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The data of a SAFEARRAY for as long as it lives.
class ArrayAccess {
  public:
    explicit ArrayAccess(SAFEARRAY* array) : array_(array) {
        if (FAILED(SafeArrayAccessData(array_, &data_))) data_ = nullptr;
    }
    ~ArrayAccess() {
        if (data_) SafeArrayUnaccessData(array_);
    }
    ArrayAccess(const ArrayAccess&) = delete;
    ArrayAccess& operator=(const ArrayAccess&) = delete;
    char* bytes() const { return static_cast<char*>(data_); }

  private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

}  // namespace

com_ptr<StreamSession> StreamSession::create(std::unique_ptr<MessageLink> link,
                                             const SessionSettings& settings, std::string address) {
    return com_ptr<StreamSession>::attach(
        new StreamSession(std::move(link), settings, std::move(address)));
}

com_ptr<StreamSession> StreamSession::create(std::unique_ptr<Channel> channel,
                                             const SessionSettings& settings, std::string address) {
    auto link = std::make_unique<ByteStreamLink>(std::move(channel), address);
    return create(std::move(link), settings, std::move(address));
}

StreamSession::StreamSession(std::unique_ptr<MessageLink> link, const SessionSettings& settings,
                             std::string address)
    : link_(std::move(link)), address_(std::move(address)), settings_(settings) {}

template <class Body, class... Out>
HRESULT StreamSession::member(REFIID iid, Body&& body, Out*... out) noexcept {
    if ((!out || ...)) return E_POINTER;
    return guard(iid, [&] {
        std::lock_guard<std::mutex> held(lock_);
        body();
    });
}

HRESULT StreamSession::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_MessageResource))
        *ppv = static_cast<MessageResource*>(this);
    else if (IsEqualIID(riid, IID_SessionControl))
        *ppv = static_cast<SessionControl*>(this);
    else if (IsEqualIID(riid, IID_ISupportErrorInfo))
        *ppv = static_cast<ISupportErrorInfo*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// ---- Reading --------------------------------------------------------------------

std::string_view StreamSession::takeRead(LONG count) {
    if (count < 0) raise(Fault::BadArgument, address_, "a read of a negative count");
    const Received got = link_->read(static_cast<std::size_t>(count), settings_);
    lastStatus_ = got.status;
    return got.bytes;
}

HRESULT StreamSession::get_LastStatus(LONG* pStatus) {
    return member(
        IID_MessageResource, [&] { *pStatus = lastStatus_; }, pStatus);
}

HRESULT StreamSession::Read(LONG count, SAFEARRAY** pBuffer) {
    if (pBuffer) *pBuffer = nullptr;
    return member(
        IID_MessageResource,
        [&] {
            const std::string_view bytes = takeRead(count);
            unique_safearray array(
                SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
            if (!array) throw std::bad_alloc();
            if (!bytes.empty()) std::memcpy(array.get()->pvData, bytes.data(), bytes.size());
            *pBuffer = array.release();
        },
        pBuffer);
}

HRESULT StreamSession::ReadAsString(LONG count, BSTR* pBuffer) {
    if (pBuffer) *pBuffer = nullptr;
    return member(
        IID_MessageResource,
        [&] {
            const std::string_view bytes = takeRead(count);
            // Bytes become characters one for one: the text is only ever thrown away.
            std::u16string wide(bytes.size(), u'\0');
            for (std::size_t i = 0; i < bytes.size(); ++i)
                wide[i] = static_cast<unsigned char>(bytes[i]);
            unique_bstr text(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
            if (!text) throw std::bad_alloc();
            *pBuffer = text.release();
        },
        pBuffer);
}

// ---- Writing --------------------------------------------------------------------

HRESULT StreamSession::get_SendEndEnabled(VARIANT_BOOL* pVal) {
    return member(
        IID_MessageResource, [&] { *pVal = variantBool(settings_.sendEnd); }, pVal);
}

HRESULT StreamSession::put_SendEndEnabled(VARIANT_BOOL newVal) {
    return member(IID_MessageResource, [&] { settings_.sendEnd = newVal != VARIANT_FALSE; });
}

HRESULT StreamSession::Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) {
    if (pRetCount) *pRetCount = 0;
    return member(
        IID_MessageResource,
        [&] {
            SAFEARRAY* array = *buffer;
            LONG lower = 0, upper = -1;
            if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1 ||
                FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
                FAILED(SafeArrayGetUBound(array, 1, &upper)))
                raise(Fault::BadArgument, address_,
                      "a write takes a one-dimensional array of bytes");
            const long long held = static_cast<long long>(upper) - lower + 1;
            if (count < 0 || count > held)
                raise(Fault::BadArgument, address_,
                      "a write of " + std::to_string(count) + " bytes from an array of " +
                          std::to_string(held));
            ArrayAccess data(array);
            if (count > 0 && !data.bytes())
                raise(Fault::BadArgument, address_, "the array's data cannot be reached");
            link_->write(std::string_view(data.bytes(), static_cast<std::size_t>(count)),
                         settings_.sendEnd, settings_);
            *pRetCount = count;
        },
        buffer, pRetCount);
}

// ---- SessionControl ---------------------------------------------------------------

HRESULT StreamSession::get_Address(BSTR* pAddress) {
    if (pAddress) *pAddress = nullptr;
    return member(
        IID_SessionControl,
        [&] {
            std::u16string wide;
            for (unsigned char c : address_) wide.push_back(c);
            unique_bstr text(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
            if (!text) throw std::bad_alloc();
            *pAddress = text.release();
        },
        pAddress);
}

HRESULT StreamSession::get_Timeout(LONG* pMilliseconds) {
    return member(
        IID_SessionControl, [&] { *pMilliseconds = settings_.timeoutMs; }, pMilliseconds);
}

HRESULT StreamSession::put_Timeout(LONG milliseconds) {
    return member(IID_SessionControl, [&] {
        if (milliseconds < 0)
            raise(Fault::BadArgument, address_, "a time limit cannot be negative");
        settings_.timeoutMs = milliseconds;
    });
}

HRESULT StreamSession::get_TermChar(BYTE* pChar) {
    return member(
        IID_SessionControl, [&] { *pChar = settings_.termChar; }, pChar);
}

HRESULT StreamSession::put_TermChar(BYTE value) {
    return member(IID_SessionControl, [&] { settings_.termChar = value; });
}

HRESULT StreamSession::get_TermCharEnabled(VARIANT_BOOL* pVal) {
    return member(
        IID_SessionControl, [&] { *pVal = variantBool(settings_.termCharEnabled); }, pVal);
}

HRESULT StreamSession::put_TermCharEnabled(VARIANT_BOOL newVal) {
    return member(IID_SessionControl, [&] { settings_.termCharEnabled = newVal != VARIANT_FALSE; });
}

HRESULT StreamSession::Clear() {
    return member(IID_SessionControl, [&] { link_->clear(settings_); });
}

HRESULT StreamSession::ReadStatusByte(SHORT* pStatus) {
    return member(
        IID_SessionControl,
        [&] { *pStatus = link_->readStatusByte(settings_); }, pStatus);
}

HRESULT StreamSession::Trigger() {
    return member(IID_SessionControl, [&] { link_->trigger(settings_); });
}

HRESULT StreamSession::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_MessageResource) || IsEqualIID(riid, IID_SessionControl) ? S_OK
                                                                                         : S_FALSE;
}

}  // namespace qf::sessions
