// FormattedIOObject: the COM object of the class FmtdIOCls. It implements
// FormattedIO, ISupportErrorInfo and IProvideClassInfo2, and can be aggregated.
//
// Every member from IO get to SetBufferSize runs in guarded(): the object's lock
// for the whole call, then the member's body (pointer checks, attachment
// check, work), and any failure turned into the HRESULT and error object that
// the member's ladder gives.
#pragma once

#include <memory>
#include <type_traits>

#include "component/critical_section.h"
#include "component/failure_ladder.h"
#include "errors/loc_com_error.h"
#include "errors/messages.h"
#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/unknown_impl.h"
#include "transport/message_streams.h"

namespace qf {

class FormattedIOObject final : public FormattedIO,
                                public ISupportErrorInfo,
                                public IProvideClassInfo2 {
  public:
    // A new object asked for riid; with an outer object only IUnknown may be
    // asked for, and the answer is the inner unknown.
    static HRESULT create(IUnknown* outer, REFIID riid, void** ppv) noexcept;

    // IUnknown: delegated to the outer object (or, alone, to the inner unknown).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // FormattedIO
    HRESULT STDMETHODCALLTYPE get_IO(MessageResource** ppIO) override;
    HRESULT STDMETHODCALLTYPE putref_IO(MessageResource* pIO) override;
    HRESULT STDMETHODCALLTYPE get_BigEndian(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_BigEndian(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE WriteString(BSTR data, VARIANT_BOOL flushAndEnd) override;
    HRESULT STDMETHODCALLTYPE WriteNumber(VARIANT data, NumberType type,
                                          VARIANT_BOOL flushAndEnd) override;
    HRESULT STDMETHODCALLTYPE WriteList(VARIANT* data, NumberType type, BSTR listSeparator,
                                        VARIANT_BOOL flushAndEnd) override;
    HRESULT STDMETHODCALLTYPE WriteIEEEBlock(BSTR command, VARIANT data,
                                             VARIANT_BOOL flushAndEnd) override;
    HRESULT STDMETHODCALLTYPE ReadString(BSTR* pbstrResult) override;
    HRESULT STDMETHODCALLTYPE ReadNumber(NumberType type, VARIANT_BOOL flushToEnd,
                                         VARIANT* pvResult) override;
    HRESULT STDMETHODCALLTYPE ReadList(NumberType type, BSTR listSeparator,
                                       VARIANT* pvResult) override;
    HRESULT STDMETHODCALLTYPE ReadIEEEBlock(NumberType type, VARIANT_BOOL seekToBlock,
                                            VARIANT_BOOL flushToEnd, VARIANT* pvResult) override;
    HRESULT STDMETHODCALLTYPE FlushWrite(VARIANT_BOOL sendEnd) override;
    HRESULT STDMETHODCALLTYPE FlushRead() override;
    HRESULT STDMETHODCALLTYPE SetBufferSize(LONG mask, LONG size) override;
    HRESULT STDMETHODCALLTYPE Reserved1(LONG* reserved) override;
    HRESULT STDMETHODCALLTYPE Reserved2(LONG reserved) override;
    HRESULT STDMETHODCALLTYPE Reserved3(LONG* reserved) override;
    HRESULT STDMETHODCALLTYPE Reserved4(LONG reserved) override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

  private:
    // The unknown that an outer object holds: it answers for the object itself
    // and owns its lifetime (the object's reference count).
    class InnerUnknown final : public UnknownImpl<InnerUnknown, IUnknown> {
      public:
        explicit InnerUnknown(FormattedIOObject& object) noexcept
            : UnknownImpl(0), object_(object) {}

      private:
        friend UnknownImpl;
        IUnknown* findInterface(REFIID riid) noexcept;
        void lastReleased() noexcept { delete &object_; }

        FormattedIOObject& object_;
    };

    explicit FormattedIOObject(IUnknown* outer) noexcept;
    ~FormattedIOObject();

    // Runs a member: the lock for the whole call, failures through the ladder.
    // A body returns nothing (S_OK) or its own HRESULT.
    template <class Body>
    HRESULT guarded(const MemberLadder& memberLadder, Body&& body) noexcept {
        CriticalSectionLock held(lock_);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                return S_OK;
            } else {
                return body();
            }
        } catch (...) {
            return translateCurrentFailure(memberLadder, inputStream_.get(), outputStream_.get());
        }
    }

    // Message 112 unless both streams are present.
    void requireAttached() const;
    // The end of every write member: a transfer that already failed is reported
    // as such, not as an end on the buffer it left empty; then the end of the
    // message when flushAndEnd asks for it, and the stream checked again.
    void finishWrite(VARIANT_BOOL flushAndEnd);

    CriticalSection lock_;
    com_ptr<MessageResource> ioResource_;
    std::unique_ptr<MessageInputStream> inputStream_;
    std::unique_ptr<MessageOutputStream> outputStream_;
    VARIANT_BOOL bigEndian_ = VARIANT_TRUE;
    // The sizes of the read and write areas of a newly attached resource.
    const LONG initialReadSize_ = 1000;
    const LONG initialWriteSize_ = 1000;

    InnerUnknown inner_;
    // The outer object, or the inner unknown when not aggregated.
    IUnknown* controlling_;
};

}  // namespace qf
