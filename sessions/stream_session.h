// A session: the COM object a client attaches to the formatted I/O object.
// It checks the caller's arguments, keeps the settings and the last read's
// status, and leaves the bytes to its link (a byte stream, or VXI-11), whose
// failures its guard turns into HRESULTs and error objects.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "address.h"
#include "channel.h"
#include "message_link.h"
#include "quillform/message_resource_base.h"
#include "quillform/sessions.h"

namespace qf::sessions {

class StreamSession final : public MessageResourceBase,
                            public SessionControl,
                            public ISupportErrorInfo {
  public:
    // The new session, held by the returned reference.
    static com_ptr<StreamSession> create(std::unique_ptr<MessageLink> link,
                                         const SessionSettings& settings, std::string address);
    // A byte-stream session over the channel.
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
    StreamSession(std::unique_ptr<MessageLink> link, const SessionSettings& settings,
                  std::string address);
    ~StreamSession() override = default;

    // Runs body under the session's lock through the guard, after checking
    // that every out pointer is non-null.
    template <class Body, class... Out>
    HRESULT member(REFIID iid, Body&& body, Out*... out) noexcept;

    // One read of at most count bytes; the view lasts until the next call.
    std::string_view takeRead(LONG count);

    std::mutex lock_;
    const std::unique_ptr<MessageLink> link_;
    const std::string address_;
    SessionSettings settings_;
    LONG lastStatus_ = QF_STATUS_END;
};

}  // namespace qf::sessions
