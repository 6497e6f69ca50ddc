// A session over a byte stream: the COM object a client attaches to the
// formatted I/O object. It buffers input a whole channel read at a time and
// hands it out as the calling contract of MessageResource asks: a read ends
// after the termination character (when enabled) or at the count asked, and
// LastStatus tells which.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "channel.h"
#include "quillform/message_resource_base.h"
#include "quillform/sessions.h"

namespace qf::sessions {

class StreamSession final : public MessageResourceBase,
                            public SessionControl,
                            public ISupportErrorInfo {
  public:
    // The new session, held by the returned reference.
    static com_ptr<StreamSession> create(std::unique_ptr<Channel> channel,
                                         const SessionSettings& settings, std::string address);

    // ---- IUnknown, for all three interfaces ---------------------------------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return MessageResourceBase::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return MessageResourceBase::Release(); }

    // ---- MessageResource ----------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* pStatus) override;
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** pBuffer) override;
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* pBuffer) override;
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) override;

    // ---- SessionControl -----------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_Address(BSTR* pAddress) override;
    HRESULT STDMETHODCALLTYPE get_Timeout(LONG* pMilliseconds) override;
    HRESULT STDMETHODCALLTYPE put_Timeout(LONG milliseconds) override;
    HRESULT STDMETHODCALLTYPE get_TermChar(BYTE* pChar) override;
    HRESULT STDMETHODCALLTYPE put_TermChar(BYTE value) override;
    HRESULT STDMETHODCALLTYPE get_TermCharEnabled(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_TermCharEnabled(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE ReadStatusByte(SHORT* pStatus) override;
    HRESULT STDMETHODCALLTYPE Trigger() override;

    // ---- ISupportErrorInfo --------------------------------------------------
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  private:
    StreamSession(std::unique_ptr<Channel> channel, const SessionSettings& settings,
                  std::string address);
    ~StreamSession() override = default;

    // Runs body under the session's lock through the guard, after checking
    // that every out pointer is non-null.
    template <class Body, class... Out>
    HRESULT member(REFIID iid, Body&& body, Out*... out) noexcept;

    // One read of at most count bytes; the view lasts until the next call.
    std::string_view takeRead(LONG count);
    // Sends the bytes, then the termination character when `withEnd` asks for it.
    void sendBytes(std::string_view bytes, bool withEnd);
    Deadline nextDeadline() const;
    [[noreturn]] void raiseTimeout(std::string_view during) const;

    std::mutex lock_;
    const std::unique_ptr<Channel> channel_;
    const std::string address_;
    SessionSettings settings_;
    LONG lastStatus_ = QF_STATUS_END;
    // Received bytes not yet handed out: input_[begin_, end_).
    std::vector<char> input_;
    std::size_t begin_ = 0, end_ = 0;
};

}  // namespace qf::sessions
