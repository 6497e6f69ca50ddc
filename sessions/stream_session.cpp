#include "stream_session.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "quillform/oleauto.h"
#include "session_error.h"

namespace qf::sessions {

namespace {

// A channel read fills at most this much at a time (more when a read asks for more).
constexpr std::size_t receiveSize = 64 * 1024;
// Messages up to this size go out with their termination character in one send.
constexpr std::size_t joinedSendLimit = 64 * 1024;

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

com_ptr<StreamSession> StreamSession::create(std::unique_ptr<Channel> channel,
                                             const SessionSettings& settings, std::string address) {
    return com_ptr<StreamSession>::attach(
        new StreamSession(std::move(channel), settings, std::move(address)));
}

StreamSession::StreamSession(std::unique_ptr<Channel> channel, const SessionSettings& settings,
                             std::string address)
    : channel_(std::move(channel)),
      address_(std::move(address)),
      settings_(settings),
      input_(receiveSize) {}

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

Deadline StreamSession::nextDeadline() const {
    return Clock::now() + std::chrono::milliseconds(settings_.timeoutMs);
}

void StreamSession::raiseTimeout(std::string_view during) const {
    raise(Fault::Timeout, address_,
          std::to_string(settings_.timeoutMs) + " ms " + std::string(during));
}

std::string_view StreamSession::takeRead(LONG count) {
    if (count < 0) raise(Fault::BadArgument, address_, "a read of a negative count");
    if (begin_ == end_ && input_.size() > 4 * receiveSize) {
        input_.assign(receiveSize, '\0');  // a large read is over: give its room back
        begin_ = end_ = 0;
    }
    const std::size_t wanted = static_cast<std::size_t>(count);
    // Taken when the first wait begins: most reads are served from what is held.
    std::optional<Deadline> deadline;
    std::size_t scanned = 0;  // bytes already searched for the termination character
    for (;;) {
        const std::size_t window = std::min(end_ - begin_, wanted);
        if (settings_.termCharEnabled && window > scanned) {
            if (const void* at = std::memchr(input_.data() + begin_ + scanned, settings_.termChar,
                                             window - scanned)) {
                const std::size_t n = static_cast<const char*>(at) - (input_.data() + begin_) + 1;
                lastStatus_ = QF_STATUS_TERMINATION_CHAR;
                begin_ += n;
                return {input_.data() + begin_ - n, n};
            }
        }
        scanned = window;
        if (window == wanted) {
            lastStatus_ = QF_STATUS_MAX_COUNT_READ;
            begin_ += wanted;
            return {input_.data() + begin_ - wanted, wanted};
        }
        // More is needed: move what is held to the front, make room, receive.
        if (begin_ > 0) {
            std::memmove(input_.data(), input_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (!deadline) deadline = nextDeadline();
        // Room grows with what has come, never ahead of it to the count asked.
        if (input_.size() - end_ < receiveSize / 4) input_.resize(input_.size() * 2);
        const std::size_t n =
            channel_->receive(input_.data() + end_, input_.size() - end_, *deadline);
        if (n == 0) raiseTimeout("waiting for a reply");
        end_ += n;
    }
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

void StreamSession::sendBytes(std::string_view bytes, bool withEnd) {
    const Deadline deadline = nextDeadline();
    const char term = static_cast<char>(settings_.termChar);
    const bool appendTerm = withEnd && (bytes.empty() || bytes.back() != term);
    bool sent = true;
    if (appendTerm && bytes.size() < joinedSendLimit) {
        std::string joined(bytes);
        joined.push_back(term);
        sent = channel_->send(joined, deadline);
    } else {
        sent = channel_->send(bytes, deadline) &&
               (!appendTerm || channel_->send(std::string_view(&term, 1), deadline));
    }
    if (!sent) raiseTimeout("sending");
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
            sendBytes(std::string_view(data.bytes(), static_cast<std::size_t>(count)),
                      settings_.sendEnd);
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
    return member(IID_SessionControl, [&] {
        begin_ = end_ = 0;
        channel_->discard();
    });
}

HRESULT StreamSession::ReadStatusByte(SHORT* pStatus) {
    return member(
        IID_SessionControl,
        [&] {
            // The status query is a dialogue of its own: the read status and
            // the termination settings of the client's reads stay as they were.
            const SessionSettings kept = settings_;
            const LONG keptStatus = lastStatus_;
            settings_.termChar = '\n';
            settings_.termCharEnabled = true;
            struct Restore {
                StreamSession& s;
                const SessionSettings& settings;
                LONG status;
                ~Restore() {
                    s.settings_ = settings;
                    s.lastStatus_ = status;
                }
            } restore{*this, kept, keptStatus};
            sendBytes("*STB?\n", false);
            std::string_view reply = takeRead(256);
            while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
                reply.remove_suffix(1);
            int value = -1;
            const auto [ptr, ec] = std::from_chars(reply.data() + (reply.substr(0, 1) == "+"),
                                                   reply.data() + reply.size(), value);
            if (ec != std::errc() || ptr != reply.data() + reply.size() || value < 0 || value > 255)
                raise(Fault::Protocol, address_,
                      "the reply to *STB? was \"" + std::string(reply) + "\", not a status byte");
            *pStatus = static_cast<SHORT>(value);
        },
        pStatus);
}

HRESULT StreamSession::Trigger() {
    return member(IID_SessionControl, [&] { sendBytes("*TRG\n", false); });
}

HRESULT StreamSession::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_MessageResource) || IsEqualIID(riid, IID_SessionControl) ? S_OK
                                                                                         : S_FALSE;
}

}  // namespace qf::sessions
