#include "stream_session.h"

#include <charconv>
#include <cstring>

#include "quillform/oleauto.h"
#include "session_error.h"

namespace qf::sessions {

namespace {

// A channel read fills at most this much at a time (more when a read asks for more).
constexpr std::size_t kReceiveSize = 64 * 1024;
// Messages up to this size go out with their termination character in one send.
constexpr std::size_t kJoinedSendLimit = 64 * 1024;

VARIANT_BOOL Bool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The data of a SAFEARRAY for as long as it lives.
class ArrayAccess {
  public:
    explicit ArrayAccess(SAFEARRAY* array) : array(array) {
        if (FAILED(SafeArrayAccessData(array, &data))) data = nullptr;
    }
    ~ArrayAccess() {
        if (data) SafeArrayUnaccessData(array);
    }
    ArrayAccess(const ArrayAccess&) = delete;
    ArrayAccess& operator=(const ArrayAccess&) = delete;
    char* bytes() const { return static_cast<char*>(data); }

  private:
    SAFEARRAY* array;
    void* data = nullptr;
};

}  // namespace

com_ptr<StreamSession> StreamSession::Create(std::unique_ptr<Channel> channel,
                                             const SessionSettings& settings, std::string address) {
    return com_ptr<StreamSession>::attach(
        new StreamSession(std::move(channel), settings, std::move(address)));
}

StreamSession::StreamSession(std::unique_ptr<Channel> channel, const SessionSettings& settings,
                             std::string address)
    : channel(std::move(channel)),
      address(std::move(address)),
      settings(settings),
      input(kReceiveSize) {}

template <class Body, class... Out>
HRESULT StreamSession::Member(REFIID iid, Body&& body, Out*... out) noexcept {
    if (((out == nullptr) || ...)) return E_POINTER;
    return Guard(iid, [&] {
        std::lock_guard<std::mutex> held(lock);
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

Deadline StreamSession::NextDeadline() const {
    return Clock::now() + std::chrono::milliseconds(settings.timeoutMs);
}

void StreamSession::RaiseTimeout(std::string_view during) const {
    Raise(Fault::Timeout, address,
          std::to_string(settings.timeoutMs) + " ms " + std::string(during));
}

std::string_view StreamSession::TakeRead(LONG count) {
    if (count < 0) Raise(Fault::BadArgument, address, "a read of a negative count");
    if (begin == end && input.size() > 4 * kReceiveSize) {
        input.assign(kReceiveSize, '\0');  // a large read is over: give its room back
        begin = end = 0;
    }
    const std::size_t wanted = static_cast<std::size_t>(count);
    const Deadline deadline = NextDeadline();
    std::size_t scanned = 0;  // bytes already searched for the termination character
    for (;;) {
        const std::size_t window = std::min(end - begin, wanted);
        if (settings.termCharEnabled && window > scanned) {
            if (const void* at = std::memchr(input.data() + begin + scanned, settings.termChar,
                                             window - scanned)) {
                const std::size_t n = static_cast<const char*>(at) - (input.data() + begin) + 1;
                lastStatus = QF_STATUS_TERMINATION_CHAR;
                begin += n;
                return {input.data() + begin - n, n};
            }
        }
        scanned = window;
        if (window == wanted) {
            lastStatus = QF_STATUS_MAX_COUNT_READ;
            begin += wanted;
            return {input.data() + begin - wanted, wanted};
        }
        // More is needed: move what is held to the front, make room, receive.
        if (begin > 0) {
            std::memmove(input.data(), input.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        // Room grows with what has come, never ahead of it to the count asked.
        if (input.size() - end < kReceiveSize / 4) input.resize(input.size() * 2);
        const std::size_t n = channel->Receive(input.data() + end, input.size() - end, deadline);
        if (n == 0) RaiseTimeout("waiting for a reply");
        end += n;
    }
}

HRESULT StreamSession::get_LastStatus(LONG* pStatus) {
    return Member(
        IID_MessageResource, [&] { *pStatus = lastStatus; }, pStatus);
}

HRESULT StreamSession::Read(LONG count, SAFEARRAY** pBuffer) {
    if (pBuffer) *pBuffer = nullptr;
    return Member(
        IID_MessageResource,
        [&] {
            const std::string_view bytes = TakeRead(count);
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
    return Member(
        IID_MessageResource,
        [&] {
            const std::string_view bytes = TakeRead(count);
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
    return Member(
        IID_MessageResource, [&] { *pVal = Bool(settings.sendEnd); }, pVal);
}

HRESULT StreamSession::put_SendEndEnabled(VARIANT_BOOL newVal) {
    return Member(IID_MessageResource, [&] { settings.sendEnd = newVal != VARIANT_FALSE; });
}

void StreamSession::SendBytes(std::string_view bytes, bool withEnd) {
    const Deadline deadline = NextDeadline();
    const char term = static_cast<char>(settings.termChar);
    const bool appendTerm = withEnd && (bytes.empty() || bytes.back() != term);
    bool sent = true;
    if (appendTerm && bytes.size() < kJoinedSendLimit) {
        std::string joined(bytes);
        joined.push_back(term);
        sent = channel->Send(joined, deadline);
    } else {
        sent = channel->Send(bytes, deadline) &&
               (!appendTerm || channel->Send(std::string_view(&term, 1), deadline));
    }
    if (!sent) RaiseTimeout("sending");
}

HRESULT StreamSession::Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) {
    if (pRetCount) *pRetCount = 0;
    return Member(
        IID_MessageResource,
        [&] {
            SAFEARRAY* array = *buffer;
            LONG lower = 0, upper = -1;
            if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1 ||
                FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
                FAILED(SafeArrayGetUBound(array, 1, &upper)))
                Raise(Fault::BadArgument, address,
                      "a write takes a one-dimensional array of bytes");
            const long long held = static_cast<long long>(upper) - lower + 1;
            if (count < 0 || count > held)
                Raise(Fault::BadArgument, address,
                      "a write of " + std::to_string(count) + " bytes from an array of " +
                          std::to_string(held));
            ArrayAccess data(array);
            if (count > 0 && !data.bytes())
                Raise(Fault::BadArgument, address, "the array's data cannot be reached");
            SendBytes(std::string_view(data.bytes(), static_cast<std::size_t>(count)),
                      settings.sendEnd);
            *pRetCount = count;
        },
        buffer, pRetCount);
}

// ---- SessionControl ---------------------------------------------------------------

HRESULT StreamSession::get_Address(BSTR* pAddress) {
    if (pAddress) *pAddress = nullptr;
    return Member(
        IID_SessionControl,
        [&] {
            std::u16string wide;
            for (unsigned char c : address) wide.push_back(c);
            unique_bstr text(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
            if (!text) throw std::bad_alloc();
            *pAddress = text.release();
        },
        pAddress);
}

HRESULT StreamSession::get_Timeout(LONG* pMilliseconds) {
    return Member(
        IID_SessionControl, [&] { *pMilliseconds = settings.timeoutMs; }, pMilliseconds);
}

HRESULT StreamSession::put_Timeout(LONG milliseconds) {
    return Member(IID_SessionControl, [&] {
        if (milliseconds < 0) Raise(Fault::BadArgument, address, "a time limit cannot be negative");
        settings.timeoutMs = milliseconds;
    });
}

HRESULT StreamSession::get_TermChar(BYTE* pChar) {
    return Member(
        IID_SessionControl, [&] { *pChar = settings.termChar; }, pChar);
}

HRESULT StreamSession::put_TermChar(BYTE value) {
    return Member(IID_SessionControl, [&] { settings.termChar = value; });
}

HRESULT StreamSession::get_TermCharEnabled(VARIANT_BOOL* pVal) {
    return Member(
        IID_SessionControl, [&] { *pVal = Bool(settings.termCharEnabled); }, pVal);
}

HRESULT StreamSession::put_TermCharEnabled(VARIANT_BOOL newVal) {
    return Member(IID_SessionControl, [&] { settings.termCharEnabled = newVal != VARIANT_FALSE; });
}

HRESULT StreamSession::Clear() {
    return Member(IID_SessionControl, [&] {
        begin = end = 0;
        channel->Discard();
    });
}

HRESULT StreamSession::ReadStatusByte(SHORT* pStatus) {
    return Member(
        IID_SessionControl,
        [&] {
            // The status query is a dialogue of its own: the read status and
            // the termination settings of the client's reads stay as they were.
            const SessionSettings kept = settings;
            const LONG keptStatus = lastStatus;
            settings.termChar = '\n';
            settings.termCharEnabled = true;
            struct Restore {
                StreamSession& s;
                const SessionSettings& settings;
                LONG status;
                ~Restore() {
                    s.settings = settings;
                    s.lastStatus = status;
                }
            } restore{*this, kept, keptStatus};
            SendBytes("*STB?\n", false);
            std::string_view reply = TakeRead(256);
            while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
                reply.remove_suffix(1);
            int value = -1;
            const auto [ptr, ec] = std::from_chars(reply.data() + (reply.substr(0, 1) == "+"),
                                                   reply.data() + reply.size(), value);
            if (ec != std::errc() || ptr != reply.data() + reply.size() || value < 0 || value > 255)
                Raise(Fault::Protocol, address,
                      "the reply to *STB? was \"" + std::string(reply) + "\", not a status byte");
            *pStatus = static_cast<SHORT>(value);
        },
        pStatus);
}

HRESULT StreamSession::Trigger() {
    return Member(IID_SessionControl, [&] { SendBytes("*TRG\n", false); });
}

HRESULT StreamSession::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_MessageResource) || IsEqualIID(riid, IID_SessionControl) ? S_OK
                                                                                         : S_FALSE;
}

}  // namespace qf::sessions
