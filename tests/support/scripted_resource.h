// A message resource double for driving the component as a client does. It
// records every call, answers reads from a script, and can fail any call.
//
// Reads are answered, in this order, from:
// 1. the scripted replies (Reply: bytes and the status LastStatus then
//    reports), one per Read or ReadAsString, whatever count was asked;
// 2. the instrument's output queue: when a message completes (a Write made
//    while END is on) and the responder has an answer for it, the answer joins
//    the queue; the first response is handed out `count` bytes at a time with
//    status 0x00040006 while more follows and 0 (END) with its last bytes;
// 3. otherwise a time-out: the call fails with kTimeout and an error object.
//
// No gtest in here, so that benchmarks can use it too.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quillform/formattedio.h"
#include "quillform/holders.h"
#include "quillform/message_resource_base.h"
#include "tests/support/ole_text.h"

namespace qf::test {

enum class Op { LastStatus, GetSendEnd, PutSendEnd, Read, ReadAsString, Write, Placeholder };

struct Call {
    explicit Call(Op op) : op(op) {}
    Op op;
    std::string bytes;  // Write: the bytes sent
    VARIANT_BOOL end =
        VARIANT_FALSE;      // Write: the END setting at that moment; PutSendEnd: the value
    LONG count = 0;         // Read, ReadAsString: the count asked; Write: the count passed
    HRESULT result = S_OK;  // what the call returned
};

struct Reply {
    std::string bytes;
    LONG status = QF_STATUS_END;
    // Read succeeds without an array (a resource that breaks its contract).
    bool withoutArray = false;
    // The lower bound of the array Read hands out (its upper bound wraps past
    // INT_MAX for a high one).
    LONG lowerBound = 0;
};

// The fields of an error object the double leaves for the thread.
struct ScriptedError {
    std::u16string description = u"scripted failure";
    std::u16string source = u"ScriptedResource";
    std::u16string helpFile = u"/instruments/scripted.chm";
    DWORD helpContext = 4242;
    GUID iid = IID_MessageResource;
};

// A time-out, as an instrument resource reports one.
inline constexpr HRESULT kTimeout = _HRESULT_TYPEDEF_(0xBFFF0015);

class ScriptedResource final : public MessageResourceBase {
  public:
    // A new double, held by the returned reference.
    static com_ptr<ScriptedResource> Create();

    // ---- Script -------------------------------------------------------------
    void QueueReply(std::string bytes, LONG status = QF_STATUS_END);
    void QueueReply(Reply reply);
    void QueueReplies(const std::vector<Reply>& replies);
    // Answers to complete messages (the line feed at the end included).
    void Respond(std::function<std::optional<std::string>(const std::string& message)> responder);
    // A dialogue table: message -> answer.
    void Dialogue(std::map<std::string, std::string> table);
    // Queues a response as if an earlier query had been answered.
    void SetPendingResponse(std::string response);
    void SetSendEnd(VARIANT_BOOL value);
    // QueryInterface refuses the MessageResource interface identifier.
    void RefuseMessageResourceQueries();
    // The next call of op after `skip` more of them fails with hr, leaving an
    // error object with `error`'s fields (or none without one).
    void FailNext(Op op, HRESULT hr, std::optional<ScriptedError> error = ScriptedError{},
                  int skip = 0);

    // ---- Record -------------------------------------------------------------
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(Op op) const;
    std::vector<Op> Order() const;
    // The bytes of each Write.
    std::vector<std::string> Writes() const;
    void ClearCalls();
    VARIANT_BOOL SendEnd() const;
    LONG References() const;
    bool HasPendingResponse() const;

    // ---- MessageResource ----------------------------------------------------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE get_LastStatus(LONG* pStatus) override;
    HRESULT STDMETHODCALLTYPE get_SendEndEnabled(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_SendEndEnabled(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE Read(LONG count, SAFEARRAY** pBuffer) override;
    HRESULT STDMETHODCALLTYPE ReadAsString(LONG count, BSTR* pBuffer) override;
    HRESULT STDMETHODCALLTYPE Write(SAFEARRAY** buffer, LONG count, LONG* pRetCount) override;

  private:
    ScriptedResource() = default;
    ~ScriptedResource() override = default;

    struct Failure {
        HRESULT hr;
        std::optional<ScriptedError> error;
        int skip;
    };

    // A placeholder slot was called: recorded, and answered E_NOTIMPL.
    HRESULT PlaceholderCalled() override;
    // Records the call; returns the failure due for it, if any (lock held).
    std::optional<HRESULT> Record(Call call);
    // The next chunk of input for a read of count (lock held); nullopt: time-out.
    std::optional<Reply> NextChunk(LONG count);
    // Records a read (op) of count and takes its chunk (lock held); nullopt with
    // hr: the failure due for the call, or a time-out with its error object.
    std::optional<Reply> TakeRead(Op op, LONG count, HRESULT& hr);

    mutable std::mutex lock;
    std::vector<Call> calls;
    std::deque<Reply> replies;
    std::deque<std::string> pending;
    std::string message;  // the message being written
    std::function<std::optional<std::string>(const std::string&)> responder;
    std::map<Op, std::deque<Failure>> failures;
    VARIANT_BOOL sendEnd = VARIANT_TRUE;
    bool refuseQueries = false;
    LONG lastStatus = QF_STATUS_END;
};

// Leaves an error object with these fields for the calling thread.
void SetThreadError(const ScriptedError& scripted);

}  // namespace qf::test
